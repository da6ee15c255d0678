// Putting values into messages, and the messages of the layers below in the user's language.

#include "cli/i18n.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace lumbrel::cli {
namespace {

TEST(Fill, PutsEachValueWhereItsNumberStands) {
  EXPECT_EQ(Fill("%1$s: %2$s", {"a.csv", "no such file"}), "a.csv: no such file");
  EXPECT_EQ(Fill("%2$s 列：%3$s共 %1$s 个", {"3", "H", "第 1–2 行"}), "H 列：第 1–2 行共 3 个");
  EXPECT_EQ(Fill("100%% of %1$s", {"it"}), "100% of it");
  EXPECT_EQ(Fill("%1$s and %2$s", {"one"}), "one and ");  // a value not given stays empty
  EXPECT_EQ(Fill("%1$s", {"%2$s"}), "%2$s");              // values are not read again
}

TEST(TranslateKnown, LeavesAMessageAsItStandsInEnglishAndWhenItIsNoneItKnows) {
  unsetenv("LANGUAGE");
  SetUpLanguage("");
  for (const char* message : {"survey.csv: no such file", "something nobody wrote down", ""}) {
    EXPECT_EQ(TranslateKnown(message), message);
  }
}

TEST(TranslateKnown, KeepsTheValuesOfAKnownMessageInItsTranslation) {
  // The catalog the build puts beside the program.
  setenv("LANGUAGE", "zh_CN", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  SetUpLanguage(LUMBREL_LOCALE_DIR);
  EXPECT_EQ(TranslateKnown("survey.csv: no such file"), "survey.csv：文件不存在");
  EXPECT_EQ(TranslateKnown("my: file.xlsx: no sheet named \"Raw\"; the sheets are \"A\", \"B\""),
            "my: file.xlsx：没有名为 \"Raw\" 的工作表；现有工作表为 \"A\", \"B\"");
  EXPECT_EQ(TranslateKnown("G12 holds the text \"abc\", which is no number"), "G12 中是文字 \"abc\"，不是数字");
  EXPECT_EQ(TranslateKnown("A7 holds #N/A, which tells neither a point row nor a separator row"),
            "A7 中是 #N/A，既不表示点行，也不表示分隔行");
  EXPECT_EQ(TranslateKnown("--output excludes --in-place"), "--output 不能与 --in-place 同用");
  EXPECT_EQ(TranslateKnown("something nobody wrote down"), "something nobody wrote down");
  EXPECT_STREQ(Tr("warning: "), "警告：");
  EXPECT_EQ(TrNFill("%1$s section", "%1$s sections", 36), "36 个断面");
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace lumbrel::cli
