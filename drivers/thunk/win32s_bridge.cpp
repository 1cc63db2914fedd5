/*
 * Carries serial driver calls over to a 16-bit library when the system is Win32s, and takes that
 * library's calls for sound mixing. RegisterThunk loads W32SCOMB.DLL and obtains g_entry; the
 * slots set by FillSerialBridgeSlots then pass through Forward and SendBridgeRequest to that
 * entry, while ThunkCallback serves the other direction. The system is reached through g_system,
 * which UseBridgeSystem can replace. On any other platform registering succeeds without doing
 * anything.
 */
#include "drivers/thunk/win32s_bridge.h"

#include <cstdio>

#include "drivers/sound/sound_driver.h"
#include "platform/dialog_message_box.h"
#include "platform/library.h"

namespace {

constexpr int kPlatformWin32s = 0;
constexpr int kPlatformWin32Nt = 2;

// The library's own string table.
const char* const kLoadFailed = "Error loading thunk library, check installation";
const char* const kNoRegister = "Cannot register thunk, is WIN32s available on this machine?";
struct RegisterError {
  std::uint32_t code;
  const char* text;
  // True lets RegisterThunk report 1 after showing the text.
  bool goesOn;
};
const RegisterError kRegisterErrors[] = {
    {8, "Cannot register thunk,not enough memory available", false},
    {2, "Cannot register thunk, YIS16.DLL thunk library not found", false},
    {3, "Cannot register thunk, search path is invalid. Is PATH environment variable correct?", false},
    {1, "Cannot register thunk, the thunk function cannot be accessed - try re-installing Lumenor.", false},
    {11, "Cannot register thunk because the format of the function is incorrect - try re-installing Lumenor", false},
    {1073, "Cannot register thunk because it's already registered - press OK to continue.", true},
};

// This system is a 32-bit Windows of the NT line as far as the bridge can
// tell: never Win32s, so nothing below is ever loaded.
int NativePlatform() { return kPlatformWin32Nt; }
void* NativeModule(const char*) { return nullptr; }
std::uint32_t NativeLastError() { return 0; }
void NativeShowError(const char* text, const char* caption) {
  ShowMessageBox(text, caption, MESSAGE_BOX_ICON_EXCLAMATION);
}

const BridgeSystem kNative{NativePlatform, OpenLibraryFile, FindLibraryExport, CloseLibraryFile,
                           NativeModule,   NativeLastError, NativeShowError};

// Never null, since UseBridgeSystem turns null into kNative; the functions below rely on that.
const BridgeSystem* g_system = &kNative;
int g_references = 0;
void* g_combined = nullptr;  // W32SCOMB.DLL
void* g_module = nullptr;    // this library
ThunkEntry g_entry = nullptr;
std::int32_t g_default_status = -1;

// A slot takes only the argument, so the request number is built into the function: each instance
// has its own.
template <std::uint32_t Number>
DriverWord Forward(DriverWord argument) {
  return SendBridgeRequest(Number, argument);
}

}  // namespace

const BridgeSystem& NativeBridgeSystem() { return kNative; }

// Forgets the handles without unregistering or freeing them. The table is kept by pointer and must
// outlive its use here.
void UseBridgeSystem(const BridgeSystem* system) {
  g_system = system != nullptr ? system : &kNative;
  g_references = 0;
  g_combined = nullptr;
  g_module = nullptr;
  g_entry = nullptr;
}

bool OnWin32s() { return g_system->platformIdentifier() == kPlatformWin32s; }

// Zero means refused and any other value lets the caller go on. Only the call that finds the count
// at 0 does the work; two registrations need two calls of UnregisterThunk.
int RegisterThunk() {
  if (!OnWin32s()) return 1;
  if (g_references++ != 0) return 1;
  g_combined = g_system->loadLibrary("W32SCOMB.DLL");
  if (g_combined == nullptr) {
    g_system->showError(kLoadFailed, "");
    return 0;
  }
  auto reg = reinterpret_cast<UTRegisterProc>(g_system->findExport(g_combined, "UTRegister"));
  if (reg == nullptr) {
    g_system->showError(kNoRegister, "");
    return 0;
  }
  g_module = g_system->moduleHandle("YIS.DEV");
  static char emptyBuffer[1] = "";
  const int result = reg(g_module, "yis16.dll", 2, 3, &g_entry, ThunkCallback, emptyBuffer);
  if (result != 0) return result;
  // Read straight after the failed registration, before another system call can replace the code.
  const std::uint32_t code = g_system->lastError();
  char caption[32];
  std::snprintf(caption, sizeof caption, "Error Code %ld", static_cast<long>(code));
  // Code 8 shows its text under the caption "Error Code 8". A code that is not in the table, such
  // as 5, shows nothing and refuses.
  for (const RegisterError& e : kRegisterErrors) {
    if (e.code != code) continue;
    g_system->showError(e.text, caption);
    return e.goesOn ? 1 : 0;
  }
  return 0;
}

int UnregisterThunk() {
  if (!OnWin32s() || g_references == 0) return 1;
  if (--g_references != 0) return 1;
  if (g_combined != nullptr) {
    // The unregister function lives in the library, so it has to be called before the library is
    // freed.
    auto unreg = reinterpret_cast<UTUnRegisterProc>(g_system->findExport(g_combined, "UTUnRegister"));
    if (unreg != nullptr) unreg(g_module);
    g_system->freeLibrary(g_combined);
    g_combined = nullptr;
  }
  // From here on SendBridgeRequest answers its default status instead of calling into the freed
  // library.
  g_entry = nullptr;
  return 1;
}

DriverWord SendBridgeRequest(std::uint32_t number, DriverWord argument) {
  if (g_entry == nullptr) {
    // Set again each time because callers receive the variable's address and may have written to
    // it.
    g_default_status = -1;
    return reinterpret_cast<DriverWord>(&g_default_status);
  }
  return g_entry(reinterpret_cast<void*>(argument), number, nullptr);
}

// Slots 0, 7 and 8 are left as the caller filled them.
void FillSerialBridgeSlots(DriverTable* table) {
  table->slot[1] = Forward<1>;
  table->slot[2] = Forward<2>;
  table->slot[3] = Forward<3>;
  table->slot[4] = Forward<4>;
  table->slot[5] = Forward<5>;
  table->slot[6] = Forward<6>;
  table->slot[9] = Forward<9>;
  table->slot[10] = Forward<10>;
}

// The number itself is the answer, also for numbers without a mixing step.
std::uint32_t ThunkCallback(void*, std::uint32_t number) {
  if (number == 1) SoundMix(0);
  if (number == 2) QueueSoundBuffers();
  if (number == 3) MixVoices();
  return number;
}
