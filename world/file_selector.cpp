/*
 * Runs the platform's file dialog for a Windows-style pattern and hands back a Windows-style path.
 * RunFileSelector cuts the pattern into filter and start folder, maps that folder to Linux, runs
 * the chooser and maps the choice back into g_result, which the next run overwrites. g_running
 * keeps a second selector from starting meanwhile. SelectFileForLibrary copies the result into a
 * buffer of its own.
 */
#include "world/file_selector.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/open_dialogue_name.h"
#include "engine/base/shell_services.h"
#include "platform/file_chooser.h"
#include "platform/path_map.h"
#include "world/part_format.h"
#include "world/world_load.h"

namespace {

char g_result[PATH_BUFFER_SIZE];
bool g_running = false;

}  // namespace

char* SelectFile(const char* pattern, const char* name, const char* title, std::uint32_t flags) {
  return RunFileSelector(pattern, name, title);
}

char* SelectFileForLibrary(const char* pattern, const char* name, const char* title, std::uint32_t flags) {
  static char kept[LIBRARY_SELECTED_FILE_SIZE];
  char* path = SelectFile(pattern, name, title, flags);
  if (path == nullptr) return nullptr;
  // Equal is refused too: 256 bytes hold 255 characters and the NUL.
  if (std::strlen(path) >= sizeof kept) {
    ShowPartErrorAlert(path, PART_ERROR_READ_WRITE);
    return nullptr;
  }
  std::memcpy(kept, path, std::strlen(path) + 1);
  return kept;
}

// The search minds case: "SAVE" gives the open dialog.
bool IsSaveSelectorTitle(const char* title) { return title != nullptr && std::strstr(title, "Save") != nullptr; }

bool SelectorFolderForm(const std::string& folder, char* out, std::size_t size) {
  std::string back;
  // The order matters: MapPath reads the `out` that UnmapPath has just filled.
  return !folder.empty() && UnmapPath(folder.c_str(), out, size) && MapPath(out, &back) == 0 && back == folder;
}

char* RunFileSelector(const char* pattern, const char* name, const char* title, const char* shortcut,
                      const char* otherShortcut, std::string* picked, const char* askedBy) {
  if (g_running) return nullptr;
  g_running = true;
  ViewBusy = 1;

  // The caller's pattern is never written to (it may be a constant); the
  // folder is cut from a copy.
  std::string text = pattern != nullptr ? pattern : "";
  const std::size_t dot = text.rfind('.');
  const std::string extension = dot == std::string::npos ? "YIS" : text.substr(dot + 1);
  // The search goes back from the dot, so a star in the extension is passed over: "*.*" finds
  // position 0 and keeps the whole "*.*".
  const std::size_t star =
      text.rfind('*', dot == std::string::npos ? std::string::npos : dot);
  std::string filterName = "All Files";
  std::string filterPattern = "*.*";
  std::string folder;
  if (star != std::string::npos) {
    char description[300];
    std::snprintf(description, sizeof description, "%s Files", extension.c_str());
    filterName = description;
    filterPattern = text.substr(star);
    if (star > 0 && (text[star - 1] == '\\' || text[star - 1] == '/')) folder = text.substr(0, star - 1);
  }
  std::string linuxFolder;
  if (!folder.empty() && MapPath(folder.c_str(), &linuxFolder) != 0) linuxFolder.clear();

  std::snprintf(g_result, sizeof g_result, "%s", name != nullptr ? name : "");
  const std::string titleText = title != nullptr ? title : "";
  // The request holds bare pointers, so the strings above must live until RunFileChooser returns.
  // g_result carries the suggested name in, while the choice comes out in the separate `chosen`.
  FileChooserRequest request{titleText.c_str(),
                             IsSaveSelectorTitle(titleText.c_str()),
                             filterName.c_str(),
                             filterPattern.c_str(),
                             linuxFolder.empty() ? nullptr : linuxFolder.c_str(),
                             g_result[0] != 0 ? g_result : nullptr,
                             shortcut,
                             otherShortcut,
                             askedBy};
  char chosen[PATH_BUFFER_SIZE];
  char* result = nullptr;
  // A choice that has no Windows-style form ends like a cancel: null is returned and `picked`
  // stays untouched.
  if (RunFileChooser(request, chosen, sizeof chosen) &&
      UnmapPath(chosen, g_result, sizeof g_result)) {
    result = g_result;
    if (picked != nullptr) *picked = chosen;
  }
  // Success and cancel both pass here; a return added earlier would leave g_running set and refuse
  // every later selector.
  SetOpenDialogueName("UNKNOWN");
  g_running = false;
  ViewBusy = 0;
  return result;
}

std::string ShownWorldName(const std::string& world) {
  std::string file = world;
  if (const int member = FindMemberSeparator(file.c_str()); member >= 0) file.resize(static_cast<std::size_t>(member));
  const std::string bare = BareFileName(file.c_str());
  // Counted in characters, not bytes, so that a cut never splits one.
  auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; };
  const auto characters = static_cast<std::size_t>(std::count_if(bare.begin(), bare.end(), starts));
  std::string shown;
  std::size_t seen = 0;
  for (char c : bare) {
    // A name of 40 characters is shown whole; one of 41 shows its first 39 and the ellipsis, again
    // 40.
    if (starts(c) && characters > WORLD_NAME_SHOWN && ++seen == WORLD_NAME_SHOWN) return shown + "\xE2\x80\xA6";
    const auto byte = static_cast<unsigned char>(c);
    shown.push_back(byte < 0x20 || byte == 0x7F ? '?' : c);
  }
  return shown;
}

std::string AskingWorldName() { return ShownWorldName(CurrentWorldPath); }
