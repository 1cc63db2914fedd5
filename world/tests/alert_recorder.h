// Stands in for the alert box in the world tests: every alert is recorded and
// answered with a chosen result, so tests can see what the user would see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RecordedAlert {
  std::string text;
  std::int16_t captionKind;
  std::int16_t style;
};

// Alerts shown since the last ResetAlerts, oldest first.
std::vector<RecordedAlert>& RecordedAlerts();
// Clears the record and makes every alert answer `answer`.
void ResetAlerts(std::int32_t answer);
