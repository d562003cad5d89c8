// The short date and time forms of the machine being updated.
#include "report/regional.h"

#include <gtest/gtest.h>

#include "kit/test_machine.h"

namespace {

// Registry key under the current user whose values sShortDate, sTimeFormat and s2359 the machine
// forms are read from.
constexpr const char* kInternational = "Control Panel\\International";

// Each picture goes through both formatters, so the letters of one kind pass through untouched in
// the other: "H:mm:ss" stays literal as a date yet gives "9:05:07" as a time. Text between
// apostrophes is copied without them, and a doubled apostrophe inside quotes yields one, as in
// "'It''s' H".
TEST(Pictures, FollowWindowsFormatLetters) {
  struct Case {
    const char* picture;
    report::LocalTime t;
    const char* date;  // the picture read as a date
    const char* time;  // the picture read as a time, with "AM" and "p. m."
  };
  // The morning has one-digit day, month, hour, minute and second to show padding. The evening is
  // past noon and in 2009, so "yy" gives "09" and "y" gives "9".
  const report::LocalTime morning{2025, 3, 5, 9, 5, 7};
  const report::LocalTime evening{2009, 12, 31, 23, 45, 0};
  const Case cases[] = {
      {"dd/MM/yyyy", morning, "05/03/2025", "dd/MM/yyyy"},
      {"d/M/yy", evening, "31/12/09", "d/M/yy"},
      {"d/M/y", evening, "31/12/9", "d/M/y"},
      {"dddd, d 'de' MMMM 'de' yyyy", morning, "miércoles, 5 de marzo de 2025", "dddd, d de MMMM de yyyy"},
      {"ddd dd-MMM", evening, "jue 31-dic", "ddd dd-MMM"},
      {"H:mm:ss", morning, "H:mm:ss", "9:05:07"},
      {"HH:mm:ss", morning, "HH:mm:ss", "09:05:07"},
      {"h:mm tt", evening, "h:mm tt", "11:45 p. m."},
      {"hh:mm:ss t", morning, "hh:mm:ss t", "09:05:07 A"},
      {"h 'h' m 'min' s", evening, "h h m min s", "11 h 45 min 0"},
      {"'It''s' H", morning, "It's H", "It's 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::FormatDatePicture(c.picture, c.t), c.date) << c.picture;
    // "AM" and "p. m." stand in the AM and PM places; a single "t" keeps only the first character,
    // so 09:05 gives "A".
    EXPECT_EQ(report::FormatTimePicture(c.picture, c.t, "AM", "p. m."), c.time) << c.picture;
  }
}

// The twelve-hour clock never shows 0: hour 0 gives "12 AM" and hour 12 gives "12 PM".
TEST(Pictures, MidnightAndNoonOnTheTwelveHourClock) {
  report::LocalTime t{2025, 1, 1, 0, 0, 0};
  EXPECT_EQ(report::FormatTimePicture("h tt", t, "AM", "PM"), "12 AM");
  t.hour = 12;
  EXPECT_EQ(report::FormatTimePicture("h tt", t, "AM", "PM"), "12 PM");
}

TEST(MachineForms, ComeFromTheUsersRegionalSettings) {
  struct Case {
    std::vector<testkit::RegValue> values;
    const char* date;
    const char* time;
  };
  // 21:05:07 falls after noon, so "h" gives 9 and the PM designator is used.
  const report::LocalTime t{2025, 3, 5, 21, 5, 7};
  // With no values set, the forms fall back to "05/03/2025" and "21:05:07". The last case sets a
  // twelve-hour picture but no s2359, so "PM" is used.
  const Case cases[] = {
      {{}, "05/03/2025", "21:05:07"},
      {{{kInternational, "sShortDate", "d/M/yyyy"}, {kInternational, "sTimeFormat", "HH:mm"}}, "5/3/2025", "21:05"},
      {{{kInternational, "sShortDate", "yyyy-MM-dd"},
        {kInternational, "sTimeFormat", "h:mm:ss tt"},
        {kInternational, "s2359", "p. m."}},
       "2025-03-05", "9:05:07 p. m."},
      {{{kInternational, "sTimeFormat", "h:mm tt"}}, "05/03/2025", "9:05 PM"},
  };
  for (const auto& c : cases) {
    // A fresh machine for each case, so values set for one case never reach the next.
    testkit::TestMachine machine;
    testkit::WithoutRegionalForms(machine);
    for (const auto& v : c.values) machine.SetUserValue(v.key_path, v.name, v.value);
    EXPECT_EQ(report::ShortDateText(t), c.date);
    EXPECT_EQ(report::TimeText(t), c.time);
  }
}

}  // namespace
