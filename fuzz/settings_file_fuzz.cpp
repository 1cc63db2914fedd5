// Fuzz target: any bytes as a registry hive file and as a profile file.
//
// Each is read and then rewritten with one new value. Whatever the bytes, the
// readers end, the new value reads back, and every comment line of the hive
// is still in the rewritten file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/profile.h"
#include "platform/registry.h"

namespace {

std::string g_folder;

void Put(const std::string& name, const std::uint8_t* data, std::size_t size) {
  std::ofstream(g_folder + "/" + name, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::string Get(const std::string& name) {
  std::ifstream in(g_folder + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // In memory where there is such a folder: every write is flushed to the disk.
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  pattern += "/orvane-settings-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  g_folder = pattern;
  setenv("ORVANE_WINDOWS_DIR", g_folder.c_str(), 1);
  std::atexit([] {
    std::error_code error;
    std::filesystem::remove_all(g_folder, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  Put("HKEY_CURRENT_USER.REG", data, size);
  std::uint32_t type = 0;
  std::string value;
  QueryRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", &type, &value);
  if (CreateRegistryKey(RegistryHive::CurrentUser, "Software\\Quillon") &&
      SetRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", REGISTRY_SZ, "C:\\Q", 5)) {
    if (!QueryRegistryValue(RegistryHive::CurrentUser, "Software\\Quillon", "Path", &type, &value) ||
        value != std::string("C:\\Q", 5)) {
      std::abort();
    }
    const std::string written = Get("HKEY_CURRENT_USER.REG");
    std::size_t at = 0;
    while (at < input.size()) {
      std::size_t end = input.find('\n', at);
      if (end == std::string::npos) end = input.size();
      std::string line = input.substr(at, end - at);
      at = end + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == ';' && written.find(line + "\n") == std::string::npos) std::abort();
    }
  }

  Put("Orvane.INI", data, size);
  char out[128];
  GetProfileString("preferences", "path", ".", out, sizeof out, "Orvane.INI");
  GetProfileString(nullptr, nullptr, "", out, sizeof out, "Orvane.INI");
  WriteProfileString("preferences", "path", "C:\\Q", "Orvane.INI");
  return 0;
}
