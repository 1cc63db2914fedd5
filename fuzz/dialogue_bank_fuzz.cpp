// Fuzz target: any bytes as a world's resource part. Every dialogue the
// bank's walk finds is opened (laid out, its items told to open, its
// background saved) on a variable block of known size, then pointer and key
// events made from the same bytes are polled and routed as a modeless run
// routes them, and every dialogue is closed again.
//
// Whatever the records hold (links, kinds, attribute sources, indirect
// addresses), nothing may crash, end the program or touch memory outside
// the bank, the variable block and the dialogue system's own tables; the
// tables that steer the program are compared before and after.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogue/dialogue_events.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "dialogue/item_messages.h"
#include "drivers/testing/test_drivers.h"
#include "engine/base/alert_box.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "engine/host/viewer_service_record.h"
#include "fuzz/dialogue_fuzz_support.h"
#include "include/part_header.h"
#include "platform/low_arena.h"
#include "include/display_list.h"
#include "render/draw_2d.h"
#include "script/handler_table.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"
#include "engine/display_list_buffers.h"
#include "dialogue/dialogue_manager.h"

std::int32_t ShowAlert(const char*, std::int16_t, std::int16_t) { return DIALOGUE_RESULT_OK; }

namespace {

DisplayModeRecord g_mode{640, 480, 256, 0, 8, 2};
TickVariable g_ticks{1000};
constexpr std::size_t kBlockSize = 256;
constexpr int kMostEvents = 64;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "dialogue bank fuzz: %s\n", what);
  std::abort();
}

std::vector<std::uint8_t> Steering() {
  std::vector<std::uint8_t> bytes;
  auto add = [&](const void* at, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(at);
    bytes.insert(bytes.end(), p, p + size);
  };
  add(ItemKindTable, sizeof ItemKindTable);
  add(ScriptHandlerTable.data(), sizeof ScriptHandlerTable);
  add(&ViewerServiceRecord, sizeof ViewerServiceRecord);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LowArenaInitialise();
  ClearDriverClassTable();
  ResetTestDrivers();
  RegisterTestDrivers(RegisterDriverTable);
  for (int c = 0; c < DRIVER_CLASS_COUNT; ++c) CurrentDriverIndex[c] = 0;
  DisplayRecords[0] = &g_mode;
  CurrentMouseRecord = reinterpret_cast<MouseRecord*>(CallDriverSlot(DRIVER_CLASS_MOUSE, 0, MOUSE_SLOT_POLL, 0));
  KeyStateTable = reinterpret_cast<KeyboardDescriptor*>(CallDriverSlot(DRIVER_CLASS_KEYBOARD, 0, DRIVER_SLOT_OPEN, 0));
  TickCounterPointer = &g_ticks;
  if (AllocateDisplayLists(DISPLAY_LIST_LIMIT_DEFAULT) != 0) std::abort();
  ResetDialogueManager();
  ResetDialogueEvents();
  DialogueLoopEnabled = 1;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  if (!FillResourceBankWith(data, size)) return 0;

  // The variable block: the first bytes of the input again, so that indirect
  // slots find addresses a world could have put there.
  auto* block = static_cast<std::uint8_t*>(AllocateMemory(kBlockSize));
  std::memset(block, 0, kBlockSize);
  std::memcpy(block, data, size < kBlockSize ? size : kBlockSize);

  const std::vector<std::uint8_t> before = Steering();
  ResetDialogueManager();
  ResetDialogueEvents();
  // Every dialogue of the bank, as the walk by name finds them.
  OpenBankDialogues(block, kBlockSize, [](std::int16_t, int) {});
  // Events from the bytes: pointer moves and presses, and keys.
  for (std::size_t i = 0; i + 4 <= size && i / 4 < kMostEvents; i += 4) {
    g_ticks.store(g_ticks.load() + 40 + data[i]);
    if ((data[i] & 3) == 3) {
      ScriptKeyRecord(data[i + 1], data[i + 2], data[i + 3] & 0x70);
    } else {
      ScriptMousePosition(static_cast<std::uint16_t>(data[i + 1] * 3), static_cast<std::uint16_t>(data[i + 2] * 2),
                          data[i + 3] & 3);
    }
    DialogueEvent e{};
    if (PollDialogueEvent(&e) == nullptr) continue;
    RouteDialogueEvent(&e);
  }
  CloseAllDialogues();
  Check(Steering() == before, "a dialogue changed a table that steers the program");
  Check(LowArenaCheck(), "the arena's bookkeeping is broken");
  FreeMemory(block);
  FreePartBank(ResourceBank);
  return 0;
}
