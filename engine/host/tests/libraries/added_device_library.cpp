// A driver library as a device maker ships it beside a device information
// file: one input device of kind 12, set up through the dialogue
// "EDIT_TESTDEV" of the resource file shipped with it, which says on standard
// output when it is opened (with the first two bytes of its device settings)
// and closed.
// The client layer's printf writes nothing (a library has no output channel
// of its own), so the lines go through fprintf to the viewer's stdout.
#include <cstdio>
#include <cstring>

#include "libclient/client_layer.h"
#include "platform/address_space.h"

namespace {

constexpr std::uint16_t kKind = 12;
DriverTable g_table{};
InputDescriptor g_descriptor{};
bool g_open = false;

DriverWord Open(DriverWord word) {
  if (word == 0) return reinterpret_cast<DriverWord>(&g_descriptor);
  const auto* record = reinterpret_cast<const DriverInitRecord*>(word);
  const auto* settings = static_cast<const std::uint8_t*>(PointerFrom32(record->settings));
  if (settings != nullptr) {
    std::fprintf(stdout, "test device opened with settings %u %u\n", settings[80], settings[81]);
  } else {
    std::fprintf(stdout, "test device opened without settings\n");
  }
  std::fflush(stdout);
  g_open = true;
  return reinterpret_cast<DriverWord>(&g_descriptor);
}

DriverWord Close(DriverWord word) {
  if (g_open) {
    std::fprintf(stdout, "test device closed\n");
    std::fflush(stdout);
  }
  g_open = false;
  return word;
}

}  // namespace

std::int16_t LibraryInit() {
  FillDefaultDriverSlots(&g_table);
  g_table.slot[DRIVER_SLOT_OPEN] = Open;
  g_table.slot[DRIVER_SLOT_CLOSE] = Close;
  g_descriptor.head.status = DRIVER_STATUS_OK;
  g_descriptor.head.kind = kKind;
  std::strncpy(g_descriptor.head.name, "Test Device", sizeof g_descriptor.head.name - 1);
  std::strncpy(g_descriptor.head.editDialogue, "EDIT_TESTDEV", sizeof g_descriptor.head.editDialogue - 1);
  return SvcRegisterDriverTable(&g_table, DRIVER_CLASS_INPUT) < 0 ? -1 : 0;
}

std::int16_t LibraryExit() { return 0; }
