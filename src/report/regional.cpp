/*
 * Builds the current local time and writes it in the machine's short date and time forms. LocalNow
 * reads the system clock into a LocalTime and derives its UTC offset with DaysFromCivil.
 * ShortDateText and TimeText read the picture and the day-half markers under kInternational, fall
 * back to fixed ones when a value is empty, and pass them to FormatDatePicture or
 * FormatTimePicture. Both formatters share Format, which splits a picture into quoted literals and
 * runs of one character and lets a per-letter callback write each run; month and day names come
 * from the Spanish kMonths and kDays.
 */
#include "report/regional.h"

#include <array>
#include <chrono>
#include <ctime>

#include "platform/clock.h"
#include "platform/settings_store.h"
#include "platform/text.h"

namespace report {

namespace {

constexpr const char* kInternational = "Control Panel\\International";

// The month names are indexed by month - 1, and kDays is indexed by Weekday() with Sunday first.
constexpr std::array<const char*, 12> kMonths = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                                 "julio", "agosto", "septiembre", "octubre",
                                                 "noviembre", "diciembre"};
constexpr std::array<const char*, 7> kDays = {"domingo", "lunes", "martes", "miércoles", "jueves",
                                              "viernes", "sábado"};

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March so that 29 February falls at their end. For 1970-01-01, y becomes
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  // The 400-year era is rounded toward minus infinity for negative years.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::string Two(int n) {
  std::string s = std::to_string(n);
  // One digit is padded to two: 7 gives "07", while 12 stays "12".
  return s.size() < 2 ? "0" + s : s;
}

// The first three letters of a name (all ASCII in the Spanish names above, or two bytes of é/á).
std::string Abbreviated(std::string_view name) {
  std::string out;
  std::size_t letters = 0;
  for (std::size_t i = 0; i < name.size() && letters < 3; ++letters) {
    // A byte from 0xC0 up opens a two-byte letter, so "miércoles" gives "mié" and "sábado" gives
    // "sáb".
    std::size_t len = (static_cast<unsigned char>(name[i]) >= 0xC0) ? 2 : 1;
    out.append(name.substr(i, len));
    i += len;
  }
  return out;
}

// Runs of one letter, quoted literals and everything else, as Windows reads a picture.
template <typename Token>
std::string Format(std::string_view picture, Token token) {
  std::string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    if (c == '\'') {
      // A quoted literal; two quotes in a row stand for one.
      ++i;
      // An unclosed quote runs to the end of the picture, so "'de x" writes "de x".
      while (i < picture.size()) {
        if (picture[i] == '\'') {
          if (i + 1 < picture.size() && picture[i + 1] == '\'') {
            out += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += picture[i++];
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    // The callback returns false for letters it does not know, and the run is then copied as it
    // stands, so the "/" in "dd/MM" is kept.
    if (!token(c, run, out)) out.append(picture.substr(i, run));
    i += run;
  }
  return out;
}

}  // namespace

int LocalTime::Weekday() const {
  const long long days = DaysFromCivil(year, month, day);
  // days % 7 lies between -6 and 6, and adding 11 keeps the sum positive before the second modulo;
  // day 0 gives 4, which is Thursday when Sunday is 0.
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

LocalTime LocalNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  const std::tm tm = platform::LocalCalendarTime(now);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  // A leap second, 60, is held at 59 so that the fields stay in range.
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  const long long local_seconds = DaysFromCivil(t.year, t.month, t.day) * 86400 + t.SecondsSinceMidnight();
  // The local wall time, read as if it were UTC, minus the real epoch seconds: 10:00 local at
  // 08:00 UTC gives 120.
  t.utc_offset_minutes = static_cast<int>((local_seconds - static_cast<long long>(now)) / 60);
  return t;
}

std::string FormatDatePicture(std::string_view picture, const LocalTime& t) {
  return Format(picture, [&](char c, std::size_t run, std::string& out) {
    switch (c) {
      // Three d's give the abbreviated Spanish name, four or more the whole name; 5 March 2025
      // with "dddd, d 'de' MMMM" gives "miércoles, 5 de marzo".
      case 'd':
        if (run == 1) out += std::to_string(t.day);
        else if (run == 2) out += Two(t.day);
        else if (run == 3) out += Abbreviated(kDays[t.Weekday()]);
        else out += kDays[t.Weekday()];
        return true;
      case 'M':
        if (run == 1) out += std::to_string(t.month);
        else if (run == 2) out += Two(t.month);
        else if (run == 3) out += Abbreviated(kMonths[t.month - 1]);
        else out += kMonths[t.month - 1];
        return true;
      case 'y':
        // A run of one or two takes the year modulo 100, and three or more the whole year: 2025
        // gives 25, 25 and 2025.
        if (run == 1) out += std::to_string(t.year % 100);
        else if (run == 2) out += Two(t.year % 100);
        else out += std::to_string(t.year);
        return true;
      default:
        return false;
    }
  });
}

std::string FormatTimePicture(std::string_view picture, const LocalTime& t, std::string_view am,
                              std::string_view pm) {
  return Format(picture, [&](char c, std::size_t run, std::string& out) {
    // This is the twelve-hour clock with 12 in place of 0: hour 0 gives 12, and hour 13 gives 1.
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    // A run of one writes the number plainly, and any longer run pads it to two digits.
    auto number = [&](int n) { out += run == 1 ? std::to_string(n) : Two(n); };
    switch (c) {
      case 'h': number(hour12); return true;
      case 'H': number(t.hour); return true;
      case 'm': number(t.minute); return true;
      case 's': number(t.second); return true;
      case 't': {
        const std::string_view marker = t.hour < 12 ? am : pm;
        // Hours below 12 take the am marker; a single t writes one character of it, and a longer
        // run writes it whole.
        out += run == 1 ? platform::LeftChars(marker, 1) : std::string(marker);
        return true;
      }
      default:
        return false;
    }
  });
}

std::string ShortDateText(const LocalTime& t) {
  std::string picture = platform::ReadUserValue(kInternational, "sShortDate");
  // This is also the form used when the read gives the empty text; 5 March 2025 then becomes
  // "05/03/2025".
  if (picture.empty()) picture = "dd/MM/yyyy";
  return FormatDatePicture(picture, t);
}

std::string TimeText(const LocalTime& t) {
  std::string picture = platform::ReadUserValue(kInternational, "sTimeFormat");
  if (picture.empty()) picture = "H:mm:ss";
  std::string am = platform::ReadUserValue(kInternational, "s1159");
  std::string pm = platform::ReadUserValue(kInternational, "s2359");
  // Each marker falls back on its own, so a machine with only s1159 keeps it and gets "PM" for the
  // afternoon.
  if (am.empty()) am = "AM";
  if (pm.empty()) pm = "PM";
  return FormatTimePicture(picture, t, am, pm);
}

}  // namespace report
