/*
 * Enters a MIME type and its viewer program into the stores of browsers already set up on the
 * machine, and asks a DDE client for a Program Manager group. The two INI registrations share
 * RegisterInIni, while the registry one takes the same steps with registry values; both pick a
 * TYPE%i slot through FreeTypeIndex, each with its own reader. A store that is not there is passed
 * over without a message, and failed writes are gathered into a single one. The group's
 * conversation runs over g_dde or, when that is null, over a built-in client that never connects.
 */
#include "installer/helper_apps.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "installer/install_messages.h"
#include "installer/install_state.h"
#include "installer/install_window.h"
#include "installer/netscape_locate.h"
#include "platform/plain_files.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/text_case.h"

namespace {

constexpr char kHelperError[] = "Error setting up as helper app for Netscape";
constexpr char kNavigatorKey[] = "Software\\Netscape\\Netscape Navigator";
constexpr char kNotBrowserIni[] = "Not writing the browser's entries into a file that is no browser's NETSCAPE.INI : ";

// The first TYPE%i entry: -1 when one already holds the type, else the index
// of the first free one. `read` gives an entry's text, or false when the
// entry is not there (or not a text).
template <typename Reader>
int FreeTypeIndex(const char* mimeType, Reader read) {
  // Ends at the first index `read` reports as missing, so the numbering is taken to have no gaps.
  // With TYPE0 and TYPE1 holding other types and no TYPE2, the result is 2; if TYPE1 holds the
  // type in any letter case, it is -1.
  for (int i = 0;; ++i) {
    // Large enough for any index: "TYPE", ten digits and the terminator make 15 characters.
    char name[16];
    std::snprintf(name, sizeof name, "TYPE%i", i);
    std::string value;
    bool present = false;
    if (!read(name, &value, &present)) return i;
    // An entry that exists but is not text leaves `present` false: its slot counts as taken and is
    // never compared.
    if (present && EqualIgnoringCase(value.c_str(), mimeType)) return -1;
  }
}

std::string ProgramPath(const char* program) {
  return std::string(Installer().installDir) + "\\" + program;
}

bool SetText(const char* key, const char* name, const std::string& text) {
  // The size counts the terminating NUL, which is stored with the text; the reader in
  // RegisterNetscape32 cuts at the first NUL again.
  return SetRegistryValue(RegistryHive::CurrentUser, key, name, REGISTRY_SZ, text.c_str(),
                          text.size() + 1);
}

// The TYPE%i scan and the program entry of an INI store's "Viewers".
bool RegisterInIni(const char* file, const char* mimeType, const char* suffixes,
                   const std::string& program) {
  bool ok = WriteProfileString("Suffixes", mimeType, suffixes, file);
  int index = FreeTypeIndex(mimeType, [&](const char* name, std::string* value, bool* present) {
    char buffer[INSTALL_PATH_SIZE];
    // With "" as the default, a missing entry and an empty one look the same, so both count as
    // free slots.
    GetProfileString("Viewers", name, "", buffer, sizeof buffer, file);
    *value = buffer;
    *present = buffer[0] != 0;
    return *present;
  });
  // A negative index means the type is listed already; adding it again would only duplicate it.
  if (index >= 0) {
    char name[16];
    std::snprintf(name, sizeof name, "TYPE%i", index);
    // The write stands before `&& ok` so that it still runs after an earlier failure; the other
    // way round, one failed entry would suppress the rest.
    ok = WriteProfileString("Viewers", name, mimeType, file) && ok;
  }
  // Written even when the type was listed before, so a repeated installation points the type at
  // the program's present path.
  return WriteProfileString("Viewers", mimeType, program.c_str(), file) && ok;
}

std::string NavigatorIniFile() {
  char file[INSTALL_PATH_SIZE];
  GetProfileString("Netscape", "ini", "C:\\NETSCAPE\\NETSCAPE.INI", file, sizeof file, "WIN.INI");
  return file;
}

// Whether `file`, which WIN.INI names, may take the browser's entries: a
// browser's own NETSCAPE.INI, a plain file and no link. The entry could name
// any file of the user's (a shell's start-up file, say), and the entries
// would be written into it.
bool IsBrowserIniFile(const std::string& file) {
  const PathParts parts = SplitPath(file.c_str());
  if (!EqualIgnoringCase((parts.name + parts.extension).c_str(), "NETSCAPE.INI")) return false;
  const std::string mapped = MappedPath(file.c_str());
  PathFacts facts;
  return !mapped.empty() && LookAtPath(mapped.c_str(), false, &facts) == 0 && facts.kind == PathKind::FILE;
}

// The platform's DDE: there is no Program Manager to talk to, so a
// conversation with it can never be connected.
struct NoProgramManager : DdeClient {
  // Succeeding here and failing in Connect takes RegisterProgramGroup straight to Uninitialize,
  // with no command sent and no message shown.
  std::uint32_t Initialize() override { return 0; }
  std::uint32_t Connect(const char*, const char*) override { return 0x400A; }  // no conversation
  std::uint32_t Execute(const char*, std::uint32_t) override { return 0x400A; }
  void Disconnect() override {}
  void Uninitialize() override {}
};

NoProgramManager g_noProgramManager;
// Borrowed, not owned: nothing here deletes it, so a client that is set has to outlive its use or
// be replaced first.
DdeClient* g_dde = nullptr;

}  // namespace

void RegisterNetscape32(const char* mimeType, const char* program, const char* suffixes) {
  // Without the browser's own key nothing is created; the two subkeys below it are made when
  // needed.
  if (!RegistryKeyExists(RegistryHive::CurrentUser, kNavigatorKey)) return;
  const std::string suffixKey = std::string(kNavigatorKey) + "\\Suffixes";
  const std::string viewerKey = std::string(kNavigatorKey) + "\\Viewers";
  bool haveSuffixes = CreateRegistryKey(RegistryHive::CurrentUser, suffixKey.c_str());
  bool haveViewers = CreateRegistryKey(RegistryHive::CurrentUser, viewerKey.c_str());
  bool ok = haveSuffixes && haveViewers;
  // Each subkey is filled if it could be opened or created, whatever happened to the other; `ok`
  // only remembers that something failed.
  if (haveSuffixes) ok = SetText(suffixKey.c_str(), mimeType, suffixes) && ok;
  if (haveViewers) {
    int index = FreeTypeIndex(mimeType, [&](const char* name, std::string* value, bool* present) {
      std::uint32_t type = 0;
      std::string data;
      if (!QueryRegistryValue(RegistryHive::CurrentUser, viewerKey.c_str(), name, &type, &data)) {
        return false;
      }
      *present = type == REGISTRY_SZ;
      *value = data.substr(0, data.find('\0'));
      return true;
    });
    if (index >= 0) {
      char name[16];
      std::snprintf(name, sizeof name, "TYPE%i", index);
      ok = SetText(viewerKey.c_str(), name, mimeType) && ok;
    }
    ok = SetText(viewerKey.c_str(), mimeType, ProgramPath(program)) && ok;
  }
  if (!ok) InstallerMessage(kHelperError, Installer().title);
}

void RegisterNetscape16(const char* mimeType, const char* program, const char* suffixes) {
  std::string file = NavigatorIniFile();
  if (!FindFileByShortName(file.c_str())) return;
  // Checked after the existence test, so a missing file is passed over quietly and only an
  // existing file of the wrong kind reaches the log.
  if (!IsBrowserIniFile(file)) {
    AddLogLine((kNotBrowserIni + file).c_str());
    return;
  }
  if (!RegisterInIni(file.c_str(), mimeType, suffixes, ProgramPath(program))) {
    InstallerMessage(kHelperError, Installer().title);
  }
}

void RegisterEmosaic(const char* mimeType, const char* program, const char* suffixes,
                     const char* description) {
  // The file lives in the Windows directory.
  const char* file = "EMOSAIC.INI";
  std::string path = std::string(Installer().windowsDir) + "\\" + file;
  if (!IsExistingFile(path.c_str())) return;
  // The " %s" goes into the entry literally, as nothing formats it here. The existence test above
  // uses the full path, while the profile calls get the bare file name.
  bool ok = RegisterInIni(file, mimeType, suffixes, ProgramPath(program) + " %s");
  ok = WriteProfileString("Encodings", mimeType, "binary", file) && ok;
  for (const char* section : {"MIME Descriptions", "German MIME Descriptions", "French MIME Descriptions"}) {
    // The results are dropped on purpose of `ok`: a description that cannot be written raises no
    // message.
    WriteProfileString(section, mimeType, description, file);
  }
  if (!ok) InstallerMessage(kHelperError, Installer().title);
}

std::uint32_t InstallDdeCallback(std::uint32_t type) { return type == XTYP_ADVDATA ? 0x8000 : 0; }

DdeClient* SetInstallDdeClient(DdeClient* client) {
  DdeClient* previous = g_dde;
  g_dde = client;
  return previous;
}

void RegisterProgramGroup(const char* group, const char* commandLine, const char* itemTitle) {
  std::string createGroup = std::string("[CreateGroup(\"") + group + "\")]";
  std::string addItem = std::string("[AddItem(") + commandLine + "," + itemTitle + ")]";
  DdeClient& dde = g_dde != nullptr ? *g_dde : g_noProgramManager;
  // Calls are paired by nesting: Uninitialize follows only a successful Initialize, and Disconnect
  // only a successful Connect. A failure of either of those two is silent.
  if (dde.Initialize() == 0) {
    if (dde.Connect("PROGMAN", "PROGMAN") == 0) {
      // Holds the longer of the two messages with eight hex digits: 45 characters and the
      // terminator.
      char message[64];
      if (std::uint32_t error = dde.Execute(createGroup.c_str(), 5000); error != 0) {
        std::snprintf(message, sizeof message, "Error code %x setting up program groups", error);
        InstallerMessage(message, itemTitle);
      } else if ((error = dde.Execute(addItem.c_str(), 5000)) != 0) {
        std::snprintf(message, sizeof message, "Error code %x adding program to group", error);
        InstallerMessage(message, Installer().installDir);
      }
      dde.Disconnect();
    }
    dde.Uninitialize();
  }
  // Runs on every path, whether or not a conversation took place.
  RepaintInstallWindow();
}
