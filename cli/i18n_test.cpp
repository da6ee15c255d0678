// The messages of the layers below in the user's language, and as the terminal is given them.

#include "cli/i18n.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <clocale>
#include <cstdlib>
#include <string>

#include "base/message.h"
#include "cli/parse_errors.h"
#include "host/host_error.h"
#include "host/value.h"
#include "io/message_places.h"
#include "sections/cell_values.h"

namespace lumbrel::cli {
namespace {

TEST(Tr, LeavesAMessageInEnglishWithoutTheCatalog) {
  unsetenv("LANGUAGE");
  SetUpLanguage("");
  const base::Message message(base::N_("%1$s: no such file"), {"survey.csv"});
  EXPECT_EQ(Tr(message), "survey.csv: no such file");
  EXPECT_EQ(Tr(base::Message::Verbatim("something nobody wrote down")), "something nobody wrote down");
}

TEST(Tr, KeepsTheValuesOfAMessageInItsTranslation) {
  // The catalog the build puts beside the program.
  setenv("LANGUAGE", "zh_CN", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  SetUpLanguage(LUMBREL_LOCALE_DIR);
  EXPECT_EQ(Tr(base::Message(base::N_("%1$s: no such file"), {"survey.csv"})), "survey.csv：文件不存在");
  EXPECT_EQ(Tr(sections::NoNumberReason("G12", host::Value("abc"))), "G12 中是文字 \"abc\"，不是数字");
  EXPECT_EQ(Tr(base::Message::Verbatim("something nobody wrote down")), "something nobody wrote down");
  EXPECT_STREQ(Tr("warning: "), "警告：");
  EXPECT_EQ(TrNFill("%1$s section", "%1$s sections", 36), "36 个断面");
  unsetenv("LANGUAGE");
  unsetenv("LC_ALL");
  std::setlocale(LC_ALL, "C");
}

// The catalog the build puts beside the program, in Chinese.
TEST(ForTerminal, ShowsControlCharactersAndBytesThatAreNoUtf8AsEscapes) {
  struct Case {
    std::string_view message;
    std::string_view shown;
  };
  constexpr Case kCases[] = {
      {"F2 holds the text \"K1+000 左幅\"", "F2 holds the text \"K1+000 左幅\""},
      // A colour, a cursor move, a line of its own, a carriage return that overwrites the line.
      {"\"\x1B[31mred\x1B[0m\"", "\"\\x1B[31mred\\x1B[0m\""},
      {"a\rb\tc\x7F\x01", "a\\rb\\tc\\x7F\\x01"},
      // A message of several lines keeps them.
      {"no number:\n  row 1: E1", "no number:\n  row 1: E1"},
      // C1 controls (CSI U+009B), the marks that turn the text's direction, line separators.
      {"\xC2\x9B" "2J \xE2\x80\xAE" "fdp.exe \xE2\x80\xA8", "\\u009B2J \\u202Efdp.exe \\u2028"},
      // Bytes that are no UTF-8 (a name of another code page, a broken file).
      {"b\xFF\xD7" "c", "b\\xFF\\xD7c"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(ForTerminal(c.message), c.shown);
  }
}

class InChinese : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LANGUAGE", "zh_CN", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    SetUpLanguage(LUMBREL_LOCALE_DIR);
  }
  void TearDown() override {
    unsetenv("LANGUAGE");
    unsetenv("LC_ALL");
    std::setlocale(LC_ALL, "C");
  }
};

// What the layers below throw, in Chinese: each message as its layer makes it.
TEST_F(InChinese, EachLayerBelowSpeaksChinese) {
  using base::Message;
  using base::N_;
  const struct {
    Message message;
    const char* translated;
  } cases[] = {
      // The .xlsx reader: the file, its part, the line and the cell before what is wrong.
      {{N_("%1$s: the workbook has no sheets"), {"survey.xlsx"}}, "survey.xlsx：工作簿中没有工作表"},
      {io::AtPartLine("s.xlsx", "xl/worksheets/sheet1.xml", 2,
                      io::InCell("A1", {N_("%1$s is no number"), {"\"1.2.3\""}})),
       "s.xlsx：xl/worksheets/sheet1.xml：第 2 行：单元格 A1：\"1.2.3\" 不是数字"},
      {io::InPart("a.xlsx", "xl/worksheets/sheet1.xml",
                  {N_("array formulas over %1$s cells (the first over %2$s) in a sheet part of %3$s bytes that holds "
                      "no such cells"),
                   {32767999, "A1:XFD2000", 242}}),
       "a.xlsx：xl/worksheets/sheet1.xml：数组公式覆盖 32767999 个单元格（第一个在 A1:XFD2000 上），而工作表部件只有 "
       "242 字节，并不含这些单元格"},
      // The zip package, with a text of the zip library that stays as it is.
      {io::InFile("s.xlsx", {N_("corrupt package: %1$s"), {"Zip archive inconsistent"}}),
       "s.xlsx：包已损坏：Zip archive inconsistent"},
      // The .csv reader and its encodings.
      {io::AtLine("survey.csv", 12,
                  io::InField(3, {N_("a formula nested more than %1$s levels deep (parentheses, calls, operators), "
                                     "beyond what lumbrel computes"),
                                  {200}})),
       "survey.csv：第 12 行：第 3 个字段：公式嵌套超过 200 层（括号、函数调用、运算符），超出 lumbrel 的计算能力"},
      {io::AtLine("e.csv", 2, {N_("%1$s has no code for \"%2$s\""), {"GBK", "😀"}}),
       "e.csv：第 2 行：GBK 中没有 \"😀\" 的编码"},
      // The staged file, its refusals and its notices, joined.
      {{N_("cannot write %1$s: %2$s"),
        {"null.xlsx", Message(N_("%1$s is %2$s, not a regular file"), {"/dev/null", N_("a character device")})}},
       "无法写入 null.xlsx：/dev/null 是字符设备，不是普通文件"},
      {base::Join({N_("%1$s had 1 other name (hard links); the file was replaced, so they keep the previous content"),
                   {"a.xlsx"}},
                  {N_("%1$s now belongs to this user (the system lets only root keep what it had)"), {"a.xlsx"}}),
       "a.xlsx 另有 1 个名称（硬链接）；文件已被替换，该名称仍指向原来的内容；a.xlsx 现在归当前用户所有（只有 root "
       "才能保留原来的所有者）"},
      // What a .xlsx file keeps where it was while the cells moved.
      {{N_("%1$s: merged cells%2$s kept where they were; %3$s"),
        {"Survey", " G2:H3", Message(N_("columns from %1$s moved right"), {"F"})}},
       "Survey：合并单元格 G2:H3 仍留在原处；F 列起的各列已右移"},
      {{N_("%1$s: hyperlink%2$s kept where they were; %3$s"),
        {"Survey", Message(N_("%1$s and %2$s more"), {" A1, A2, A3", 2}), Message(N_("rows from %1$s moved down"), {3})}},
       "Survey：超链接 A1, A2, A3 及另外 2 处 仍留在原处；第 3 行起的各行已下移"},
      // The sheet's operations.
      {host::HostError("Sort", "$A$1:$H$9", {N_("cannot change part of the array formula over %1$s"), {"$H$2:$I$2"}})
           .message(),
       "排序 $A$1:$H$9：无法只更改 $H$2:$I$2 上数组公式的一部分"},
      {host::HostError("Insert", "$F:$F",
                       {N_("cannot insert %1$s column(s): %2$s"),
                        {1, Message(N_("column %1$s holds data that would be pushed off the sheet"), {"XFD"})}})
           .message(),
       "插入 $F:$F：无法插入 1 列：XFD 列中的数据会被挤出工作表"},
      // The worksheet functions: the function, what failed and the kind of failure.
      {{N_("%1$s: %2$s (%3$s)"),
        {"JL", Message(N_("argument %1$s (%2$s) is required"), {2, "Y1"}), N_("missing argument")}},
       "JL：缺少第 2 个参数（Y1）（缺少参数）"},
      {{N_("%1$s: %2$s (%3$s)"),
        {"Rand0",
         Message(N_("argument %1$s (%2$s): %3$s"),
                 {2, "upperbound", Message(N_("%1$s does not fit %2$s"), {"99999999999", N_("a 32-bit integer")})}),
         N_("overflow")}},
       "Rand0：第 2 个参数（upperbound）：99999999999 超出了整数（32 位）的范围（溢出）"},
      {{N_("%1$s: %2$s (%3$s)"),
        {"RangeAddress", host::HostError("Caller", "", N_("no cell formula is being computed")).message(),
         N_("host operation failed")}},
       "RangeAddress：当前没有正在计算的单元格公式（电子表格操作失败）"},
      // The dialog's font, the command-line parser, the progress line.
      {{N_("no CJK font found (looked for %1$s); install fonts-arphic-uming or set LUMBREL_FONT to a font file"),
        {"/a.ttf, /b.ttc"}},
       "找不到中文字体（查找过 /a.ttf, /b.ttc）；请安装 fonts-arphic-uming，或用 LUMBREL_FONT 指定一个字体文件"},
      {ParseErrorMessage(CLI::ValidationError("--threads", "Value 0 not in range 1 to 256")),
       "--threads：值 0 不在 1 到 256 的范围内"},
      {ParseErrorMessage(CLI::ExcludesError("--output", "--in-place")), "--output 不能与 --in-place 同用"},
      {{N_("reading %1$s"), {"Survey"}}, "正在读取 Survey"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tr(c.message), c.translated) << c.message;
}

// The values of a message are never read again: a name that holds the words of a message, or
// what looks like a pattern, stays the name.
TEST_F(InChinese, KeepsEveryValueAsItStands) {
  using base::Message;
  using base::N_;
  const struct {
    Message message;
    const char* translated;
  } cases[] = {
      {{N_("%1$s: no sheet named \"%2$s\"; the sheets are %3$s"), {"my: file.xlsx", "Raw", "\"A\""}},
       "my: file.xlsx：没有名为 \"Raw\" 的工作表；现有工作表为 \"A\""},
      {{N_("cannot write %1$s: %2$s"), {"a: b.xlsx", Message(N_("it is %1$s, not a regular file"), {N_("a folder")})}},
       "无法写入 a: b.xlsx：它是文件夹，不是普通文件"},
      {io::InPart("my: f.xlsx", "xl/sheet1.xml", N_("no root element")), "my: f.xlsx：xl/sheet1.xml：没有根元素"},
      {{N_("cannot write %1$s: %2$s"), {"x.xlsx", "Some system text"}}, "无法写入 x.xlsx：Some system text"},
      {{N_("%1$s: %2$s"), {"%2$s.xlsx", N_("no root element")}}, "%2$s.xlsx：没有根元素"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tr(c.message), c.translated) << c.message;
}

}  // namespace
}  // namespace lumbrel::cli
