// Hopwire, the web-link application library. It adds the script function
// "linkto" and registers the application "HOPWIRE", through which the viewer
// binds a bridge library (ORVNET on the desktop, ORVNP inside a browser's
// plug-in window) and hands it the web links of objects.
#include "weblink/web_link.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "libclient/client_layer.h"
#include "platform/library.h"
#include "platform/window_message.h"

namespace {

constexpr char kApplicationName[] = "HOPWIRE";
constexpr char kApplicationDescription[] =
    "HOPWIRE is an application for performing links to URL's via\nWWW browsers.";

constexpr std::uint16_t kTypeInteger = 0x00;
constexpr std::uint16_t kTypeString = 0x40;

// "linkto" as a 27-byte keyword record: name field, requested opcode 0x04FD,
// arity 0x31 (three arguments, one result), handler number 0, operator class
// 0, then the result type and the three argument types.
constexpr std::uint8_t kLinkToKeyword[27] = {
    'l', 'i', 'n', 'k', 't', 'o', 0, 0, 0, 0,  // name
    0xFD, 0x04,                                // requested opcode
    0x31,                                      // arity
    0x00,                                      // handler number
    0x00, 0x00,                                // operator class
    0x00, 0x40, 0x40, 0x00,                    // integer <- string, string, integer
    0, 0, 0, 0, 0, 0, 0};

std::int16_t g_opcode = 0;
void* g_bridge_module = nullptr;
LinkToFunction g_link_to = nullptr;
// 0 while the bridge is ORVNET, 1 when it is ORVNP.
std::int16_t g_bridge_flag = 0;

WindowHandle WindowVariable(int slot) {
  const auto* handle = ServiceData<const WindowHandle>(slot);
  return handle != nullptr ? *handle : 0;
}

void FreeBridge() {
  CloseLibraryFile(g_bridge_module);
  g_bridge_module = nullptr;
  g_link_to = nullptr;
}

// The bridge comes from the folder the viewer took its own files and
// libraries from (the program folder it hands its libraries), so that it
// belongs to the same installation as this library.
bool LoadBridge(const char* name) {
  char file[4096];
  const char* folder = ServiceData<const char>(ServiceSlot::ProgramFolder);
  std::string path = name;
  if (folder != nullptr && folder[0] != '\0') path = std::string(folder) + name;
  if (!ResolveLibraryFile(path.c_str(), file, sizeof file, nullptr, 0)) return false;
  g_bridge_module = OpenLibraryFile(file);
  if (g_bridge_module == nullptr) return false;
  g_link_to = reinterpret_cast<LinkToFunction>(FindLibraryExport(g_bridge_module, LINK_TO_EXPORT));
  return true;
}

// Links are paced: a burst of kLinkBurst, then one a second, so that no
// world can flood the desktop with browser or mail windows.
constexpr double kLinksPerSecond = 1.0;
constexpr double kLinkBurst = 3.0;

bool TakeLinkTurn() {
  using Clock = std::chrono::steady_clock;
  static double turns = kLinkBurst;
  static Clock::time_point last = Clock::now();
  const Clock::time_point now = Clock::now();
  turns = std::min(kLinkBurst, turns + std::chrono::duration<double>(now - last).count() * kLinksPerSecond);
  last = now;
  if (turns < 1.0) return false;
  turns -= 1.0;
  return true;
}

std::int16_t CallLinkTo(const char* url, const char* target) {
  if (g_link_to == nullptr || url == nullptr || !TakeLinkTurn()) return 0;
  return g_link_to(url, target != nullptr ? target : "", WindowVariable(ServiceSlot::HostWindowHandle));
}

// A string the script machine popped: its 32-bit address in the viewer's low
// memory, 0 when the value was not a string.
const char* ScriptString(std::uint32_t address) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

void ScriptLinkTo() {
  auto stay = static_cast<std::int32_t>(SvcPopScriptValue(kTypeInteger));
  const char* target = ScriptString(SvcPopScriptString(kTypeString));
  const char* url = ScriptString(SvcPopScriptString(kTypeString));
  std::int16_t result = CallLinkTo(url, target);
  // On the desktop a link taken with 0 as its third argument ends the viewer:
  // the world has handed the user over to the browser.
  if (result != 0 && stay == 0 && g_bridge_flag == 0)
    PostSealedWindowMessage(static_cast<WindowHandle>(WindowVariable(ServiceSlot::MainWindowHandle)),
                            WINDOW_MESSAGE_QUIT, 0, 0, ProcessLink());
  SvcPushScriptValue(kTypeInteger, static_cast<std::uint32_t>(static_cast<std::int32_t>(result)));
}

std::int32_t WebLinkHandler(std::int32_t command, std::intptr_t argument) {
  if (command == WEB_LINK_BIND) {
    if (g_link_to != nullptr) return 0;
    // A bridge that lacked LinkTo is let go before another is tried.
    FreeBridge();
    if (argument == 0) {
      g_bridge_flag = 1;
      LoadBridge("ORVNP.DLL");
    } else if (argument == 1) {
      g_bridge_flag = 0;
      LoadBridge("ORVNET.DLL");
    }
    return g_link_to != nullptr ? 1 : 0;
  }
  if (command == WEB_LINK_OPEN) {
    const auto* link = reinterpret_cast<const char* const*>(argument);
    if (link == nullptr || g_link_to == nullptr) return 0;
    return CallLinkTo(link[0], link[1]);
  }
  return 0;
}

std::int16_t StartWebLink() {
  ApplicationRecord record{};
  if (!MakeApplicationRecord(kApplicationName, kApplicationDescription, &WebLinkHandler, &record))
    return -1;
  g_opcode = SvcAddScriptKeyword(kLinkToKeyword, &ScriptLinkTo);
  if (g_opcode < 0) return -1;
  g_link_to = nullptr;
  g_bridge_flag = 0;
  if (FindApplication(kApplicationName) != nullptr || RegisterApplication(&record) != 0) {
    SvcRemoveScriptKeyword(g_opcode);
    return -1;
  }
  return 0;
}

std::int16_t StopWebLink() {
  SvcRemoveScriptKeyword(g_opcode);
  FreeBridge();
  return 0;
}

std::int16_t LibraryInit() { return StartWebLink(); }
std::int16_t LibraryExit() { return StopWebLink(); }
