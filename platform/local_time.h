// The calendar time of the computer, with its time zone and daylight saving.
#pragma once

struct LocalTime {
  int year;    // years since 1900
  int month;   // 0..11
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59 (60 on a leap second)
};

LocalTime CurrentLocalTime();
