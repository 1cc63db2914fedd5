// Drawing the open dialogues into display list 0 and keeping the screen
// under each of them, so that overlapping dialogues can be lifted off, drawn
// under and put back.
#pragma once

#include <cstdint>

struct ItemMessage;
struct OpenItem;

// A saved screen area: the display driver's sprite save record (u16 mode,
// i16 x, i16 y, u16 width, u16 height, then the covered pixels), allocated
// from the low arena.
void* SaveBackground(std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1);
// Saves the screen area again into an existing image (corners in any order).
void GrabScreenArea(void* image, std::int16_t x0, std::int16_t y0, std::int16_t x1, std::int16_t y1);
// Puts an image back and frees it; PutBackImage keeps it.
void RestoreBackground(void* image);
void PutBackImage(void* image);
void FreeScreenImage(void* image);

struct OverlapEntry {
  std::int16_t x0, y0, x1, y1;
  void* image;
  std::uint8_t onScreen;
  std::uint8_t hasBackground;
};
struct OverlapList {
  OverlapEntry entries[6];
  std::int16_t first;  // dialogue number of entries[0]
};
std::int16_t BuildOverlapList(OverlapList* list, std::int16_t d);
void LiftOverlapping(OverlapList* list, int i, int n, bool liftSelf);
void RestoreLifted(OverlapList* list, int a, int b);

// Drawing queued into list 0 that is not presented yet.
extern std::uint8_t DialogueDrawingPending;

void DrawItemTree(ItemMessage* message, OpenItem* items, std::uint16_t item);
void DrawDialogueItems(std::int16_t d);
void DrawDialogue(std::int16_t d, std::int16_t flush);
void FlushDialogueDrawing();
// Redraws the current item's link item and its subtree.
void RedrawItem();

std::int16_t RefreshDialoguesForRun(std::int16_t flush);
void TakeDownModelessDialogues(std::int16_t flush);
