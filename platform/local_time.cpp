/*
 * Reads the clock once and splits that moment by the local time zone, so all six fields agree.
 */
#include "platform/local_time.h"

#include <ctime>

LocalTime CurrentLocalTime() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return LocalTime{parts.tm_year, parts.tm_mon, parts.tm_mday,
                   parts.tm_hour, parts.tm_min, parts.tm_sec};
}
