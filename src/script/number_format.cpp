#include "script/number_format.h"

#include <cmath>
#include <cstdint>

namespace vesper {

namespace {

// 10^n by repeated squaring; n beyond the double range gives infinity.
double PowerOfTen(int n) {
  double result = 1.0;
  double base = 10.0;
  while (n > 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// x * 10^p. Large |p| is applied in two halves so that subnormal and near-overflow
// numbers do not pass through an infinite or zero power of ten.
double ScaleByPowerOfTen(double x, int p) {
  if (p >= 0) {
    if (p > 300) return x * std::pow(10.0, p / 2) * std::pow(10.0, p - p / 2);
    return x * std::pow(10.0, p);
  }
  int q = -p;
  if (q > 300) return x / std::pow(10.0, q / 2) / std::pow(10.0, q - q / 2);
  return x / std::pow(10.0, q);
}

}  // namespace

std::string NumberToString(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
  std::string sign;
  if (x < 0) {
    sign = "-";
    x = -x;
  }
  if (x == 0) return "0";  // also -0

  int binaryExponent = 0;
  std::frexp(x, &binaryExponent);
  int e = int(std::lround((binaryExponent - 1) * 0.301029995663981));
  double m = ScaleByPowerOfTen(x, -e);
  // Both corrections may apply, one after the other.
  if (int(m) == 0) {
    --e;
    m = ScaleByPowerOfTen(x, -e);
  }
  if (m >= 10.0) {
    ++e;
    m = ScaleByPowerOfTen(x, -e);
  }
  auto nextDigit = [&m]() {
    int d = int(m);
    if (d < 0) d = 0;
    if (d > 9) d = 9;
    m = (m - d) * 10.0;
    return char('0' + d);
  };

  std::string text;
  bool withExponent = false;
  if (e >= -5 && e <= -1) {
    text = "00.";
    text.append(size_t(-e - 1), '0');
    for (int i = 0; i < 15; ++i) text += nextDigit();
  } else if (e >= 0 && e <= 14) {
    text = "0";
    text += nextDigit();
    for (int i = 0; i < e; ++i) text += nextDigit();
    text += '.';
    for (int i = 0; i < 14 - e; ++i) text += nextDigit();
  } else {
    withExponent = true;
    if (e < -5) text = "0";
    text += nextDigit();
    text += '.';
    for (int i = 0; i < 14; ++i) text += nextDigit();
  }

  // Round on the next digit, carrying leftwards over the decimal point.
  bool carriedOut = false;
  if (nextDigit() >= '5') {
    int i = int(text.size()) - 1;
    for (;; --i) {
      if (i < 0) {
        carriedOut = true;  // only in the unguarded layout
        break;
      }
      if (text[i] == '.') continue;
      if (text[i] == '9') {
        text[i] = '0';
        continue;
      }
      ++text[i];
      break;
    }
    // In guarded layouts a carry into the guard makes a new leading digit.
    if (withExponent && e < -5 && text[0] == '1') carriedOut = true;
  }

  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();

  if (withExponent) {
    if (carriedOut) {
      text.assign(1, '1');
      ++e;
    }
    text += 'e';
    if (e > 0) text += '+';
    text += std::to_string(e);
  }
  if (text.size() >= 2 && text[0] == '0' && text[1] != '.') text.erase(0, 1);
  return sign + text;
}

std::optional<double> StringToNumber(std::string_view s, bool strict) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  size_t intStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  size_t intEnd = i;
  size_t fracStart = i, fracEnd = i;
  if (i < s.size() && s[i] == '.') {
    fracStart = ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    fracEnd = i;
  }
  if (intEnd == intStart && fracEnd == fracStart) return std::nullopt;

  // The exponent is clamped well past the double range so that long exponent texts
  // cannot overflow the integer.
  constexpr int kExponentLimit = 100000;
  int exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
      expNegative = s[j] == '-';
      ++j;
    }
    if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
      while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (s[j] - '0');
        ++j;
      }
      if (expNegative) exponent = -exponent;
      i = j;
    }
  }
  if (strict && i != s.size()) return std::nullopt;

  // digit x 10^position, summed from the most significant digit. Zero digits add
  // nothing and are skipped, so a run of zeros beyond the double range cannot make
  // 0 x infinity.
  double value = 0;
  auto add = [&](char c, int64_t position) {
    int d = c - '0';
    if (d == 0) return;
    int64_t p = position + exponent;
    if (p > 400) p = 400;
    if (p < -400) p = -400;
    if (p >= 0)
      value += d * PowerOfTen(int(p));
    else if (p >= -300)
      value += d / PowerOfTen(int(-p));
    else  // two steps, so that subnormal results do not divide by an infinite power
      value += d / PowerOfTen(300) / PowerOfTen(int(-p - 300));
  };
  int64_t intDigits = int64_t(intEnd - intStart);
  for (size_t k = intStart; k < intEnd; ++k) add(s[k], intDigits - 1 - int64_t(k - intStart));
  for (size_t k = fracStart; k < fracEnd; ++k) add(s[k], -1 - int64_t(k - fracStart));
  return negative ? -value : value;
}

}  // namespace vesper
