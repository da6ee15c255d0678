#include "functions/cls_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_error.h"
#include "workbook/memory_workbook.h"

namespace lumbrel::functions {
namespace {

constexpr std::string_view kPoint = "X=3521456.123 Y=512345.678 Z=45.6";

struct GetPointCase {
  std::string_view src;
  std::string_view cs;
  std::string_view expected;
};

constexpr GetPointCase kGetPointCases[] = {
    {kPoint, "x", "3521456.123"},
    {kPoint, "y", "512345.678"},
    {kPoint, "z", "45.6"},
    {kPoint, "x,y", "3521456.123,512345.678"},
    {kPoint, "y,x", "512345.678,3521456.123"},
    {kPoint, "X", "3521456.123"},
    {kPoint, "Y", "512345.678"},
    {kPoint, "Z", "45.6"},
    {kPoint, "X,Y", "3521456.123,512345.678"},
    {kPoint, "Y,x", "512345.678,3521456.123"},
    // Selectors that match none of the five.
    {kPoint, "xy", ""},
    {kPoint, "x, y", ""},
    {kPoint, " x", ""},
    {kPoint, "", ""},
    {kPoint, "xyz", ""},
    // An empty point text gives the empty text before the selector is looked at.
    {"", "x", ""},
    {"", "x,y", ""},
    {"", "nothing", ""},
    // Spaces around a value go; a tab or an ideographic space stays.
    {"X= 12.5  Y= 8 Z=1", "x", "12.5"},
    {"X= 12.5  Y= 8 Z=1", "y", "8"},
    {"X= 12.5  Y= 8 Z=1", "z", "1"},
    {"X=\t12.5 Y=8 Z=1", "x", "\t12.5"},
    {"X=12.5\t Y=8 Z=1", "x", "12.5\t"},
    {"X=\u300012.5 Y=8 Z=1", "x", "\u300012.5"},
    {"X=1 Y=2 Z=   ", "z", ""},
    // No "Z=": the Y count is negative, and Z takes all but the first character.
    {"X=1 Y=2", "x", "1"},
    {"X=1 Y=2", "y", "#ERROR!"},
    {"X=1 Y=2", "x,y", "#ERROR!"},
    {"X=1 Y=2", "y,x", "#ERROR!"},
    {"X=1 Y=2", "z", "=1 Y=2"},
    // Markers out of order.
    {"Y=5 X=1 Z=2", "x", "#ERROR!"},
    {"Y=5 X=1 Z=2", "y", "5 X=1"},
    {"Y=5 X=1 Z=2", "z", "2"},
    {"Y=5 X=1 Z=2", "y,x", "#ERROR!"},
    // Markers are case-sensitive: none found.
    {"x=1 y=2 z=3", "x", "#ERROR!"},
    {"x=1 y=2 z=3", "y", "#ERROR!"},
    {"x=1 y=2 z=3", "z", "=1 y=2 z=3"},
    // No "X=": the X value starts at position 2.
    {"ABC Y=5", "x", "BC"},
    {"Z=7", "x", "#ERROR!"},
    {"Z=7", "z", "7"},
    // All values empty.
    {"X=Y=Z=", "x", ""},
    {"X=Y=Z=", "y", ""},
    {"X=Y=Z=", "z", ""},
    {"X=Y=Z=", "x,y", ","},
    {"X=Y=Z=", "y,x", ","},
    // The first occurrence of each marker counts; Z runs to the end of the text.
    {"X=1 Y=2 Z=3 X=9", "x", "1"},
    {"X=1 Y=2 Z=3 X=9", "z", "3 X=9"},
    // Positions count UTF-16 code units, not bytes.
    {"甲乙 Y=5", "x", "乙"},
    {"X=甲 Y=乙 Z=丙", "x,y", "甲,乙"},
    {"X=甲 Y=乙 Z=丙", "z", "丙"},
    {"X=\U0001D7D9 Y=2 Z=3", "x", "\U0001D7D9"},
    {"X=\U0001D7D9 Y=2 Z=3", "y", "2"},
    // A surrogate without its partner (in its three-byte form, as it comes from the host) stays,
    // and so does the half of a pair that a cut leaves, as the host's own cuts leave it.
    {"X=\xED\xA0\x80 Y=2 Z=3", "x", "\xED\xA0\x80"},
    {"X=1 Y=\xED\xB0\x80 Z=\xED\xA0\x80", "y,x", "\xED\xB0\x80,1"},
    {"X=1 Y=2 Z=\xED\xBF\xBF\xED\xAF\xBF", "z", "\xED\xBF\xBF\xED\xAF\xBF"},
    {"\U0001D7D9 Y=5", "x", "\xED\xBF\x99"},
    // Nothing checks that a value is a number.
    {"X=abc Y= d e  Z=f", "x,y", "abc,d e"},
};

TEST(GetPoint, CutsTheValuesByTheFirstMarkersAsDescribed) {
  const ClsFunction f;
  for (const auto& c : kGetPointCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.src << "\" cs \"" << c.cs << '"');
    EXPECT_EQ(f.GetPoint(c.src, c.cs), c.expected);
  }
}

TEST(GetPoint, IgnoresRound) {
  const ClsFunction f;
  for (int16_t round : {int16_t{0}, int16_t{1}, int16_t{5}, int16_t{-32768}, int16_t{32767}}) {
    SCOPED_TRACE(round);
    EXPECT_EQ(f.GetPoint(kPoint, "x", round), "3521456.123");
    EXPECT_EQ(f.GetPoint("X=1.23456789 Y=2 Z=3", "x", round), "1.23456789");
  }
}

struct PlCase {
  std::string_view x;
  std::string_view y;
  std::string_view expected;
};

constexpr PlCase kPlCases[] = {
    {"3521456.123", "512345.678", "3521456.123,512345.678"},
    {"", "", ","},
    {"1", "", "1,"},
    {"", "2", ",2"},
    {" 12.5 ", "  8", " 12.5 ,  8"},
    {"a,b", "甲", "a,b,甲"},
};

TEST(Pl, JoinsBothTextsUnchangedWithAComma) {
  const ClsFunction f;
  for (const auto& c : kPlCases) {
    SCOPED_TRACE(testing::Message() << '"' << c.x << "\" \"" << c.y << '"');
    EXPECT_EQ(f.Pl(c.x, c.y), c.expected);
  }
}

// True when `actual` agrees with `expected` to `digits` significant digits.
testing::AssertionResult AgreesTo(int digits, double actual, double expected) {
  if (expected == 0) {
    if (actual == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << actual << " is not 0";
  }
  const double unit = std::pow(10.0, std::floor(std::log10(std::fabs(expected))) - (digits - 1));
  if (std::fabs(actual - expected) <= unit / 2) return testing::AssertionSuccess();
  return testing::AssertionFailure() << std::setprecision(17) << actual << " differs from " << expected << " at "
                                     << digits << " significant digits";
}

struct GeometryCase {
  double x1, y1, x2, y2;
  double expected;
};

constexpr GeometryCase kFwjCases[] = {
    {0, 0, 0, 1, 3.75},               // toward +Y: 90 degrees
    {0, 0, 0, -1, 11.25},             // toward -Y: 270 degrees
    {0, 0, -1, 1, 5.625000000006},    // 135.0000000001 degrees, from the short pi
    {0, 0, 1, 1, 1.874999999994},     // 44.99999999986 degrees, not 45
    {100, 200, 103, 204, 2.21375426475},  // 53.1301023540 degrees
    {0, 0, 1, 0, 0},                  // along +X
    {0, 0, -1, 0, 7.5},               // along -X: 180 degrees
    {5, 5, 5, 5, 7.5},                // equal points count as 180 degrees
    {0, 0, -1, -1, 9.374999999994},   // 224.99999999986 degrees
    {0, 0, 1, -1, 13.125000000006},   // 315.00000000014 degrees
};

TEST(FWJ, GivesTheAzimuthInDegreesOverTwentyFour) {
  const ClsFunction f;
  for (const auto& c : kFwjCases) {
    SCOPED_TRACE(testing::Message() << "FWJ(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    EXPECT_TRUE(AgreesTo(12, f.FWJ(c.x1, c.y1, c.x2, c.y2), c.expected));
  }
}

TEST(FWJ, SwappingThePointsTurnsTheAngleByHalfACircle) {
  const ClsFunction f;
  const GeometryCase points[] = {{100, 200, 103, 204, 0}, {0, 0, 1, 1, 0}, {-3, 7, 12, -0.5, 0}, {1, 2, 1, 3, 0}};
  for (const auto& p : points) {
    SCOPED_TRACE(testing::Message() << p.x1 << ", " << p.y1 << ", " << p.x2 << ", " << p.y2);
    EXPECT_NEAR(std::fabs(f.FWJ(p.x2, p.y2, p.x1, p.y1) - f.FWJ(p.x1, p.y1, p.x2, p.y2)), 7.5, 1e-12);
  }
}

TEST(FWJ, IsNeitherNormalisedNorClampedNearThePlusXDirection) {
  const ClsFunction f;
  // The short pi puts a line just on the +Y side of +X a little below 0, and one just on the
  // -Y side a little above 360 degrees.
  const double from_plus_y = f.FWJ(0, 0, 1, 1e-15);
  EXPECT_LT(from_plus_y, 0);
  EXPECT_GT(from_plus_y, -1e-10);
  const double from_minus_y = f.FWJ(0, 0, 1, -1e-15);
  EXPECT_GT(from_minus_y, 15);
  EXPECT_LT(from_minus_y, 15 + 1e-10);
}

constexpr GeometryCase kJlCases[] = {
    {0, 0, 3, 4, 5},
    {3, 4, 0, 0, 5},
    {100, 200, 103, 204, 5},
    {103, 204, 100, 200, 5},
    {7, -2, 7, -2, 0},
    {-1, -1, 2, 3, 5},
    {3521456.123, 512345.678, 3521459.123, 512349.678, 5},
    {0, 0, 1, 1, 1.41421356237},
};

TEST(JL, GivesTheDistanceBetweenThePoints) {
  const ClsFunction f;
  for (const auto& c : kJlCases) {
    SCOPED_TRACE(testing::Message() << "JL(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    EXPECT_TRUE(AgreesTo(12, f.JL(c.x1, c.y1, c.x2, c.y2), c.expected));
  }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct GeometryFailure {
  std::string_view member;
  double x1, y1, x2, y2;
  host::CallFailure kind;
};

constexpr GeometryFailure kGeometryFailures[] = {
    {"FWJ", 1e308, 0, -1e308, 1, host::CallFailure::Overflow},        // X1 - X2
    {"FWJ", 0, 1e308, 0, -1e308, host::CallFailure::Overflow},        // Y1 - Y2
    {"FWJ", 1e300, 1e-300, 0, 0, host::CallFailure::Overflow},        // the quotient
    {"FWJ", kInf, 0, 0, 1, host::CallFailure::InvalidOperation},
    {"FWJ", 0, kNaN, 0, kNaN, host::CallFailure::InvalidOperation},   // would otherwise pass as "equal Y"
    {"FWJ", 0, 0, 0, -kInf, host::CallFailure::InvalidOperation},
    {"JL", 1e308, 0, -1e308, 0, host::CallFailure::Overflow},         // X1 - X2
    {"JL", 0, 0, 1e200, 0, host::CallFailure::Overflow},              // a square
    {"JL", 0, 0, 1e154, 1e154, host::CallFailure::Overflow},          // the sum of the squares
    {"JL", kNaN, 0, 0, 0, host::CallFailure::InvalidOperation},
    {"JL", 0, 0, kInf, 0, host::CallFailure::InvalidOperation},
};

TEST(Geometry, FailsOnOverflowAndInvalidOperationInAnyStep) {
  const ClsFunction f;
  for (const auto& c : kGeometryFailures) {
    SCOPED_TRACE(testing::Message() << c.member << "(" << c.x1 << ", " << c.y1 << ", " << c.x2 << ", " << c.y2 << ")");
    try {
      const double result = c.member == "FWJ" ? f.FWJ(c.x1, c.y1, c.x2, c.y2) : f.JL(c.x1, c.y1, c.x2, c.y2);
      ADD_FAILURE() << "gave " << result;
    } catch (const CallError& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
    }
  }
}

// Hands out the given draws in turn and counts them.
class FixedRandom : public RandomSource {
 public:
  explicit FixedRandom(std::vector<float> draws) : draws_(std::move(draws)) {}
  float Next() override { return draws_.at(count_++ % draws_.size()); }
  size_t count() const { return count_; }

 private:
  std::vector<float> draws_;
  size_t count_ = 0;
};

constexpr float kHighestDraw = 1.0f - 0x1p-24f;  // the largest r below 1
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();

struct Rand0Case {
  int32_t lower, upper;
  float r;
  int32_t expected;
};

constexpr Rand0Case kRand0Cases[] = {
    {1, 6, 0, 1},
    {1, 6, kHighestDraw, 6},
    {1, 6, 0.5f, 4},
    {7, 7, 0, 7},
    {7, 7, kHighestDraw, 7},
    {-5, 5, 0, -5},
    {-5, 5, 0.05f, -5},  // -4.45 goes down to -5, not toward zero
    {-5, 5, 0.5f, 0},
    {-5, 5, kHighestDraw, 5},
    // upperbound below lowerbound: n <= 0.
    {5, 4, 0, 5},
    {5, 4, kHighestDraw, 5},
    {10, 1, 0, 10},
    {10, 1, 0x1p-24f, 9},
    {10, 1, kHighestDraw, 2},
    // The widest ranges that still fit.
    {0, kMax32 - 1, 0, 0},
    {0, kMax32 - 1, kHighestDraw, 2147483519},
    {kMin32, -2, 0, kMin32},
    {kMin32, -2, kHighestDraw, -129},
    {-1, kMax32 - 2, kHighestDraw, 2147483518},
};

TEST(Rand0, TakesTheFloorOfRTimesTheCountPlusTheLowerBound) {
  for (const auto& c : kRand0Cases) {
    SCOPED_TRACE(testing::Message() << "Rand0(" << c.lower << ", " << c.upper << ") with r = " << c.r);
    FixedRandom random({c.r});
    ClsFunction f(random);
    EXPECT_EQ(f.Rand0(c.lower, c.upper), c.expected);
    EXPECT_EQ(random.count(), 1u);
  }
}

TEST(Rand0, FailsWithAnOverflowWhenTheCountDoesNotFitButDrawsFirst) {
  const struct {
    int32_t lower, upper;
  } cases[] = {{0, kMax32}, {kMin32, kMax32}, {1, kMin32}, {-1, kMax32 - 1}, {kMax32, kMin32 + 0}, {kMin32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Rand0(" << c.lower << ", " << c.upper << ")");
    FixedRandom random({0.25f});
    ClsFunction f(random);
    try {
      const int32_t result = f.Rand0(c.lower, c.upper);
      ADD_FAILURE() << "gave " << result;
    } catch (const CallError& e) {
      EXPECT_EQ(e.kind(), host::CallFailure::Overflow) << e.what();
    }
    EXPECT_EQ(random.count(), 1u);
  }
}

TEST(StandardRandom, DrawsTheSameTwentyFourBitSequenceFromEveryFreshStart) {
  StandardRandom a, b;
  for (int i = 0; i < 1000; ++i) {
    const float r = a.Next();
    ASSERT_EQ(r, b.Next()) << "draw " << i;
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
    const float scaled = r * 0x1p24f;
    ASSERT_EQ(scaled, std::floor(scaled)) << "draw " << i << " has more than 24 bits";
  }
  // The fixed start: Rand0(1, 100) from a fresh generator always begins like this.
  StandardRandom fresh;
  ClsFunction f(fresh);
  std::vector<int32_t> first;
  for (int i = 0; i < 8; ++i) first.push_back(f.Rand0(1, 100));
  EXPECT_EQ(first, (std::vector<int32_t>{82, 14, 91, 84, 13, 97, 92, 23}));
}

TEST(StandardRandom, GivesEachValueAboutEquallyOften) {
  StandardRandom random;
  ClsFunction f(random);
  constexpr int kDraws = 220'000;
  std::map<int32_t, int> counts;
  for (int i = 0; i < kDraws; ++i) ++counts[f.Rand0(-5, 5)];
  ASSERT_EQ(counts.size(), 11u);
  EXPECT_EQ(counts.begin()->first, -5);
  EXPECT_EQ(counts.rbegin()->first, 5);
  // 20000 expected per value, standard deviation about 135: 5% is far outside chance.
  for (const auto& [value, count] : counts) {
    SCOPED_TRACE(value);
    EXPECT_NEAR(count, kDraws / 11, kDraws / 11 / 20);
  }
}

TEST(StandardRandom, KeepsRand0WithinItsRangeAndReachesBothEnds) {
  const struct {
    int32_t lower, upper;
    int32_t lowest, highest;  // what many draws give
  } cases[] = {{1, 6, 1, 6}, {7, 7, 7, 7}, {-5, 5, -5, 5}, {5, 4, 5, 5}, {10, 1, 2, 9}, {-3, -1, -3, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Rand0(" << c.lower << ", " << c.upper << ")");
    StandardRandom random;
    ClsFunction f(random);
    int32_t lowest = kMax32, highest = kMin32;
    for (int i = 0; i < 20'000; ++i) {
      const int32_t v = f.Rand0(c.lower, c.upper);
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
    EXPECT_EQ(lowest, c.lowest);
    EXPECT_EQ(highest, c.highest);
  }
}

TEST(ComponentRandom, IsOneGeneratorForTheWholeProcess) {
  RandomSource& first = ComponentRandom();
  EXPECT_EQ(&first, &ComponentRandom());
  ClsFunction a, b;
  // Two instances share it: their draws come from one sequence, so they do not repeat each other.
  std::vector<int32_t> from_a, from_b;
  for (int i = 0; i < 20; ++i) {
    from_a.push_back(a.Rand0(1, 1'000'000));
    from_b.push_back(b.Rand0(1, 1'000'000));
  }
  EXPECT_NE(from_a, from_b);
}

// An application whose formula being computed is the given range, so that a block can stand as
// the caller, as it does for a formula entered over a block at once.
class CallerApplication : public workbook::MemoryApplication {
 public:
  CallerApplication(workbook::MemoryWorkbook& book, std::string_view caller)
      : workbook::MemoryApplication(book), caller_(caller) {}
  std::unique_ptr<host::Range> Caller() override {
    if (caller_.empty()) return workbook::MemoryApplication::Caller();
    return ActiveSheet().GetRange(caller_);
  }

 private:
  std::string caller_;
};

TEST(RangeAddress, GivesTheCallersAddressWithoutDollarSigns) {
  workbook::MemoryWorkbook book;
  book.AddSheet("Sheet1");
  const struct {
    std::string_view caller;
    std::string_view expected;
  } cases[] = {{"A1", "A1"}, {"B3", "B3"}, {"$B$3:$C$5", "B3:C5"}, {"XFD1048576", "XFD1048576"}, {"F:F", "F:F"}};
  const ClsFunction f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller);
    CallerApplication app(book, c.caller);
    EXPECT_EQ(f.RangeAddress(app), c.expected);
  }
  // Outside a cell formula the host's Caller fails, and so does the member.
  workbook::MemoryApplication outside(book);
  EXPECT_THROW(f.RangeAddress(outside), host::HostError);
}

TEST(ViewF, GivesTheFormulaOrTheConstantOfOneCell) {
  workbook::MemoryWorkbook book;
  workbook::MemorySheet& sheet = book.AddSheet("Sheet1");
  sheet.TypeInto({1, 2}, "1");
  sheet.TypeInto({2, 2}, "2");
  sheet.TypeInto({3, 3}, "=SUM(B1:B3)");
  sheet.TypeInto({4, 3}, "12.5");
  sheet.TypeInto({5, 3}, "abc");
  sheet.SetCellValue({6, 3}, host::Value(true));
  sheet.TypeInto({7, 3}, "=B1&\"-\"&B2");
  const struct {
    std::string_view address;
    std::string_view expected;
  } cases[] = {{"C3", "=SUM(B1:B3)"}, {"C4", "12.5"}, {"C5", "abc"}, {"C6", "TRUE"},
               {"C7", "=B1&\"-\"&B2"}, {"C8", ""}, {"$C$3", "=SUM(B1:B3)"}};
  const ClsFunction f;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(f.ViewF(*sheet.GetRange(c.address)), c.expected);
  }
  for (std::string_view block : {"C3:C4", "B1:C1", "C:C"}) {
    SCOPED_TRACE(block);
    try {
      const std::string text = f.ViewF(*sheet.GetRange(block));
      ADD_FAILURE() << "gave " << text;
    } catch (const CallError& e) {
      EXPECT_EQ(e.kind(), host::CallFailure::TypeMismatch) << e.what();
    }
  }
}

}  // namespace
}  // namespace lumbrel::functions
