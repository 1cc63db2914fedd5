// The Devices page's Add button: a device described by a device information
// file joins the device records, its driver library is named among the
// libraries the viewer loads, and the library file is copied into the
// viewer's folder, where the next start finds it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "engine/control_commands.h"
#include "engine/engine_startup.h"
#include "platform/file_chooser.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "shell/device_info_file.h"
#include "shell/setup_pages.h"
#include "world/memory_blocks.h"

namespace {

// A device information file is a few lines and at most 45 numbers: what
// matters of it lies well inside its first 64 KiB.
constexpr std::int32_t kReadAtMost = 64 * 1024;

// The folder of a path, with its last separator; "" when it has none (a
// separator in the first place does not count).
std::string FolderOf(const std::string& path) {
  const std::size_t at = path.find_last_of("\\/");
  return at == std::string::npos || at == 0 ? std::string() : path.substr(0, at + 1);
}

bool ReadFileStart(const std::string& path, std::vector<std::uint8_t>* out) {
  out->resize(kReadAtMost);
  const std::int32_t got = ReadWholeFile(path.c_str(), out->data(), kReadAtMost);
  if (got < 0) return false;
  out->resize(static_cast<std::size_t>(got));
  return true;
}

void ShowRefusal(const char* path, DeviceInfoFault fault) {
  char reason[200];
  GetListField(static_cast<std::int32_t>(fault) - 1, reason, sizeof reason, SystemMessage(MESSAGE_DEVICE_REFUSAL_REASONS));
  char text[800];
  FormatSystemMessage(text, sizeof text, MESSAGE_DEVICE_FILE_REFUSED, {TextArgument(path), TextArgument(reason)});
  ShowAlert(text, 3, 1);
}

// A driver file joins the viewer's folder but never takes the place of a
// file already there: the program, its libraries and data, or another
// device's driver. The file itself, chosen in that folder, stays as it is.
bool ReplacesInstalledFile(const std::string& source, const std::string& destination) {
  return StatFile(destination.c_str(), nullptr) == 0 && !SameFile(source.c_str(), destination.c_str());
}

void ShowCopyError(const char* driverName, int error) {
  char text[512];
  FormatSystemMessage(text, sizeof text, MESSAGE_FILE_ERROR_FORMAT, {TextArgument(driverName), TextArgument(std::strerror(error))});
  ShowAlert(text, 3, 1);
}

// Copies the driver library into the viewer's folder; true when a copy was
// made. The same file on both sides is left as it is. The copy takes the old
// file's place whole or not at all, so that a failed copy never leaves an
// emptied or broken library where the viewer loads it.
bool CopyDriverFile(const std::string& source, const std::string& destination, const char* driverName) {
  if (SameFile(source.c_str(), destination.c_str())) return false;
  const FileHandle in = OpenFile(source.c_str(), FILE_OPEN_READ);
  if (in == NO_FILE) {
    ShowCopyError(driverName, errno);
    return false;
  }
  std::string to;
  const int mapError = MapPath(destination.c_str(), &to);
  if (mapError != 0) {
    CloseFile(in);
    ShowCopyError(driverName, mapError);
    return false;
  }
  const std::int64_t size = SeekFile(in, 0, FILE_SEEK_END);
  SeekFile(in, 0, FILE_SEEK_SET);
  void* buffer = size >= 0 && size < 0x7FFFFE00 ? AllocateMemory(static_cast<std::int32_t>(size)) : nullptr;
  if (buffer == nullptr) {
    ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1);
    CloseFile(in);
    return false;
  }
  const auto n = static_cast<std::int32_t>(size);
  bool copied = ReadFile(in, buffer, n) == n;
  int error = copied ? 0 : errno;
  CloseFile(in);
  if (copied && ReplaceFileContents(to.c_str(), nullptr, buffer, static_cast<std::size_t>(n)) != 0) {
    copied = false;
    error = errno;
  }
  FreeMemory(buffer);
  if (!copied) ShowCopyError(driverName, error != 0 ? error : EIO);
  return copied;
}

}  // namespace

void AddDeviceFromFile(DevicesPage& page, const char* path) {
  const std::string infFolder = FolderOf(path);
  std::string viewerFolder = ProgramFolder;
  if (viewerFolder.empty() || (viewerFolder.back() != '\\' && viewerFolder.back() != '/')) viewerFolder += '\\';

  std::vector<std::uint8_t> bytes;
  if (!ReadFileStart(path, &bytes)) return;
  DeviceInfo info;
  DeviceInfoFault fault = ReadDeviceInfo(bytes.data(), bytes.size(), SystemMessage(MESSAGE_DEVICE_NAME_SEPARATORS), &info);
  const std::string driverSource = infFolder + info.driverName;
  const std::string driverDestination = viewerFolder + info.driverName;
  if (fault == DeviceInfoFault::None && ReplacesInstalledFile(driverSource, driverDestination)) {
    fault = DeviceInfoFault::ReplacesInstalledFile;
  }
  if (fault != DeviceInfoFault::None) {
    ShowRefusal(path, fault);
    return;
  }
  const std::string resource = infFolder + info.resourceName;
  if (AddDeviceEntry(info.driverName, info.resourceName[0] != '\0' ? resource.c_str() : nullptr,
                     static_cast<std::uint16_t>(info.driverClass), static_cast<std::uint16_t>(info.kind),
                     info.data) != 0) {
    ShowAlert(SystemMessage(MESSAGE_DEVICE_NOT_ADDED), 3, 1);
    return;
  }
  if (CopyDriverFile(driverSource, driverDestination, info.driverName)) {
    page.deviceFileAdded = 1;
  }
  ShowAlert(SystemMessage(MESSAGE_RESTART_FOR_DEVICE), 2, 1);
}

void OnAddDevice(DevicesPage& page) {
  char chosen[1024];
  const FileChooserRequest request{"Open", false, "Device information files", "*.inf", nullptr, nullptr};
  if (RunFileChooser(request, chosen, sizeof chosen) && chosen[0] != '\0') AddDeviceFromFile(page, chosen);
  if (page.dialog != nullptr) SetPageModified(*page.dialog, true);
  FocusDeviceList(page);
}
