// Messages as data: filled in English, or with each pattern from a catalog, values kept.

#include "base/message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace lumbrel::base {
namespace {

TEST(Fill, PutsEachValueWhereItsNumberStands) {
  EXPECT_EQ(Fill("%1$s: %2$s", {"a.csv", "no such file"}), "a.csv: no such file");
  EXPECT_EQ(Fill("%2$s 列：%3$s共 %1$s 个", {"3", "H", "第 1–2 行"}), "H 列：第 1–2 行共 3 个");
  EXPECT_EQ(Fill("100%% of %1$s", {"it"}), "100% of it");
  EXPECT_EQ(Fill("%1$s and %2$s", {"one"}), "one and ");  // a value not given stays empty
  EXPECT_EQ(Fill("%1$s", {"%2$s"}), "%2$s");              // values are not read again
}

// A catalog of two patterns, the way gettext answers: the translation, or the id itself.
const char* Chinese(const char* pattern) {
  if (std::strcmp(pattern, "cannot write %1$s: %2$s") == 0) return "无法写入 %1$s：%2$s";
  if (std::strcmp(pattern, "%1$s is %2$s, not a regular file") == 0) return "%1$s 是%2$s，不是普通文件";
  if (std::strcmp(pattern, "a folder") == 0) return "文件夹";
  return pattern;
}

TEST(Message, FillsItsValuesInEnglishOrFromTheCatalogWithInnerMessagesTranslatedInTurn) {
  const Message message(N_("cannot write %1$s: %2$s"),
                        {"a: b.xlsx", Message(N_("%1$s is %2$s, not a regular file"), {"/dev/x", N_("a folder")})});
  EXPECT_EQ(message.English(), "cannot write a: b.xlsx: /dev/x is a folder, not a regular file");
  EXPECT_EQ(message.Text(&Chinese), "无法写入 a: b.xlsx：/dev/x 是文件夹，不是普通文件");
  // A value is shown as it stands, in every language, however it reads.
  const Message verbatim(N_("cannot write %1$s: %2$s"), {"%2$s.xlsx", Message::Verbatim("a folder")});
  EXPECT_EQ(verbatim.Text(&Chinese), "无法写入 %2$s.xlsx：a folder");
  // A pattern the catalog does not know stays English, its values still translated.
  EXPECT_EQ(Message(N_("%1$s; %2$s"), {N_("a folder"), 7}).Text(&Chinese), "文件夹; 7");
}

TEST(Message, JoinsTwoIntoOneAndLeavesOneAloneWhenTheOtherIsEmpty) {
  const Message a = N_("a folder");
  const Message b(N_("cannot write %1$s: %2$s"), {"x", "y"});
  EXPECT_TRUE(Message().empty());
  EXPECT_EQ(Join({}, a), a);
  EXPECT_EQ(Join(a, {}), a);
  EXPECT_EQ(Join(a, b).English(), "a folder; cannot write x: y");
  EXPECT_TRUE(Join({}, {}).empty());
}

TEST(MessageOf, GivesAnErrorsOwnMessageAndAnyOtherExceptionsTextAsItStands) {
  const Error own(Message(N_("cannot write %1$s: %2$s"), {"x", N_("a folder")}));
  EXPECT_STREQ(own.what(), "cannot write x: a folder");
  EXPECT_EQ(MessageOf(own).Text(&Chinese), "无法写入 x：文件夹");
  const std::runtime_error foreign("a folder");
  EXPECT_EQ(MessageOf(foreign).id(), nullptr);
  EXPECT_EQ(MessageOf(foreign).Text(&Chinese), "a folder");
}

}  // namespace
}  // namespace lumbrel::base
