// The text caret.
#include "dialogue/text_caret.h"

#include "dialogue/dialogue_index.h"
#include "dialogue/item_labels.h"
#include "engine/display_sprites.h"
#include "engine/driver_open.h"
#include "platform/address_space.h"
#include "render/draw_2d.h"
#include "world/memory_blocks.h"

// Shows the caret by presenting the frame again: ShowCaret, HideCaret and BlinkCaret change the
// state here and then present. CaretBeforePresent saves the pixels and adds the bar,
// CaretAfterPresent puts the pixels back, and g_in_frame ties the two calls together, so they must
// come in that order. MoveCaret and SetCaretLook hide the caret before they change it and show it
// again only if it was shown.
CaretState Caret;

namespace {

constexpr std::int16_t BLINK_MS = 500;
// Bytes kept ahead of the saved pixels: a bar of 2 by 16 needs 10 + 32 = 42 bytes.
constexpr std::size_t SAVE_HEAD = 10;

// The pixels under the bar while it is drawn into the frame.
std::uint8_t* g_save = nullptr;
std::size_t g_save_size = 0;
// True from a CaretBeforePresent that saved pixels to the next CaretAfterPresent. It stops a
// nested call from saving the bar itself as background.
bool g_in_frame = false;

SpritePlacement* BarRecord(int* w, int* h) { return GetSpriteSize(-Caret.sprite, w, h); }

bool OwnerValid() {
  // The range test comes first, because the dialogue number is then used as an index that starts
  // at 1.
  auto d = static_cast<std::int16_t>(CursorDialogue);
  return d >= 1 && d <= DialogueCount && CursorItem < DialogueIndex[d].itemCount &&
         DialogueIndex[d].items[CursorItem].record != nullptr;
}

// A save record large enough for the bar; null when there is none.
std::uint8_t* SaveRecord(int w, int h) {
  std::size_t need = SAVE_HEAD + static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // The buffer only grows. Its old content is not needed, so it is freed first, and a failed
  // allocation leaves size 0 so that the next call tries again.
  if (need > g_save_size) {
    FreeMemory(g_save);
    g_save = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(need)));
    g_save_size = g_save != nullptr ? need : 0;
  }
  return g_save;
}

void PresentWithCaret() {
  CaretBeforePresent();
  PresentFrame();
  CaretAfterPresent();
}

}  // namespace

void ResetCaret() {
  Caret = CaretState{0, 1, 0, 0, -1, -1, BLINK_MS, BLINK_MS, 0, 0, 0};
  g_in_frame = false;
}

namespace {
struct CaretStart {
  CaretStart() { ResetCaret(); }
} g_caret_start;
}  // namespace

std::int16_t HideCaret() {
  std::int16_t was = static_cast<std::int16_t>(Caret.shown);
  if (Caret.shown != 0 && Caret.phase == 0) {
    // Cleared before the present, so that the frame goes out without the bar. In the off phase
    // there is no bar to remove and no present is needed.
    Caret.shown = 0;
    PresentFrame();
  }
  Caret.shown = 0;
  return was;
}

std::int16_t ShowCaret() {
  std::int16_t was = static_cast<std::int16_t>(Caret.shown);
  int w = 0, h = 0;
  if (Caret.shown == 0 && BarRecord(&w, &h) != nullptr) {
    Caret.shown = 1;
    // In the off phase nothing is drawn yet; a later BlinkCaret brings the bar up.
    if (Caret.phase == 0) DrawCaret();
  }
  return was;
}

void MoveCaret(std::int16_t x, std::int16_t y) {
  std::int16_t was = HideCaret();
  if (!OwnerValid()) DialogueFatal("Cursor control request not from owner");
  const OpenItem& owner = DialogueIndex[CursorDialogue].items[CursorItem];
  Caret.x = static_cast<std::int16_t>(owner.x0 + x);
  Caret.y = static_cast<std::int16_t>(owner.y0 + y);
  CursorX = Caret.x;
  CursorY = Caret.y;
  if (was != 0) ShowCaret();
}

void SetCaretLook(std::uint8_t a, std::uint8_t b, std::uint16_t font) {
  std::int16_t was = HideCaret();
  Caret.font = font;
  Caret.colourA = a;
  Caret.colourB = b;
  // Stored with the sign turned, and BarRecord turns it back for the lookup.
  Caret.sprite = static_cast<std::int16_t>(-CaretSpriteForFont(font));
  if (was != 0) ShowCaret();
}

void BlinkCaret() {
  if (Caret.shown == 0) return;
  std::uint32_t now = ReadTickCounter();
  // Unsigned subtraction stays right when the counter wraps: from 0xFFFFFF00 to 0x00000100 gives
  // 512, which is past a time of 500.
  std::uint32_t since = now - Caret.lastFlip;
  if (since < static_cast<std::uint32_t>(Caret.onTime)) return;
  if (Caret.phase != 0 && since < static_cast<std::uint32_t>(Caret.offTime)) return;
  Caret.phase = Caret.phase == 0 ? 1 : 0;
  Caret.lastFlip = now;
  DrawCaret();
}

void DrawCaret() {
  if (Caret.shown == 0) return;
  LeavePointerHook();
  PresentWithCaret();
  EnterPointerHook();
}

void CaretBeforePresent() {
  if (Caret.shown == 0 || g_in_frame) return;
  int w = 0, h = 0;
  SpritePlacement* bar = BarRecord(&w, &h);
  std::uint8_t* save = bar != nullptr ? SaveRecord(w, h) : nullptr;
  std::uint32_t saveAddress = 0;
  // The request holds a 32-bit address, so without a reachable save buffer the bar is not drawn at
  // all.
  if (save == nullptr || !TryAddress32(save, &saveAddress)) return;
  LeavePointerHook();
  SpritePlacement request = *bar;
  request.x = static_cast<std::uint16_t>(Caret.x + static_cast<std::int16_t>(bar->hotSpotX));
  request.y = static_cast<std::uint16_t>(Caret.y + static_cast<std::int16_t>(bar->hotSpotY));
  request.shown = SPRITE_SHOWN_AT_PRESENT;
  request.saveArea = saveAddress;
  request.imageHandle = 0;
  CallCurrentDisplay(DISPLAY_SLOT_DRAW_SPRITE, &request);
  // The first request only saves the background; the bar itself is drawn by this second one. In
  // the off phase the restore simply puts the same pixels back.
  if (Caret.phase == 0) {
    request = *bar;
    request.x = static_cast<std::uint16_t>(Caret.x + static_cast<std::int16_t>(bar->hotSpotX));
    request.y = static_cast<std::uint16_t>(Caret.y + static_cast<std::int16_t>(bar->hotSpotY));
    request.shown = SPRITE_SHOWN_AT_PRESENT;
    request.saveArea = 0;
    CallCurrentDisplay(DISPLAY_SLOT_DRAW_SPRITE, &request);
  }
  g_in_frame = true;
  EnterPointerHook();
}

void CaretAfterPresent() {
  if (!g_in_frame) return;
  g_in_frame = false;
  if (g_save != nullptr) CallCurrentDisplay(DISPLAY_SLOT_RESTORE_SPRITE, g_save);
}
