#pragma once
// The worksheet-function class ClsFunction: seven members that cell formulas call by name
// (=GetPoint(A1,"x"), =FWJ(A1,B1,A2,B2), =RangeAddress(), =ViewF(C3)). The members take their
// arguments already converted to the declared types; dispatch.h does the converting.
//
// GetPoint and Pl never fail: they return "#ERROR!" and "-1" instead. The other members throw
// CallError (or let a host operation's HostError through), which fails the call.

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/message.h"
#include "host/call_result.h"
#include "host/host.h"

namespace lumbrel::functions {

/// "overflow", "type mismatch", ... as failure messages end.
base::MessageId FailureKindText(host::CallFailure kind);

/// An error inside a member that fails the call. The message says what went wrong without
/// the member's name, which the dispatch layer adds: "upperbound - lowerbound + 1 ...".
class CallError : public base::Error {
 public:
  CallError(host::CallFailure kind, base::Message message) : base::Error(std::move(message)), kind_(kind) {}
  host::CallFailure kind() const { return kind_; }

 private:
  host::CallFailure kind_;
};

/// Where Rand0 draws from: single-precision values r with 0 <= r < 1.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual float Next() = 0;
};

/// A uniform generator with 24-bit output: the top 24 bits of the 32-bit Mersenne Twister
/// (std::mt19937) from its standard default state, divided by 2^24. Never seeded, so every
/// fresh generator draws the same sequence on every platform.
class StandardRandom : public RandomSource {
 public:
  float Next() override;

 private:
  std::mt19937 engine_;
};

/// The component-wide generator of Rand0: one per process, starting from the same fixed state
/// in every process and advancing by one draw per Rand0 call.
RandomSource& ComponentRandom();

/// The worksheet functions. The class holds no data of its own; Rand0 draws from the
/// generator given at construction (the component-wide one unless a test injects another).
class ClsFunction {
 public:
  explicit ClsFunction(RandomSource& random = ComponentRandom()) : random_(random) {}

  /// The X, Y or Z value of a point text such as "X=3521456.123 Y=512345.678 Z=45.6", or the
  /// pair "x,y" / "y,x" joined by a comma; `cs` is matched without regard to case. The values are
  /// cut by the first "X=", "Y=" and "Z=" and trimmed of spaces; "" for an empty `SrcText` or an
  /// unknown `cs`; "#ERROR!" when a cut has a negative length. `Round` is accepted and ignored.
  std::string GetPoint(std::string_view SrcText, std::string_view cs, int16_t Round = 3) const;

  /// `X`, then ",", then `Y`, unchanged; "-1" if the text cannot be built.
  std::string Pl(std::string_view X, std::string_view Y) const;

  /// A whole number from `lowerbound` to `upperbound`: floor(r * n + lowerbound) with
  /// n = upperbound - lowerbound + 1. Draws first; throws CallError (overflow) when n does not
  /// fit a 32-bit integer.
  int32_t Rand0(int32_t lowerbound, int32_t upperbound);

  /// The address of the cell (or block) whose formula is being computed, without "$": "B3",
  /// "B3:C5". Lets the HostError of `app.Caller()` through outside a cell formula.
  std::string RangeAddress(host::Application& app) const;

  /// The azimuth from point 1 to point 2 in degrees divided by 24 (0 toward +X, 90 toward +Y),
  /// converted from radians with 3.14159265358. Throws CallError on an overflow or an invalid
  /// operation in any step (an infinite or NaN coordinate is an invalid operation).
  double FWJ(double X1, double Y1, double X2, double Y2) const;

  /// The distance between the two points, sqrt(dx^2 + dy^2); fails as FWJ does.
  double JL(double X1, double Y1, double X2, double Y2) const;

  /// The formula of a one-cell range, its constant as text, or "" when empty. Throws CallError
  /// (type mismatch) for a range of several cells; lets a HostError through.
  std::string ViewF(const host::Range& rng) const;

 private:
  RandomSource& random_;
};

}  // namespace lumbrel::functions
