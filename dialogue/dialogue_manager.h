// The dialogue manager: opens a dialogue with its layout on the table of
// open dialogues (dialogue_index.h), closes it alone or with its chain of
// children, keeps the table without gaps as entries go, brings a dialogue to
// the front and moves it; sends an item its messages and reads its
// attributes as its own handler would.
#pragma once

#include <cstdint>

#include "dialogue/dialogue_index.h"

struct ItemMessage;

// The position the next layout gives its dialogue (-1: none).
extern std::int16_t NextOpenX;
extern std::int16_t NextOpenY;

// Puts the table back to the background root alone, the focus on it, the
// cursor free, the group 0 (start-up and tests). Frees nothing.
void ResetDialogueManager();

// Gives the background root the size of the current display (at least
// 1280 x 1024), so that a pointer anywhere on a larger display still meets
// it.
void SizeBackgroundRoot();

// ---- Open and close ---------------------------------------------------------

// Opens a dialogue on a variable block of `variableBlockSize` bytes. The
// program's own openers give the size; 0 (a library's block, a saved one)
// measures it as MeasureVariableBlock does, and a block that lies in no
// memory it can be measured in is no block. The memory lent with the block
// is `loans`, or when null the current loans if they go with this block. The
// new entry number, or -1.
std::int16_t OpenDialogue(std::uint8_t* record, std::int16_t parent, std::uint8_t* variableBlock,
                          std::uint32_t variableBlockSize = 0, const DialogueLoans* loans = nullptr);
std::int16_t LayoutDialogue(OpenItem** items, std::uint8_t* record);
void LayoutItemTree(OpenItem* items, std::uint16_t parentNo, std::uint16_t itemNo, std::uint16_t count,
                    std::int32_t px0, std::int32_t py0, std::int32_t px1, std::int32_t py1);
std::int16_t CloseDialogue(std::int16_t d, std::int16_t flush);
std::int16_t CloseDialogueChain(std::int16_t d);
void CloseFocusedChain();
std::int16_t CloseDialogueByName(const char* name);
void RemoveDialogueIndexEntry(std::int16_t d);
std::int16_t BringDialogueToFront(std::int16_t d);
void MoveDialogue(std::int16_t d);
std::int16_t SetNextOpenPosition(std::int16_t x, std::int16_t y);
void OpenNextAsChild();
extern bool OpenAsChildFlag;

// ---- Messages ---------------------------------------------------------------

// Fills the head of an ItemMessage for item `item` of dialogue d: 1, or 0
// with message 2961 or 2962.
std::int16_t PrepareItemMessage(ItemMessage* message, std::int16_t d, std::uint16_t item,
                                std::uint16_t code, std::uint16_t length);
// Prepares and sends; 0 when it cannot be prepared.
std::int32_t SendToItem(std::int16_t d, std::uint16_t item, std::uint16_t code);

// The name (attribute 9) of an open dialogue, read with its own block.
const char* OpenDialogueNameOf(std::int16_t d);

// ---- Reading an open item ----------------------------------------------------

// Attribute n of an open item, read with its dialogue's block and the item's
// variable offset current, as its own handler would.
std::int32_t GetOpenItemAttrInt(std::int16_t d, std::uint16_t item, int n);
const char* GetOpenItemAttrString(std::int16_t d, std::uint16_t item, int n);
