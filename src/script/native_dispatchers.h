#pragma once
// The dispatcher of each major, one per class or group of functions.

#include <optional>
#include <string>
#include <string_view>

#include "script/script_host.h"

namespace vesper {

void SetPropFlagsNative(NativeCall& call);     // 1
void ConstructorTestNative(NativeCall& call);  // 2
void ConversionNatives(NativeCall& call);      // 3
void SetNativeNative(NativeCall& call);        // 4
void MouseNatives(NativeCall& call);           // 5
void UpdateAfterEventNative(NativeCall& call); // 9
void CapabilitiesNatives(NativeCall& call);    // 11
void GlobalFunctionNatives(NativeCall& call);  // 100
void ObjectNatives(NativeCall& call);          // 101
void CaseNatives(NativeCall& call);            // 102
void DateNatives(NativeCall& call);            // 103
void ButtonNatives(NativeCall& call);          // 105
void NumberNatives(NativeCall& call);          // 106
void BooleanNatives(NativeCall& call);         // 107
void MathNatives(NativeCall& call);            // 200
void IntervalNatives(NativeCall& call);        // 250
void StringNatives(NativeCall& call);          // 251
void ArrayNatives(NativeCall& call);           // 252
void StageNatives(NativeCall& call);           // 666
void KeyNatives(NativeCall& call);             // 800
void AccessibilityNatives(NativeCall& call);   // 1999
void ProductNatives(NativeCall& call);         // 2201
// Majors whose classes a subsystem registers (NativeRegistry): 104, 110, 253, 300,
// 301, 400, 500, 600, 667, 700 (Color), 900 (MovieClip), 901, 2100-2107, 2200.
void RegisteredNatives(NativeCall& call);


// Text helpers behind the natives, exposed for tests.
// The value truncated to an integer in radix 2..36 (lower-case digits); radix 10 and
// radixes outside 2..36 give NumberToString.
std::string NumberToRadixString(double value, int radix);
// parseInt; radix 0 means none given.
double ParseIntText(std::string_view text, std::optional<double> radix);
double ParseFloatText(std::string_view text);
std::string EscapeText(std::string_view text);
std::string UnescapeText(std::string_view text, bool utf8);
// Upper- or lower-case copy (ASCII and Latin-1 letters); utf8 reads code points.
// Date.prototype.toString of a time value, in local time.
std::string DateToString(double time);
std::string CaseMapped(std::string_view text, bool upper, bool utf8);

}  // namespace vesper
