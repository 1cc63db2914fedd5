#include "engine/alert_box.h"

#include <cstdio>

// Until the dialog layer exists an alert is written to standard error and
// answered with its first button.
std::int32_t ShowAlert(const char* text, std::int16_t captionKind, std::int16_t style) {
  std::fprintf(stderr, "Orvane alert: %s\n", text != nullptr ? text : "Bad String");
  return DIALOGUE_RESULT_OK;
}
