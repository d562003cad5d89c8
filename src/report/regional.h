// The current local time and the short date and time forms of the machine being updated.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace report {

// A moment in the machine's local time.
struct LocalTime {
  int year = 2000;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_minutes = 0;  // local time minus UTC

  int SecondsSinceMidnight() const { return hour * 3600 + minute * 60 + second; }
  int Weekday() const;  // 0 = Sunday
};

// Where the report takes the current time from; tests fix it.
using NowFunction = std::function<LocalTime()>;
LocalTime LocalNow();

// Formats a Windows date picture (d, dd, ddd, dddd, M, MM, MMM, MMMM, y, yy, yyyy, 'literal')
// or time picture (h, hh, H, HH, m, mm, s, ss, t, tt, 'literal'); other characters are copied.
std::string FormatDatePicture(std::string_view picture, const LocalTime& t);
std::string FormatTimePicture(std::string_view picture, const LocalTime& t, std::string_view am,
                              std::string_view pm);

// The machine's short date and time forms ("Control Panel\International": sShortDate,
// sTimeFormat, s1159, s2359), or dd/MM/yyyy and H:mm:ss when the machine has none.
std::string ShortDateText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

}  // namespace report
