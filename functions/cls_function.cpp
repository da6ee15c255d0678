#include "functions/cls_function.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "host/ascii.h"
#include "host/utf.h"

namespace lumbrel::functions {

namespace {

// Radians become degrees with this literal, not with the full-precision value of pi: stored
// workbooks show the angles it gives (a 45-degree line reads 44.99999999986).
constexpr double kPi = 3.14159265358;

// GetPoint's internal failure: a cut with a negative length. It never leaves GetPoint.
struct CutError {};

// The `count` code units that begin at 1-based `start`: nothing when `start` lies past the end,
// up to the end when the cut reaches past it.
std::u16string_view Mid(std::u16string_view text, int64_t start, int64_t count) {
  if (count < 0) throw CutError{};
  const auto length = static_cast<int64_t>(text.size());
  if (start > length) return {};
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(count));
}

// The last `count` code units (the whole text when it is shorter).
std::u16string_view Right(std::u16string_view text, int64_t count) {
  if (count < 0) throw CutError{};
  const auto length = static_cast<int64_t>(text.size());
  if (count >= length) return text;
  return text.substr(static_cast<size_t>(length - count));
}

// Only the plain space goes; tabs, ideographic spaces and every other character stay.
std::u16string_view TrimSpaces(std::u16string_view text) {
  const size_t first = text.find_first_not_of(u' ');
  if (first == std::u16string_view::npos) return {};
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

// 1-based position of the first occurrence, 0 when there is none.
int64_t Find(std::u16string_view text, std::u16string_view marker) {
  const size_t at = text.find(marker);
  return at == std::u16string_view::npos ? 0 : static_cast<int64_t>(at) + 1;
}


// Every floating-point step of FWJ and JL goes through this: from finite operands, an infinite
// result is an overflow and a NaN an invalid operation.
double Checked(double value, const char* step) {
  if (std::isnan(value)) throw CallError(host::CallFailure::InvalidOperation, {base::N_("%1$s has no result"), {step}});
  if (std::isinf(value)) throw CallError(host::CallFailure::Overflow, {base::N_("%1$s overflows"), {step}});
  return value;
}

void CheckCoordinates(double X1, double Y1, double X2, double Y2) {
  const struct {
    const char* name;
    double value;
  } coordinates[] = {{"X1", X1}, {"Y1", Y1}, {"X2", X2}, {"Y2", Y2}};
  for (const auto& c : coordinates) {
    if (!std::isfinite(c.value)) {
      throw CallError(host::CallFailure::InvalidOperation, {base::N_("%1$s is not a finite number"), {c.name}});
    }
  }
}

}  // namespace

base::MessageId FailureKindText(host::CallFailure kind) {
  switch (kind) {
    case host::CallFailure::UnknownName: return base::N_("unknown name");
    case host::CallFailure::BadParamCount: return base::N_("bad parameter count");
    case host::CallFailure::MissingArgument: return base::N_("missing argument");
    case host::CallFailure::TypeMismatch: return base::N_("type mismatch");
    case host::CallFailure::Overflow: return base::N_("overflow");
    case host::CallFailure::DivideByZero: return base::N_("division by zero");
    case host::CallFailure::InvalidOperation: return base::N_("invalid operation");
    case host::CallFailure::HostOperation: return base::N_("host operation failed");
    case host::CallFailure::OutOfMemory: return base::N_("out of memory");
    case host::CallFailure::Failed: return base::N_("failed");
  }
  return base::N_("failed");
}

float StandardRandom::Next() {
  // 24 bits fill a float's significand exactly, so r is k / 2^24 with 0 <= k < 2^24.
  const uint32_t bits = static_cast<uint32_t>(engine_()) >> 8;
  return static_cast<float>(bits) * 0x1p-24f;
}

RandomSource& ComponentRandom() {
  static StandardRandom generator;
  return generator;
}

std::string ClsFunction::GetPoint(std::string_view SrcText, std::string_view cs, int16_t /*Round*/) const {
  try {
    if (SrcText.empty()) return {};
    // Positions count UTF-16 code units, as the host's strings do; a surrogate without its
    // partner (one the cuts below make, or one the host sent) stays as it is.
    constexpr host::LoneSurrogates kKeep = host::LoneSurrogates::Keep;
    const std::u16string text = host::Utf8ToUtf16(SrcText, kKeep);
    const int64_t px = Find(text, u"X=");
    const int64_t py = Find(text, u"Y=");
    const int64_t pz = Find(text, u"Z=");
    const auto length = static_cast<int64_t>(text.size());

    // A marker that does not occur counts as position 0 and the cuts apply unchanged.
    const auto x_value = [&] { return TrimSpaces(Mid(text, px + 2, py - px - 2)); };
    const auto y_value = [&] { return TrimSpaces(Mid(text, py + 2, pz - py - 2)); };
    const auto z_value = [&] { return TrimSpaces(Right(text, length - pz - 1)); };
    const auto pair = [](std::u16string_view first, std::u16string_view second) {
      std::u16string joined(first);
      joined += u',';
      joined += second;
      return joined;
    };

    // Only ASCII letters matter: no other character lowers to one of the letters of "x", "y",
    // "z", "x,y", "y,x", so a selector with any other letter matches none.
    const std::string k = host::AsciiLowercase(cs);
    if (k == "x") return host::Utf16ToUtf8(x_value(), kKeep);
    if (k == "y") return host::Utf16ToUtf8(y_value(), kKeep);
    if (k == "z") return host::Utf16ToUtf8(z_value(), kKeep);
    if (k == "x,y") {
      const std::u16string_view x = x_value();
      return host::Utf16ToUtf8(pair(x, y_value()), kKeep);
    }
    if (k == "y,x") {
      const std::u16string_view y = y_value();
      return host::Utf16ToUtf8(pair(y, x_value()), kKeep);
    }
    return {};
  } catch (...) {
    // GetPoint answers every failure with this text, never with a failed call.
    return "#ERROR!";
  }
}

std::string ClsFunction::Pl(std::string_view X, std::string_view Y) const {
  try {
    std::string joined;
    joined.reserve(X.size() + 1 + Y.size());
    joined.append(X).append(",").append(Y);
    return joined;
  } catch (...) {
    return "-1";
  }
}

int32_t ClsFunction::Rand0(int32_t lowerbound, int32_t upperbound) {
  // The draw comes first: the generator advances even when the bounds then fail the call.
  const float r = random_.Next();

  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  const int64_t difference = static_cast<int64_t>(upperbound) - lowerbound;
  if (difference < kMin || difference > kMax) {
    throw CallError(host::CallFailure::Overflow, base::N_("upperbound - lowerbound does not fit a 32-bit integer"));
  }
  const int64_t n = difference + 1;
  if (n > kMax) throw CallError(host::CallFailure::Overflow, base::N_("upperbound - lowerbound + 1 does not fit a 32-bit integer"));

  // The product first, then the lower bound; each operand converts to double exactly.
  const double v = Checked(static_cast<double>(r) * static_cast<double>(n) + static_cast<double>(lowerbound),
                           "r * n + lowerbound");
  // Toward minus infinity, so that the lowest value is as likely as any other.
  const double whole = std::floor(v);
  if (whole < static_cast<double>(kMin) || whole > static_cast<double>(kMax)) {
    throw CallError(host::CallFailure::Overflow, base::N_("the drawn number does not fit a 32-bit integer"));
  }
  return static_cast<int32_t>(whole);
}

std::string ClsFunction::RangeAddress(host::Application& app) const {
  const std::unique_ptr<host::Range> caller = app.Caller();
  std::string address = caller->Address();
  std::erase(address, '$');
  return address;
}

double ClsFunction::FWJ(double X1, double Y1, double X2, double Y2) const {
  CheckCoordinates(X1, Y1, X2, Y2);
  double angle = 0;
  if (Y1 != Y2) {
    // Both differences run from point 2 to point 1.
    const double dx = Checked(X1 - X2, "X1 - X2");
    const double dy = Checked(Y1 - Y2, "Y1 - Y2");
    if (dy == 0) throw CallError(host::CallFailure::DivideByZero, base::N_("(X1 - X2) / (Y1 - Y2) divides by zero"));
    const double q = Checked(dx / dy, "(X1 - X2) / (Y1 - Y2)");
    const double t = Checked(std::atan(q), "the arctangent");
    const int s = dy > 0 ? 1 : -1;
    const double degrees = Checked(Checked(t * 180, "t * 180") / kPi, "t * 180 / pi");
    angle = Checked(static_cast<double>(90 * s + 180) - degrees, "the angle");
  } else {
    // Parallel to the X axis; two equal points count as pointing toward -X.
    angle = X2 > X1 ? 0 : 180;
  }
  return Checked(angle / 24, "the angle / 24");
}

double ClsFunction::JL(double X1, double Y1, double X2, double Y2) const {
  CheckCoordinates(X1, Y1, X2, Y2);
  const double dx = Checked(X1 - X2, "X1 - X2");
  const double dy = Checked(Y1 - Y2, "Y1 - Y2");
  const double sum = Checked(Checked(dx * dx, "(X1 - X2)^2") + Checked(dy * dy, "(Y1 - Y2)^2"), "the sum of squares");
  return Checked(std::sqrt(sum), "the square root");
}

std::string ClsFunction::ViewF(const host::Range& rng) const {
  // Several cells give an array of formulas, never one text; knowing that from the size spares
  // reading a whole column's formulas only to fail.
  const int64_t cells = static_cast<int64_t>(rng.RowCount()) * rng.ColumnCount();
  if (cells != 1) {
    throw CallError(host::CallFailure::TypeMismatch,
                    {base::N_("the formulas of the %1$s cells of %2$s are no single text"), {cells, rng.Address()}});
  }
  std::vector<std::string> formulas = rng.GetFormula();
  if (formulas.size() != 1) {
    throw CallError(host::CallFailure::TypeMismatch, {base::N_("the formula of %1$s is no single text"), {rng.Address()}});
  }
  return std::move(formulas.front());
}

}  // namespace lumbrel::functions
