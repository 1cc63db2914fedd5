// The pick list: one or several entries of a list of names chosen in the
// system dialogue "EDIT_PICKLIST", eleven rows over a scrolling panel. On OK
// the caller's array comes back holding the chosen entries in the order in
// which they were chosen.
#pragma once

#include <cstdint>

#include "world/pick_list_entry.h"


constexpr std::uint32_t PICK_SINGLE = 0x1;        // one choice; clear and select-all hidden
constexpr std::uint32_t PICK_KEEP_ORDER = 0x2;    // no sorting
constexpr std::uint32_t PICK_SKIP_FLAGGED = 0x4;  // entries with flags left out, item 18 shown
constexpr std::uint32_t PICK_KEEP_ITEM_18 = 0x8000;

// Called on the refresh result with the array; answers the array to show
// from then on.
using PickListRefresh = PickListEntry* (*)(PickListEntry* entries);

// The array on OK (empty when nothing was chosen), null on cancel, when the
// dialogue is missing, the list is empty or memory runs out. Service slot 54.
PickListEntry* RunPickList(std::uint32_t tag, PickListEntry* entries, std::uint32_t options,
                           PickListRefresh refresh);

// Names in lower case first, then exactly: -1, 0, 1.
int ComparePickNames(const char* a, const char* b);
void SortPickList(PickListEntry* entries, int n);
