// Date (major 103). A Date object holds a time value: milliseconds since 1970-01-01
// 00:00:00 UTC, or NaN. Local time comes from the system time zone.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>

#include "script/conversions.h"
#include "script/native_dispatchers.h"
#include "script/native_table.h"
#include "script/script_runtime.h"

namespace vesper {

namespace {

// Every time value is split into whole days of this many milliseconds (24 * 60 * 60 * 1000) plus a
// remainder.
constexpr double kMsPerDay = 86400000.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Stored in a Date object's nativeData. time is UTC milliseconds or NaN, and every write in this
// file goes through TimeClip or sets NaN.
class DateValue : public NativePayload {
 public:
  explicit DateValue(double t) : time(t) {}
  double time;
};

// Non-finite values and values beyond 8.64e15 ms (100,000,000 days either side of 1970) become
// NaN. Others lose their fraction toward zero, e.g. 1.9 to 1 and -1.9 to -1.
double TimeClip(double t) {
  if (!std::isfinite(t) || std::fabs(t) > 8.64e15) return kNaN;
  return std::trunc(t);
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
double DaysFromCivil(double y, double m, double d) {
  y -= m <= 2 ? 1 : 0;
  double era = std::floor(y / 400);
  double yoe = y - era * 400;
  double mp = std::fmod(m + 9, 12);
  double doy = std::floor((153 * mp + 2) / 5) + d - 1;
  double doe = yoe * 365 + std::floor(yoe / 4) - std::floor(yoe / 100) + doy;
  return era * 146097 + doe - 719468;
}

struct Civil {
  double year, month, day;  // month 0..11, day 1..31
};

// Inverse of DaysFromCivil, but with a 0-based month. For example z=0 gives era=4, doe=135080,
// yoe=369, doy=306, mp=10, d=1, m=1, and the result is {1970, 0, 1}.
Civil CivilFromDays(double z) {
  z += 719468;
  double era = std::floor(z / 146097);
  double doe = z - era * 146097;
  double yoe = std::floor((doe - std::floor(doe / 1460) + std::floor(doe / 36524) - std::floor(doe / 146096)) / 365);
  double y = yoe + era * 400;
  double doy = doe - (365 * yoe + std::floor(yoe / 4) - std::floor(yoe / 100));
  double mp = std::floor((5 * doy + 2) / 153);
  double d = doy - std::floor((153 * mp + 2) / 5) + 1;
  double m = mp < 10 ? mp + 3 : mp - 9;
  return {m <= 2 ? y + 1 : y, m - 1, d};
}

// MakeDay + MakeTime: month may be out of range (it carries into the year).
double MakeDate(double year, double month, double day, double h, double mi, double s, double ms) {
  // Any non-finite component makes the whole date NaN before any arithmetic.
  double values[] = {year, month, day, h, mi, s, ms};
  for (double v : values)
    if (!std::isfinite(v)) return kNaN;
  year = std::trunc(year);
  month = std::trunc(month);
  // Out-of-range months carry into the year: month 13 of 2000 gives y=2001, m=1 (February), and
  // month -1 gives y=1999, m=11. Day and time parts are added linearly, so day 0 or hour 25 roll
  // over too.
  double y = year + std::floor(month / 12);
  double m = month - std::floor(month / 12) * 12;
  double days = DaysFromCivil(y, m + 1, 1) + std::trunc(day) - 1;
  return days * kMsPerDay + std::trunc(h) * 3600000.0 + std::trunc(mi) * 60000.0 + std::trunc(s) * 1000.0 +
         std::trunc(ms);
}

// Offset of local time from UTC at UTC time t, in milliseconds.
double LocalOffset(double t) {
  if (!std::isfinite(t)) return 0;
  // floor rather than truncation keeps instants before 1970 in the right second, e.g. -1 ms maps
  // to -1 s and not 0.
  double secs = std::floor(t / 1000);
  // Outside what the C library can convert, use the offset of the nearest convertible time.
  secs = std::min(std::max(secs, -67768040609740800.0), 67768036191676799.0);
  time_t tt = time_t(secs);
  struct tm local;
  // A failed conversion gives offset 0. tm_gmtoff is in seconds, hence the scaling to
  // milliseconds.
  if (!localtime_r(&tt, &local)) return 0;
  return double(local.tm_gmtoff) * 1000.0;
}

double LocalFromUtc(double t) { return t + LocalOffset(t); }
// The offset for a local time is taken at an estimated UTC instant (l minus the offset at l).
// Around an offset change, the offset used is the one in force near the real instant rather than
// at l read as UTC.
double UtcFromLocal(double l) { return l - LocalOffset(l - LocalOffset(l)); }

struct Parts {
  double year, month, day, weekday, hours, minutes, seconds, ms;
};

// Weekday 0 is Sunday, matching kDays in DateToString. Day 0 (1970-01-01) gives 4, and day -5
// gives fmod -1, shifted to 6. Flooring days keeps inDay in 0..kMsPerDay for negative t.
Parts Split(double t) {
  double days = std::floor(t / kMsPerDay);
  double inDay = t - days * kMsPerDay;
  Civil c = CivilFromDays(days);
  double weekday = std::fmod(days + 4, 7);
  if (weekday < 0) weekday += 7;
  return {c.year, c.month, c.day, weekday, std::floor(inDay / 3600000.0), std::floor(std::fmod(inDay, 3600000.0) / 60000.0),
          std::floor(std::fmod(inDay, 60000.0) / 1000.0), std::fmod(inDay, 1000.0)};
}

double Join(const Parts& p) { return MakeDate(p.year, p.month, p.day, p.hours, p.minutes, p.seconds, p.ms); }

// Components from constructor-style arguments: year, month, day (1), h, m, s, ms.
double FromComponents(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  double c[7] = {0, 0, 1, 0, 0, 0, 0};
  for (int i = 0; i < 7 && i < call.argc; ++i) c[i] = ToNumber(rt, call.args[i]);
  // Years 0 to 99 mean 1900 onward, e.g. 99.7 gives 1999. Negative years and years from 100 up are
  // used as given. Missing arguments keep the defaults, so the day is 1.
  if (c[0] >= 0 && c[0] < 100) c[0] = std::trunc(c[0]) + 1900;
  return MakeDate(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
}

double NowMs() {
  using namespace std::chrono;
  return double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

}  // namespace

std::string DateToString(double t) {
  if (std::isnan(t)) return "Invalid Date";
  double offset = LocalOffset(t);
  // Fields come from local time. For t=0 in a zone at UTC the text is "Thu Jan 1 00:00:00 GMT+0000
  // 1970".
  Parts p = Split(t + offset);
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  double offMinutes = std::fabs(offset) / 60000.0;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.3s %.3s %d %02d:%02d:%02d GMT%c%02d%02d %.0f", kDays + int(p.weekday) * 3,
                kMonths + int(p.month) * 3, int(p.day), int(p.hours), int(p.minutes), int(p.seconds),
                offset < 0 ? '-' : '+', int(offMinutes / 60), int(std::fmod(offMinutes, 60)), p.year);
  return buf;
}

void DateNatives(NativeCall& call) {
  ScriptRuntime& rt = *call.runtime;
  // A single argument is converted with ToNumber and is not parsed as date text. Two or more are
  // local components converted to UTC.
  if (call.minor == 256) {  // constructor
    double t;
    if (call.argc == 0)
      t = NowMs();
    else if (call.argc == 1)
      t = ToNumber(rt, call.args[0]);
    else
      t = UtcFromLocal(FromComponents(call));
    t = TimeClip(t);
    ScriptObject* o = call.isConstructor ? ThisObject(call) : nullptr;
    // Without a constructed object, the arguments are ignored and the current time is returned as
    // text.
    if (!o) {
      call.result = ScriptValue::String(DateToString(TimeClip(NowMs())));
      return;
    }
    o->objectClass = ObjectClass::Date;
    o->nativeData = std::make_unique<DateValue>(t);
    return;
  }
  if (call.minor == 257) {  // Date.UTC
    call.result = ScriptValue::Number(TimeClip(FromComponents(call)));
    return;
  }

  ScriptObject* self = ThisObject(call);
  if (!self || self->objectClass != ObjectClass::Date) return;
  auto* date = dynamic_cast<DateValue*>(self->nativeData.get());
  if (!date) return;
  // Minors below 128 work in local time. Minor+128 is the UTC form of minors 0..15, and UTC forms
  // above 15 return without a result.
  bool utc = call.minor >= 128;
  uint32_t m = utc ? call.minor - 128 : call.minor;
  if (utc && m > 15) return;
  double t = date->time;
  double view = utc ? t : LocalFromUtc(t);
  auto arg = [&](int i, double fallback) { return i < call.argc ? ToNumber(rt, call.args[i]) : fallback; };
  auto result = [&](double v) { call.result = ScriptValue::Number(v); };
  // Joins the edited components in the frame they were read in, converts local results back to
  // UTC, clips, stores and returns the new time.
  auto store = [&](Parts p) {
    double v = Join(p);
    if (!utc) v = UtcFromLocal(v);
    date->time = TimeClip(v);
    result(date->time);
  };

  if (m <= 8) {
    if (std::isnan(t)) return result(kNaN);
    Parts p = Split(view);
    // The minor indexes this list: 0 full year, 1 year minus 1900, 2 month 0..11, 3 day, 4
    // weekday, 5 hours, 6 minutes, 7 seconds, 8 milliseconds.
    const double values[] = {p.year, p.year - 1900, p.month, p.day, p.weekday, p.hours, p.minutes, p.seconds, p.ms};
    return result(values[m]);
  }
  switch (m) {
    case 16: return result(t);
    case 17: date->time = TimeClip(arg(0, kNaN)); return result(date->time);
    // Minutes to add to local time to reach UTC, so a zone one hour ahead of UTC gives -60.
    case 18: return result(std::isnan(t) ? kNaN : -LocalOffset(t) / 60000.0);
    case 19: call.result = ScriptValue::String(DateToString(t)); return;
    default: break;
  }
  // Any setter called with no arguments makes the date invalid.
  if (call.argc == 0) {
    date->time = kNaN;
    return result(kNaN);
  }
  // A setter on an invalid date starts from time 0, so setFullYear can revive it.
  Parts p = Split(std::isnan(view) ? 0 : view);
  switch (m) {
    case 9:
      p.year = arg(0, p.year);
      p.month = arg(1, p.month);
      p.day = arg(2, p.day);
      break;
    case 20: {
      double y = arg(0, p.year);
      // Same two-digit year rule as FromComponents.
      if (y >= 0 && y < 100) y = std::trunc(y) + 1900;
      p.year = y;
      break;
    }
    case 10:
      p.month = arg(0, p.month);
      p.day = arg(1, p.day);
      break;
    case 11: p.day = arg(0, p.day); break;
    case 12:
      p.hours = arg(0, p.hours);
      p.minutes = arg(1, p.minutes);
      p.seconds = arg(2, p.seconds);
      p.ms = arg(3, p.ms);
      break;
    case 13:
      p.minutes = arg(0, p.minutes);
      p.seconds = arg(1, p.seconds);
      p.ms = arg(2, p.ms);
      break;
    case 14:
      p.seconds = arg(0, p.seconds);
      p.ms = arg(1, p.ms);
      break;
    case 15: p.ms = arg(0, p.ms); break;
    default: return;
  }
  // Only minors 9 and 20 can revive an invalid date; other setters return NaN and store nothing.
  if (std::isnan(t) && m != 9 && m != 20) return result(kNaN);
  store(p);
}

}  // namespace vesper
