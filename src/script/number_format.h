#pragma once
// Number to text and text to number, as scripts see them.

#include <optional>
#include <string>
#include <string_view>

namespace vesper {

// 15 significant digits; plain notation for decimal exponents -5..14, otherwise
// mantissa "e" sign exponent ("1e+21", "1e-7"). "NaN", "Infinity", "-Infinity".
std::string NumberToString(double x);

// Leading white space (space, tab, CR, LF), optional sign, digits, optional fraction,
// optional exponent. No digit in the mantissa fails; strict also fails on any text left
// over. Hexadecimal forms are not recognised.
std::optional<double> StringToNumber(std::string_view text, bool strict);

}  // namespace vesper
