#include "world/tests/alert_recorder.h"

#include "engine/base/alert_box.h"

namespace {
std::vector<RecordedAlert> g_alerts;
std::int32_t g_answer = DIALOGUE_RESULT_OK;
}  // namespace

std::vector<RecordedAlert>& RecordedAlerts() { return g_alerts; }

void ResetAlerts(std::int32_t answer) {
  g_alerts.clear();
  g_answer = answer;
}

// Linked ahead of the core library, so the world tests never open a dialog.
std::int32_t ShowAlert(const char* text, std::int16_t captionKind, std::int16_t style) {
  g_alerts.push_back({text != nullptr ? text : "Bad String", captionKind, style});
  return g_answer;
}
