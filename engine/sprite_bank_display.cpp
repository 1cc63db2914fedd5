/*
 * Passes the world's sprite bank, sprite placements and save areas to the display side, working on
 * the display driver that is current at the moment of the call. Placement writes go through
 * Placement, which turns a missing table or a number out of range into no action. Save areas are
 * kept per driver index, so switching displays does not mix up their blocks.
 */
#include "engine/sprite_bank_display.h"

#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"

namespace {

std::uint8_t* g_saveAreas[DRIVERS_PER_CLASS];
// At file scope, so the address handed to the driver stays valid after the call returns.
SpriteBankRequest g_request;

int Current() { return CurrentDriverIndex[DRIVER_CLASS_DISPLAY]; }

SpritePlacement* Placement(int i) {
  const int d = Current();
  if (d < 0 || d >= DRIVERS_PER_CLASS || WorldSpritePlacements[d] == nullptr) return nullptr;
  if (i < 0 || i >= WORLD_SPRITE_PLACEMENTS) return nullptr;
  return &WorldSpritePlacements[d][i];
}

}  // namespace

std::uint16_t TellDisplaySpriteBank(std::uint16_t count, std::uint32_t directory, std::uint16_t flags,
                            std::uint32_t* pairs) {
  *pairs = 0;
  // No display open yet: there is nobody to tell.
  if (DriverAt(DRIVER_CLASS_DISPLAY, Current()) == nullptr) return 0;
  g_request = SpriteBankRequest{count, directory, flags};
  const DriverWord answer = CallDriverSlot(DRIVER_CLASS_DISPLAY, Current(), DISPLAY_SLOT_SET_SPRITE_BANK,
                                           reinterpret_cast<DriverWord>(&g_request));
  const auto* reply = reinterpret_cast<const SpriteBankReply*>(answer);
  // An answer that is just the request's own address is no reply record and counts as failure,
  // like null.
  if (reply == nullptr || answer == reinterpret_cast<DriverWord>(&g_request)) return 0xFFFF;
  *pairs = reply->entries;
  return reply->status;
}

std::uint8_t* ResizeWorldSpriteSaveArea(std::uint32_t size) {
  const int d = Current();
  // The limit keeps the size positive once it is cast to a signed 32-bit number.
  if (d < 0 || d >= DRIVERS_PER_CLASS || size > 0x7FFFFF00u) return nullptr;
  void* area = ReallocateMemory(g_saveAreas[d], static_cast<std::int32_t>(size));
  // Stored only on success; after a failure the earlier pointer stays for
  // FreeWorldSpriteSaveAreas.
  if (area != nullptr) g_saveAreas[d] = static_cast<std::uint8_t*>(area);
  return static_cast<std::uint8_t*>(area);
}

void PlaceWorldSprite(int i, std::uint16_t width, std::uint16_t height, std::uint16_t shown,
                 std::uint32_t handle, std::uint8_t* saveArea) {
  SpritePlacement* p = Placement(i);
  if (p == nullptr) return;
  p->width = width;
  p->height = height;
  p->shown = shown;
  p->imageHandle = handle;
  std::uint32_t area = 0;
  // The record holds a 32-bit address; an area without one is entered as 0.
  p->saveArea = TryAddress32(saveArea, &area) ? area : 0;
}

void SizeWorldSprite(int i, std::uint16_t width, std::uint16_t height) {
  if (SpritePlacement* p = Placement(i)) {
    p->width = width;
    p->height = height;
  }
}

void FreeWorldSpriteSaveAreas() {
  for (std::uint8_t*& area : g_saveAreas) {
    FreeMemory(area);
    area = nullptr;
  }
}

void ForgetWorldSpriteTable() {
  // The display draws nothing more from the world's sprite bank.
  std::uint32_t pairs = 0;
  TellDisplaySpriteBank(0, 0, 1, &pairs);
  for (SpritePlacement* placements : WorldSpritePlacements) {
    if (placements == nullptr) continue;
    for (int i = 0; i < WORLD_SPRITE_PLACEMENTS; ++i) placements[i] = SpritePlacement{};
  }
  WorldSpriteCount = 0;
}
