#include "shell/preferences.h"

#include "platform/profile.h"

namespace {

constexpr char kFile[] = "Orvane.INI";
constexpr char kSection[] = "preferences";
char g_value[64];

}  // namespace

const char* ReadPreference(const char* key, const char* fallback) {
  GetProfileString(kSection, key, fallback, g_value, sizeof g_value, kFile);
  return g_value;
}

bool WritePreference(const char* key, const char* value) {
  return WriteProfileString(kSection, key, value, kFile);
}
