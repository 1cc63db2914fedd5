// The settings dialogues and boxes of the built-in commands.
#include "dialogue/settings_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/world_dialogue.h"
#include "engine/base/command_codes.h"
#include "engine/base/viewer_mode.h"
#include "engine/world_clock.h"
#include "engine/base/alert_box.h"
#include "engine/command_dispatch.h"
#include "engine/driver_environment.h"
#include "engine/engine_settings.h"
#include "engine/event_table.h"
#include "engine/frame_cycle.h"
#include "engine/input_poll.h"
#include "engine/base/system_messages.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"

const char BuildDateText[] = "Oct 06 1995";

namespace {

constexpr char STEPS_DIALOGUE[] = "EDIT_STEPS";
constexpr char RATES_DIALOGUE[] = "EDIT_RATES";
constexpr char HELP_DIALOGUE[] = "ALERT_HELP";
constexpr char ABOUT_DIALOGUE[] = "ALERT_ABOUT";
constexpr std::uint32_t RATE_UNIT = 256000;
constexpr std::uint32_t RESULT_PREVIOUS_PAGE = 0x54000002;
constexpr std::uint32_t RESULT_NEXT_PAGE = 0x54000003;
constexpr std::uint16_t HELP_PREVIOUS_ITEM = 3;
constexpr std::uint16_t HELP_NEXT_ITEM = 4;
constexpr int ROOT_OBJECT = 0;
constexpr int TEXT_RECORD = 13;
constexpr std::size_t TEXT_AT = 4;
constexpr char FORM_FEED = 12;
constexpr std::int16_t CAPTION_INFORMATION = 1;
constexpr std::int16_t STYLE_OK = 1;

bool Local() { return CurrentStation == LocalStation; }

// Runs a dialogue on a block of `size` bytes, with `loans` lent beside it;
// the block before is put back. The dialogue works on a copy in low memory,
// where its 32-bit address holds (a change of display mode records the open
// dialogues' blocks so).
std::uint32_t RunOnBlock(const char* name, void* block, std::uint32_t size, const DialogueLoans* loans = nullptr) {
  std::uint8_t* low = static_cast<std::uint8_t*>(block);
  if (!IsLowAddress(block, size)) {
    low = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(size)));
    if (low == nullptr) return static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
    std::memcpy(low, block, size);
  }
  std::uint32_t r = 0;
  {
    const DialogueBlockScope scope(low, size, loans);
    r = RunNamedDialogue(name);
  }
  if (low != block) {
    std::memcpy(block, low, size);
    FreeMemory(low);
  }
  return r;
}

bool g_steps_running = false;

void StepsCommand() {
  if (!Local() || g_steps_running || ZoneBlockFlag != 0) return;
  g_steps_running = true;
  RunDialogueWithWorld(STEPS_DIALOGUE);
  g_steps_running = false;
  DrainResult = 0;
}

std::uint16_t FromRate(std::uint32_t rate, std::uint16_t old) {
  // A rate of 0 has no period: the setting keeps its value.
  if (rate == 0) return old;
  const std::uint32_t period = RATE_UNIT / rate;
  return static_cast<std::uint16_t>(period < 1 ? 1 : (period > 0xFFFF ? 0xFFFF : period));
}

void RatesCommand() {
  if (!Local() || LocateDialogue(RATES_DIALOGUE) == nullptr) return;
  RatesBlock b{};
  b.frameRate = ShortestFramePeriod != 0 ? RATE_UNIT / ShortestFramePeriod : 0;
  b.secondRate = SecondPeriod != 0 ? RATE_UNIT / SecondPeriod : 0;
  b.limitMode = (ViewFlags & VIEW_FLAG_LIMIT_ONCE) != 0 ? 1 : ((ViewFlags & VIEW_FLAG_FRAME_RATE_LIMIT) != 0 ? 2 : 0);
  // The world clock ticks at this rate, and a save writes it.
  b.clockRate = WorldClockRate.load(std::memory_order_relaxed);
  if (RunOnBlock(RATES_DIALOGUE, &b, sizeof b) != static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) return;
  ShortestFramePeriod = FromRate(b.frameRate, ShortestFramePeriod);
  SecondPeriod = FromRate(b.secondRate, SecondPeriod);
  if (b.clockRate != 0) {
    WorldClockRate.store(static_cast<std::uint16_t>(b.clockRate > 0xFFFF ? 0xFFFF : b.clockRate),
                         std::memory_order_relaxed);
  }
  ViewFlags &= ~(VIEW_FLAG_LIMIT_ONCE | VIEW_FLAG_FRAME_RATE_LIMIT);
  if ((b.limitMode & 1) != 0) {
    ViewFlags |= VIEW_FLAG_LIMIT_ONCE;
  } else if ((b.limitMode & 2) != 0) {
    ViewFlags |= VIEW_FLAG_FRAME_RATE_LIMIT;
  }
}

// The help text of the world: the root object's text record, from 4 bytes
// after its start; null when it has none that ends inside the record.
char* HelpText() {
  std::uint8_t* record = ObjectSlotRecord(ROOT_OBJECT, TEXT_RECORD);
  if (record == nullptr) return nullptr;
  const std::size_t length = ReadU16LE(record + 2);
  if (length <= TEXT_AT || std::memchr(record + TEXT_AT, 0, length - TEXT_AT) == nullptr) return nullptr;
  return reinterpret_cast<char*>(record + TEXT_AT);
}

void Grey(std::uint8_t* dialogue, std::uint16_t item, bool grey) {
  if (grey) {
    QDX_SetItemFlags(dialogue, item, ITEM_FLAG_DISABLED);
  } else {
    QDX_ClearItemFlags(dialogue, item, ITEM_FLAG_DISABLED);
  }
}

void HelpCommand() {
  char* text = HelpText();
  std::uint8_t* dialogue = LocateDialogue(HELP_DIALOGUE);
  if (text == nullptr || dialogue == nullptr) {
    ShowAlert(SystemMessage(MESSAGE_NO_HELP), CAPTION_INFORMATION, STYLE_OK);
    return;
  }
  // The pages: each form feed stands as a terminator while its page shows.
  std::vector<char*> pages{text};
  for (char* p = text; *p != 0; ++p) {
    if (*p == FORM_FEED) {
      *p = 0;
      pages.push_back(p + 1);
    }
  }
  std::size_t page = 0;
  for (;;) {
    Grey(dialogue, HELP_PREVIOUS_ITEM, page == 0);
    Grey(dialogue, HELP_NEXT_ITEM, page + 1 == pages.size());
    const std::uint32_t r =
        RunOnBlock(HELP_DIALOGUE, pages[page], static_cast<std::uint32_t>(std::strlen(pages[page]) + 1));
    if (r == RESULT_NEXT_PAGE && page + 1 < pages.size()) {
      ++page;
    } else if (r == RESULT_PREVIOUS_PAGE && page > 0) {
      --page;
    } else if (r != RESULT_NEXT_PAGE && r != RESULT_PREVIOUS_PAGE) {
      break;
    }
  }
  for (std::size_t i = 1; i < pages.size(); ++i) pages[i][-1] = FORM_FEED;
}

void AboutCommand() {
  // The date is lent to the box, to be read only, beside the block that
  // holds its address.
  AboutBlock b{};
  TryAddress32(BuildDateText, &b.buildDate);
  std::snprintf(b.version, sizeof b.version, "%d.%02d", 4, 0);
  DialogueLoans loans;
  loans.LendText(BuildDateText);
  RunOnBlock(ABOUT_DIALOGUE, &b, sizeof b, &loans);
}

}  // namespace

void AddSettingsCommands() {
  CommandTable[COMMAND_STEPS] = StepsCommand;
  CommandTable[COMMAND_RATES] = RatesCommand;
  CommandTable[COMMAND_HELP] = HelpCommand;
  CommandTable[COMMAND_ABOUT] = AboutCommand;
}
