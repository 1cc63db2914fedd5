/*
 * Reads and writes text settings in one section of the INI file, and passes the library loader its
 * trusted folders, its world-library switch and the plug-in mode.
 */
#include "shell/preferences.h"

#include "engine/host/library_loader.h"
#include "platform/profile.h"
#include "platform/text_case.h"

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

void ApplyLibraryTrustPreferences(bool pluginMode) {
  char folders[1024];
  GetProfileString(kSection, "libraryfolders", "", folders, sizeof folders, kFile);
  SetTrustedLibraryFolders(folders);
  char allowed[8];
  GetProfileString(kSection, "worldlibraries", "no", allowed, sizeof allowed, kFile);
  // Only "yes", in either case, or "1" allows them; a missing key reads as "no".
  SetWorldLibrariesAllowed(EqualIgnoringCase(allowed, "yes") || EqualIgnoringCase(allowed, "1"));
  SetLibraryPluginMode(pluginMode);
}
