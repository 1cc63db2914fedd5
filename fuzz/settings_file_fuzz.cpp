// Fuzz target: any bytes as a registry hive file, as a profile file and as
// an installation's preferences part.
//
// The first two are read and then rewritten with one new value. Whatever the
// bytes, the readers end, the new value reads back, and every comment line of
// the hive is still in the rewritten file. The preferences part is checked
// for the files it names, as start-up checks a program folder: the check
// ends, and a folder it refuses is still chosen when there is no other.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/program_folder.h"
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

// The lines of a text, each without its line feed and trailing carriage
// returns.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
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
    // Line ends may change (a carriage return before a line feed belongs to
    // the line end), the comments may not.
    std::set<std::string> written;
    for (const std::string& line : Lines(Get("HKEY_CURRENT_USER.REG"))) written.insert(line);
    for (const std::string& line : Lines(input)) {
      if (!line.empty() && line[0] == ';' && written.count(line) == 0) std::abort();
    }
  }

  Put("Orvane.INI", data, size);
  char out[128];
  GetProfileString("preferences", "path", ".", out, sizeof out, "Orvane.INI");
  GetProfileString(nullptr, nullptr, "", out, sizeof out, "Orvane.INI");
  WriteProfileString("preferences", "path", "C:\\Q", "Orvane.INI");

  // Every name it gives is taken as there, so a refusal is the part's own.
  const std::string why = WhyPreferencesFallShort(data, size, [](const char* name) { return name[0] != 0; });
  if (why.empty() && size < 256) std::abort();
  Put("YIS.CFG", data, size);
  const ProgramFolderChoice choice = ChooseProgramFolder(g_folder, "", g_folder + "/Orvane.INI", "YIS.CFG");
  if (choice.folder != g_folder) std::abort();
  return 0;
}
