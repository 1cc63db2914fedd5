// Single-precision maths for scripts: every argument is taken as a float,
// the function worked in double precision and the result rounded to a float.
// Angles are degrees, converted with the seven-digit value of pi that
// existing worlds were tuned against.
#include <cmath>

#include "script/builtin_handlers.h"
#include "script/script_machine.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292222222222;  // 3.1415926 / 180
constexpr double kDegreesPerRadian = 57.295780490442965;    // 180 / 3.1415926

double PopArgument() { return static_cast<float>(PopScriptFloat(SCRIPT_TYPE_FLOAT)); }

void PushResult(double x) { PushScriptFloatValue(static_cast<float>(x)); }

// A domain error pushes nothing.
void OutsideDomain() { ScriptMachine.status = SCRIPT_MATHS_ERROR; }

template <double (*f)(double)>
void Unary() {
  double x = PopArgument();
  if (ScriptMachine.status <= 0) return;
  PushResult(f(x));
}

double SineOfDegrees(double d) { return std::sin(d * kRadiansPerDegree); }
double CosineOfDegrees(double d) { return std::cos(d * kRadiansPerDegree); }
double TangentOfDegrees(double d) { return std::tan(d * kRadiansPerDegree); }
double ArcTangentDegrees(double x) { return std::atan(x) * kDegreesPerRadian; }
double Exponential(double x) { return std::exp(x); }
double Absolute(double x) { return std::fabs(x); }

// Functions defined only for x > 0 (a NaN is outside).
template <double (*f)(double)>
void OfPositive() {
  double x = PopArgument();
  if (ScriptMachine.status <= 0) return;
  if (!(x > 0.0)) return OutsideDomain();
  PushResult(f(x));
}

template <double (*f)(double)>
void OfUnitRange() {
  double x = PopArgument();
  if (ScriptMachine.status <= 0) return;
  if (!(x >= -1.0 && x <= 1.0)) return OutsideDomain();
  PushResult(f(x) * kDegreesPerRadian);
}

double NaturalLog(double x) { return std::log(x); }
double DecimalLog(double x) { return std::log10(x); }
double ArcSine(double x) { return std::asin(x); }
double ArcCosine(double x) { return std::acos(x); }

}  // namespace

void HandlePow() {
  double exponent = PopArgument();
  double base = PopArgument();
  if (ScriptMachine.status <= 0) return;
  bool integral = std::trunc(exponent) == exponent;
  if (std::isnan(base) || std::isnan(exponent) || (base == 0.0 && exponent <= 0.0) ||
      (base < 0.0 && !integral))
    return OutsideDomain();
  PushResult(std::pow(base, exponent));
}

void HandleLog() { OfPositive<NaturalLog>(); }
void HandleLog10() { OfPositive<DecimalLog>(); }
void HandleExp() { Unary<Exponential>(); }
void HandleFabs() { Unary<Absolute>(); }
void HandleFsin() { Unary<SineOfDegrees>(); }
void HandleFcos() { Unary<CosineOfDegrees>(); }
void HandleFtan() { Unary<TangentOfDegrees>(); }
void HandleFasin() { OfUnitRange<ArcSine>(); }
void HandleFacos() { OfUnitRange<ArcCosine>(); }
void HandleFatan() { Unary<ArcTangentDegrees>(); }

void HandleFatan2() {
  double x = PopArgument();
  double y = PopArgument();
  if (ScriptMachine.status <= 0) return;
  PushResult(std::atan2(y, x) * kDegreesPerRadian);
}
