// The keyboard focus and its negotiated moves between items and dialogues,
// the TAB and default-item searches, the text cursor, and the services an
// item's handler uses for itself while it runs (its variable offset, its
// buffer, its hit rects, its state and its dialogue's requests).
#pragma once

#include <cstdint>

#include "dialogue/dialogue_index.h"

struct ItemMessage;

std::int16_t FocusRelation(std::int16_t d, std::uint16_t item);
std::int16_t SetFocusItem(std::int16_t d, std::uint16_t item);
std::int16_t SwitchFocusToItem(std::int16_t d, std::uint16_t item, std::uint16_t reason);
std::int16_t FocusToParent();
std::int16_t FocusToChild();
std::uint16_t FindFocusableItem(std::int16_t d, std::uint16_t from, std::int16_t direction);
std::uint16_t FindDefaultItem(std::int16_t d);
std::int16_t IsItemActive(std::int16_t d, std::uint16_t item);
std::uint32_t ItemFlags(std::int16_t d, std::uint16_t item);

void TakeTextCursor();
void ReleaseTextCursor();

// ---- The current item (the dispatch context) --------------------------------

std::uint32_t GetItemVariableOffset();
void SetItemVariableOffset(std::uint32_t offset);
void* AllocateItemBuffer(std::int32_t size);
void* GetItemBuffer();
// Appends a hit rect to the current item (its rects must be added together).
void AddItemSubRect(const ItemHitRect& rect);
ItemHitRect* FindItemSubRect(std::uint16_t part);
// AddItemSubRect of the message's rectangle as part 1 with the pointer image
// and `mask`, only for items whose flags have 0x8000.
void AddItemHitRect(const ItemMessage* message, std::uint16_t pointerImage, std::uint16_t mask);

void RequestDialogueClose();
void RequestDialogueAction();
void SetDialogueFlags(std::uint32_t bits);
void ClearDialogueFlags(std::uint32_t bits);
void SetItemState(std::uint32_t bits);
void ClearItemState(std::uint32_t bits);
std::int16_t TestItemState(std::uint32_t bits);
