#include "world/file_selector.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/open_dialogue_name.h"
#include "engine/base/shell_services.h"
#include "platform/file_chooser.h"
#include "platform/path_map.h"
#include "world/part_format.h"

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
  if (std::strlen(path) >= sizeof kept) {
    ShowPartErrorAlert(path, PART_ERROR_READ_WRITE);
    return nullptr;
  }
  std::memcpy(kept, path, std::strlen(path) + 1);
  return kept;
}

bool IsSaveSelectorTitle(const char* title) { return title != nullptr && std::strstr(title, "Save") != nullptr; }

bool SelectorFolderForm(const std::string& folder, char* out, std::size_t size) {
  std::string back;
  return !folder.empty() && UnmapPath(folder.c_str(), out, size) && MapPath(out, &back) == 0 && back == folder;
}

char* RunFileSelector(const char* pattern, const char* name, const char* title, const char* shortcut,
                      const char* otherShortcut, std::string* picked) {
  if (g_running) return nullptr;
  g_running = true;
  ViewBusy = 1;

  // The caller's pattern is never written to (it may be a constant); the
  // folder is cut from a copy.
  std::string text = pattern != nullptr ? pattern : "";
  const std::size_t dot = text.rfind('.');
  const std::string extension = dot == std::string::npos ? "YIS" : text.substr(dot + 1);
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
  FileChooserRequest request{titleText.c_str(),
                             IsSaveSelectorTitle(titleText.c_str()),
                             filterName.c_str(),
                             filterPattern.c_str(),
                             linuxFolder.empty() ? nullptr : linuxFolder.c_str(),
                             g_result[0] != 0 ? g_result : nullptr,
                             shortcut,
                             otherShortcut};
  char chosen[PATH_BUFFER_SIZE];
  char* result = nullptr;
  if (RunFileChooser(request, chosen, sizeof chosen) &&
      UnmapPath(chosen, g_result, sizeof g_result)) {
    result = g_result;
    if (picked != nullptr) *picked = chosen;
  }
  SetOpenDialogueName("UNKNOWN");
  g_running = false;
  ViewBusy = 0;
  return result;
}
