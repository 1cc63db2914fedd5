#include "engine/host/library_loader.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/driver_classes.h"
#include "engine/base/exit_text.h"
#include "engine/host/viewer_runtime_table.h"
#include "engine/host/viewer_service_record.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/dialog_message_box.h"
#include "platform/library.h"
#include "platform/path_map.h"
#include "platform/temp_file.h"

LibrarySlot LibrarySlots[LIBRARY_SLOT_COUNT];
std::int16_t LoadingSlotIndex = 0;
std::int16_t FileReaderLibraryIndex = -1;

namespace {
constexpr int kReasonField = 30;

// Used when the system message part lacks the message.
constexpr char kDefaultLoadFailed[] = "Unable to load the library %s";
constexpr char kDefaultLoadFailedShown[] = "Unable to load the library %s\n%s";

constexpr char kEntryPointError[] = "DLL Entry Point Error";
constexpr char kEntryPointCallError[] = "DLL Entry Point Call Error";

std::vector<std::string> g_trusted_folders;
bool g_world_libraries_allowed = false;
bool g_plugin_mode = false;
ContainerMemberExtractor g_extractor = nullptr;
LibraryLoaderMessage g_last_message{};
char g_exit_text[sizeof g_last_message.text];

// A numbered message with its arguments; the loader's own wording when the
// message part has no text for that number.
void FormatLoaderMessage(char* out, std::size_t size, MessageNumber number, const char* fallback,
                         std::initializer_list<MessageArgument> args) {
  if (*SystemMessage(number) != '\0') {
    FormatSystemMessage(out, size, number, args);
  } else {
    FormatMessageText(out, size, fallback, std::span<const MessageArgument>(args.begin(), args.size()));
  }
}

void Remember(const char* caption, const char* text) {
  std::snprintf(g_last_message.caption, sizeof g_last_message.caption, "%s", caption);
  std::snprintf(g_last_message.text, sizeof g_last_message.text, "%s", text);
}

// A load error: shown with the report flag, else the exit text.
void ReportLoadError(const char* text, std::uint8_t report) {
  Remember("", text);
  if (report != 0) {
    ShowAlert(text, 3, 1);
  } else {
    std::snprintf(g_exit_text, sizeof g_exit_text, "%s", text);
    ExitMessagePointer = g_exit_text;
  }
}

void ReportFileNotLoaded(const char* file_name, std::uint8_t report) {
  char text[sizeof g_last_message.text];
  if (report != 0) {
    char reason[129] = "";
    GetListField(kReasonField, reason, sizeof reason, SystemMessage(MESSAGE_PART_ERROR_LIST));
    FormatLoaderMessage(text, sizeof text, MESSAGE_FILE_ERROR_FORMAT, kDefaultLoadFailedShown,
                        {TextArgument(file_name), TextArgument(reason)});
  } else {
    FormatLoaderMessage(text, sizeof text, MESSAGE_LIBRARY_LOAD_FAILED, kDefaultLoadFailed,
                        {TextArgument(file_name)});
  }
  ReportLoadError(text, report);
}

void ShowEntryPointBox(const char* caption) {
  Remember(caption, LIBRARY_ENTRY_POINT_NAME);
  ShowMessageBox(LIBRARY_ENTRY_POINT_NAME, caption, MESSAGE_BOX_ICON_EXCLAMATION);
}

const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  }
  return name;
}

// A path inside a world container names the container, then the member.
bool IsContainerMember(const char* path) { return FindMemberSeparator(path) >= 0; }

bool IsTrustedFolder(const char* folder) {
  if (IsSameFolder(folder, SystemFolderPath()) || IsSameFolder(folder, ProgramFolderPath())) return true;
  for (const std::string& trusted : g_trusted_folders) {
    if (IsSameFolder(folder, trusted.c_str())) return true;
  }
  return false;
}

// Code that came with a world may run only when the user allowed it, and never
// inside a web page.
bool RefuseWorldLibrary(const char* file_name, bool in_container, std::uint8_t report) {
  if (g_world_libraries_allowed && !g_plugin_mode) return false;
  char text[sizeof g_last_message.text];
  const char* where = in_container ? "is stored in a world"
                                   : "lies outside the program folder and the trusted library folders";
  const char* why = g_plugin_mode ? "libraries that come with a world are never loaded in a web page"
                                  : "the preferences do not allow libraries that come with a world";
  std::snprintf(text, sizeof text, "The library %s %s and was not loaded: %s.", file_name, where, why);
  ReportLoadError(text, report);
  return true;
}

void RemoveTemporaryCopy(LibrarySlot& slot) {
  if (slot.temporary_file[0] != '\0') RemoveFile(slot.temporary_file);
  slot.temporary_file[0] = '\0';
}

void FreeSlot(LibrarySlot& slot) {
  if (slot.module != nullptr && slot.module != LIBRARY_MODULE_NO_FILE) CloseLibraryFile(slot.module);
  slot.module = nullptr;
  slot.entry = nullptr;
  // The status record lay in the library's own data.
  slot.status = nullptr;
  slot.application = {};
  RemoveTemporaryCopy(slot);
}

// Extracts a container member into a new file of the private temporary
// folder; the slot records it so that it goes when the library does.
bool ExtractToPrivateFile(const char* path, LibrarySlot& slot) {
  if (g_extractor == nullptr) return false;
  FileHandle file = CreateTemporaryFile("LIB", slot.temporary_file, sizeof slot.temporary_file);
  if (file == NO_FILE) {
    slot.temporary_file[0] = '\0';
    return false;
  }
  CloseFile(file);
  if (!g_extractor(path, slot.temporary_file)) {
    RemoveTemporaryCopy(slot);
    return false;
  }
  return true;
}

}  // namespace

namespace {

// A library's initialisation may load another library (the file reader,
// through its service slot): the inner load must not change which slot the
// outer one fills and reports, nor what service slot 409 shows the outer
// library once the inner load is done.
int g_load_depth = 0;

struct LoadingSlotScope {
  std::int16_t outer = LoadingSlotIndex;
  bool nested = g_load_depth++ > 0;
  ~LoadingSlotScope() {
    --g_load_depth;
    if (nested) LoadingSlotIndex = outer;
  }
};

}  // namespace

namespace {

// A library a world names is taken by its bare name, found in the program
// folder or a folder the preferences trust: the folder of a path the world
// gives is not followed, so nothing the world put elsewhere runs as the user.
bool ResolveWorldLibraryFile(const char* path, char* file, std::size_t size, char* folder, std::size_t folderSize,
                             std::uint8_t report) {
  const char* name = FileNameOf(path);
  if (ResolveLibraryFile(name, file, size, folder, folderSize)) return true;
  for (const std::string& trusted : g_trusted_folders) {
    if (ResolveLibraryFile((trusted + "/" + name).c_str(), file, size, folder, folderSize)) return true;
  }
  ReportFileNotLoaded(name, report);
  return false;
}

std::uint16_t LoadModule(const char* path, std::uint8_t report, std::uint16_t kind, bool worldNamed) {
  if (path == nullptr) path = "";
  const char* file_name = FileNameOf(path);
  LoadingSlotScope scope;

  std::int16_t index = 0;
  while (index < LIBRARY_SLOT_COUNT && LibrarySlots[index].module != nullptr) ++index;
  if (index >= LIBRARY_SLOT_COUNT) return LIBRARY_LOAD_NO_SLOT;
  LoadingSlotIndex = index;
  LibrarySlot& slot = LibrarySlots[index];
  slot.temporary_file[0] = '\0';

  // The slot keeps the path as given; one that does not fit could never be
  // found again, so it is not loaded at all.
  if (std::strlen(path) >= LIBRARY_PATH_SIZE || *file_name == '\0') {
    ReportFileNotLoaded(file_name, report);
    return LIBRARY_LOAD_FAILED;
  }

  bool has_file = kind == LIBRARY_KIND_FILE || kind == LIBRARY_KIND_EXTENSION;
  if (has_file) {
    char file[4096];
    if (IsContainerMember(path)) {
      if (RefuseWorldLibrary(file_name, true, report)) return LIBRARY_LOAD_FAILED;
      if (!ExtractToPrivateFile(path, slot)) return LIBRARY_LOAD_NO_SLOT;
      std::snprintf(file, sizeof file, "%s", slot.temporary_file);
    } else {
      char folder[4096];
      if (worldNamed) {
        if (!ResolveWorldLibraryFile(path, file, sizeof file, folder, sizeof folder, report))
          return LIBRARY_LOAD_FAILED;
      } else if (!ResolveLibraryFile(path, file, sizeof file, folder, sizeof folder)) {
        ReportFileNotLoaded(file_name, report);
        return LIBRARY_LOAD_FAILED;
      }
      if (!IsTrustedFolder(folder) && RefuseWorldLibrary(file_name, false, report))
        return LIBRARY_LOAD_FAILED;
    }
    slot.module = OpenLibraryFile(file);
    if (slot.module == nullptr) {
      ReportFileNotLoaded(file_name, report);
      FreeSlot(slot);
      return LIBRARY_LOAD_FAILED;
    }
    slot.entry = reinterpret_cast<LibraryEntryPoint>(
        FindLibraryExport(slot.module, LIBRARY_ENTRY_POINT_NAME));
    if (slot.entry == nullptr) {
      ShowEntryPointBox(kEntryPointError);
      FreeSlot(slot);
      return LIBRARY_LOAD_FAILED;
    }
  } else {
    slot.module = LIBRARY_MODULE_NO_FILE;
    slot.entry = nullptr;
  }

  ViewerServiceRecord.slot[ServiceSlot::LibraryIndexPointer] = &LoadingSlotIndex;
  slot.application = {};

  if (slot.entry != nullptr) {
    slot.status = slot.entry(&ViewerRuntimeLibraryTable, &ViewerServiceRecord, 0, report);
    // A library that answers with no status at all has not accepted the load.
    if (slot.status == nullptr || slot.status->status != 0) {
      ShowEntryPointBox(kEntryPointCallError);
      FreeSlot(slot);
      return LIBRARY_LOAD_REFUSED;
    }
  }

  slot.kind_and_flags = kind;
  std::snprintf(slot.name, sizeof slot.name, "%s", path);
  return static_cast<std::uint16_t>(index);
}

}  // namespace

std::uint16_t LoadLibraryModule(const char* path, std::uint8_t report, std::uint16_t kind) {
  return LoadModule(path, report, kind, false);
}

std::int16_t UnloadLibraryModule(std::int16_t index) {
  if (index < 0 || index >= LIBRARY_SLOT_COUNT) return -1;
  LibrarySlot& slot = LibrarySlots[index];
  if (slot.module == nullptr) return -1;
  std::int16_t status = 0;
  if (slot.module != LIBRARY_MODULE_NO_FILE && slot.entry != nullptr) {
    slot.status = slot.entry(nullptr, nullptr, 1, 0);
    status = slot.status != nullptr ? slot.status->status : -1;
  }
  FreeSlot(slot);
  // The slot may be taken by another library later; the file reader is then
  // no longer there to be asked.
  if (index == FileReaderLibraryIndex) FileReaderLibraryIndex = -1;
  return status;
}

std::int16_t LoadConfiguredLibrary(const char* name) {
  std::uint16_t index = LoadLibraryModule(name, 0, LIBRARY_KIND_FILE);
  if (index >= LIBRARY_SLOT_COUNT) return -1;
  LibrarySlots[index].kind_and_flags |= LIBRARY_FLAG_CONFIGURED;
  // A device library's tables replace any entry that the previous world's
  // class-7 library left.
  DriverClasses.table[7][0] = nullptr;
  return 0;
}

std::int16_t LoadConfiguredLibraries(const ConfiguredLibrary* preferences, int preference_count,
                                     const ConfiguredLibrary* configuration,
                                     int configuration_count, std::uint8_t report) {
  struct Pass {
    const ConfiguredLibrary* records;
    int count;
    std::uint16_t flag;
    bool preferences;
  };
  const Pass passes[] = {{preferences, preference_count, LIBRARY_FLAG_RESIDENT, true},
                         {configuration, configuration_count, 0, false}};
  for (const Pass& pass : passes) {
    for (int i = 0; i < pass.count && pass.records != nullptr; ++i) {
      const ConfiguredLibrary& record = pass.records[i];
      std::uint16_t kind;
      switch (record.configuration_kind) {
        case 23: kind = LIBRARY_KIND_FILE; break;
        case 34: kind = LIBRARY_KIND_NO_FILE; break;
        case 35: kind = LIBRARY_KIND_EXTENSION; break;
        default: continue;
      }
      const char* path = record.path != nullptr ? record.path : "";
      if (pass.preferences) {
        bool loaded = false;
        for (const LibrarySlot& slot : LibrarySlots) {
          if (slot.module != nullptr && std::strcmp(slot.name, path) == 0) loaded = true;
        }
        // The preferences' libraries are loaded once and stay loaded.
        if (loaded) break;
      }
      // A world's container member is its own library; anything else it
      // names is taken by its bare name.
      const bool worldNamed = !pass.preferences && !IsContainerMember(path);
      std::uint16_t index = LoadModule(path, report, kind, worldNamed);
      if (index >= LIBRARY_SLOT_COUNT) return -1;
      LibrarySlots[index].kind_and_flags |= pass.flag;
    }
  }
  return 0;
}

std::int16_t UnloadConfiguredLibraries() {
  // The tables lie in the libraries' data: they go before the libraries do.
  ClearDriverClassTable();
  for (int i = LIBRARY_SLOT_COUNT - 1; i >= 0; --i) {
    const LibrarySlot& slot = LibrarySlots[i];
    if (slot.module != nullptr && (slot.kind_and_flags & LIBRARY_FLAG_CONFIGURED) != 0)
      UnloadLibraryModule(static_cast<std::int16_t>(i));
  }
  return 0;
}

void UnloadAllLibraries() {
  for (int i = LIBRARY_SLOT_COUNT - 1; i >= 0; --i) {
    const LibrarySlot& slot = LibrarySlots[i];
    if (slot.module != nullptr && (slot.kind_and_flags & LIBRARY_FLAG_CONFIGURED) == 0)
      UnloadLibraryModule(static_cast<std::int16_t>(i));
  }
}

namespace {

bool FileReaderServicesFilled() {
  for (int n : {ServiceSlot::FileReaderService0, ServiceSlot::FileReaderClose,
                ServiceSlot::FileReaderOpen, ServiceSlot::FileReaderFetch}) {
    if (ViewerServiceRecord.slot[n] == nullptr) return false;
  }
  return true;
}

}  // namespace

std::int16_t EnsureFileReaderLibrary() {
  if (FileReaderServicesFilled()) return 0;
  if (FileReaderLibraryIndex >= 0 && FileReaderLibraryIndex < LIBRARY_SLOT_COUNT) {
    const LibrarySlot& slot = LibrarySlots[FileReaderLibraryIndex];
    if (slot.module != nullptr && slot.application.handler != 0) {
      auto handler = reinterpret_cast<ApplicationHandler>(PointerFrom32(slot.application.handler));
      handler(FILE_READER_REFRESH_COMMAND, 0);
      return 0;
    }
  }
  // The name is the installation's (a world's own message part never sets
  // it), and only ever a file of the program folder.
  const char* name = SystemMessage(MESSAGE_FILE_READER_NAME);
  if (*name == '\0') return -1;
  if (HasFolderPart(name) || std::strchr(name, ':') != nullptr) {
    char text[sizeof g_last_message.text];
    std::snprintf(text, sizeof text,
                  "The file-reader library name %s names a folder and was not loaded.", name);
    ReportLoadError(text, 1);
    return -1;
  }
  std::uint16_t index = LoadLibraryModule(name, 1, LIBRARY_KIND_FILE);
  if (index >= LIBRARY_SLOT_COUNT) return -1;
  FileReaderLibraryIndex = static_cast<std::int16_t>(index);
  if (FileReaderServicesFilled()) {
    LibrarySlots[index].kind_and_flags = LIBRARY_FLAG_RESIDENT;
    return 0;
  }
  UnloadLibraryModule(FileReaderLibraryIndex);
  FileReaderLibraryIndex = -1;
  return -1;
}

std::int16_t RegisterApplication(std::int16_t index, const ApplicationRecord* record) {
  if (index < 0 || index >= LIBRARY_SLOT_COUNT || record == nullptr) return -1;
  LibrarySlot& slot = LibrarySlots[index];
  if (slot.module == nullptr) return -1;
  slot.application = *record;
  return 0;
}

const ApplicationRecord* FindApplication(const char* name) {
  if (name == nullptr) return nullptr;
  for (const LibrarySlot& slot : LibrarySlots) {
    if (slot.module == nullptr || slot.application.name == 0) continue;
    const char* registered = static_cast<const char*>(PointerFrom32(slot.application.name));
    if (std::strcmp(registered, name) == 0) return &slot.application;
  }
  return nullptr;
}

void SetTrustedLibraryFolders(const char* folders) {
  g_trusted_folders.clear();
  if (folders == nullptr) return;
  std::string list(folders);
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    if (end > start) g_trusted_folders.push_back(list.substr(start, end - start));
    start = end + 1;
  }
}

void SetWorldLibrariesAllowed(bool allowed) { g_world_libraries_allowed = allowed; }
void SetLibraryPluginMode(bool plugin_mode) { g_plugin_mode = plugin_mode; }
void SetContainerMemberExtractor(ContainerMemberExtractor extractor) { g_extractor = extractor; }
const LibraryLoaderMessage& LastLibraryLoaderMessage() { return g_last_message; }
