#include "engine/program_folder.h"

#include <cstring>

#include "engine/config_records.h"
#include "engine/configured_parts.h"
#include "include/part_header.h"
#include "platform/file_io.h"
#include "platform/library.h"
#include "platform/path_map.h"
#include "world/memory_blocks.h"
#include "world/part_format.h"

namespace {

// A preferences part is a few kilobytes; a file far larger under its name is
// not read whole only to be refused.
constexpr std::int32_t kLargestPreferences = 16 * 1024 * 1024;

// The records whose files start-up needs: the system's own parts and the
// libraries loaded from the preferences.
bool NamesANeededFile(std::uint16_t kind) {
  switch (kind) {
    case CONFIG_SYSTEM_MESSAGES:
    case CONFIG_SYSTEM_RESOURCES:
    case CONFIG_FONT:
    case CONFIG_SYSTEM_SPRITES:
    case CONFIG_DEVICE_LIBRARY:
    case CONFIG_FURTHER_DEVICE_LIBRARY:
    case CONFIG_APPLICATION_LIBRARY:
    case CONFIG_LIBRARY_KIND_8:
      return true;
    default:
      return false;
  }
}

bool IsRegularFile(const std::string& path) {
  FileStatus status{};
  return StatFile(path.c_str(), &status) == 0 && (status.attributes & FILE_ATTRIBUTE_FOLDER_BIT) == 0;
}

struct FolderCheck {
  bool hasPreferences = false;  // a file of the preferences' name is there
  std::string why;              // empty: the folder holds the system's files
};

FolderCheck CheckFolder(const std::string& folder, const char* preferencesFile) {
  FolderCheck check;
  const std::string file = folder + "/" + preferencesFile;
  const std::int32_t size = GetFileSize(file.c_str());
  if (size < 0) {
    check.why = "is not there";
    return check;
  }
  check.hasPreferences = true;
  if (size > kLargestPreferences) {
    check.why = "is too large to be a preferences part";
    return check;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (ReadWholeFile(file.c_str(), bytes.data(), size) != size) {
    check.why = "could not be read";
    return check;
  }
  check.why = WhyPreferencesFallShort(bytes.data(), bytes.size(), [&folder](const char* name) {
    return IsRegularFile(HasFolderPart(name) ? std::string(name) : folder + "/" + name);
  });
  return check;
}

std::string FileSentence(const std::string& folder, const char* preferencesFile, const std::string& why) {
  return folder + "/" + preferencesFile + " " + why + ".";
}

}  // namespace

std::string WhyPreferencesFallShort(const std::uint8_t* part, std::size_t size,
                                    const std::function<bool(const char* name)>& present) {
  if (part == nullptr || size < PART_HEADER_SIZE ||
      std::memcmp(part, PartSignature, PART_SIGNATURE_SIZE) != 0 || !TagMatches(part + PART_HEADER_TAG, "CNFG")) {
    return "is not a preferences part";
  }
  ConfigurationRecordWalk walk(part + PART_HEADER_SIZE, size - PART_HEADER_SIZE);
  ConfigRecord record;
  bool namesMessages = false;
  while (walk.Next(&record)) {
    if (!NamesANeededFile(record.kind)) continue;
    char name[80];
    if (!RecordPartName(record, name)) return "names a file without spelling out its name";
    if (record.kind == CONFIG_SYSTEM_MESSAGES) namesMessages = true;
    if (!present(name)) return std::string("names ") + name + ", which is not there";
  }
  if (!namesMessages) return "names no system message part";
  return {};
}

ProgramFolderChoice ChooseProgramFolder(const std::string& own, const std::string& pathSetting,
                                        const std::string& iniFile, const char* preferencesFile) {
  ProgramFolderChoice choice;
  const FolderCheck ownCheck = CheckFolder(own, preferencesFile);
  // The folder "path" names, in Linux form; a setting that names no folder
  // that can be reached, or the program's own folder, is no second choice.
  std::string named;
  if (!pathSetting.empty() && MapPath(pathSetting.c_str(), &named) != 0) named.clear();
  while (named.size() > 1 && named.back() == '/') named.pop_back();
  const bool second = !pathSetting.empty() && !(!named.empty() && IsSameFolder(own.c_str(), named.c_str()));
  FolderCheck namedCheck;
  if (second) {
    namedCheck = named.empty() ? FolderCheck{false, "cannot be reached"} : CheckFolder(named, preferencesFile);
    if (!ownCheck.why.empty() && namedCheck.why.empty()) {
      choice.folder = named;
      return choice;
    }
    if (!namedCheck.why.empty()) {
      choice.notes.push_back("The setting \"path\" in " + iniFile + " names " + pathSetting +
                             ", which does not hold the system's files: " +
                             FileSentence(named.empty() ? pathSetting : named, preferencesFile, namedCheck.why));
    }
  }
  if (ownCheck.why.empty()) {
    if (second && !namedCheck.why.empty()) {
      choice.notes.push_back("The viewer takes the system's files from its own folder " + own + ".");
    }
    choice.folder = own;
    return choice;
  }
  // Neither folder holds them: start-up goes on where a preferences file is,
  // and its own steps say what is missing.
  choice.notes.push_back("The preferences file " + FileSentence(own, preferencesFile, ownCheck.why));
  choice.folder = !ownCheck.hasPreferences && second && namedCheck.hasPreferences ? named : own;
  return choice;
}
