// The pick list.
#include "dialogue/pick_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/text_case.h"
#include "world/memory_blocks.h"
#include "engine/base/alert_box.h"

namespace {

// Lets the user choose names in a dialogue that ends with a result code at each action and is run
// again until OK or cancel. RunPickList has BuildWorkList copy the caller's list into a block the
// dialogue can show, then after each run changes the choices in PickState, marks the rows and
// starts over. Choices are kept as a linked chain of entry numbers, newest first, which preserves
// the order of choosing. On OK the chain is written back over the caller's array, so that array is
// both input and output.
constexpr char PICK_DIALOGUE[] = "EDIT_PICKLIST";
constexpr std::uint16_t ITEM_CLEAR = 2;
constexpr std::uint16_t ITEM_ALL = 3;
constexpr std::uint16_t ITEM_PANEL = 6;
constexpr std::uint16_t FIRST_ROW = 7;
constexpr int ROWS = 11;
constexpr std::uint16_t ITEM_OPTIONAL = 18;
constexpr std::uint16_t OLD_ATTR_MINIMUM = 48;
constexpr std::uint16_t OLD_ATTR_MAXIMUM = 56;
constexpr std::int32_t ENTRY = sizeof(PickListEntry);
constexpr std::uint32_t RESULT_CLEAR = 0x54000001;
constexpr std::uint32_t RESULT_ALL = 0x54000002;
constexpr std::uint32_t RESULT_REFRESH = 0x54000003;
constexpr std::uint32_t RESULT_FIRST_ROW = 0x54000010;
// The two marks must differ: the entry chosen first has CHAIN_END as its link and still counts as
// chosen.
constexpr std::int32_t NOT_CHOSEN = -1;
constexpr std::int32_t CHAIN_END = -2;

const char* NameOf(const PickListEntry& e) {
  const char* name = static_cast<const char*>(PointerFrom32(e.name));
  return name != nullptr ? name : "";
}

// The work list (the tag word, then entries 0..n, entry 0 the header whose
// first word is the panel's value) and the chain of choices. The names the
// rows show are copies, one after another behind the entries: that one run
// is lent to the dialogue to be read only, and the caller's own entries (by
// work-list number) are what a choice hands back.
struct PickState {
  std::uint8_t* block = nullptr;  // the tag word's address
  int n = 0;
  std::uint32_t namesSize = 0;
  std::vector<PickListEntry> callers;  // callers[k]: the caller's entry shown as k
  std::vector<std::int32_t> links;  // links[k]: the entry chosen before k; -1 not chosen
  std::int32_t head = CHAIN_END;
  int count = 0;

  // Entries start behind the 4-byte tag, so they are numbered from 1 and Entries()[0] is the
  // header.
  PickListEntry* Entries() const { return reinterpret_cast<PickListEntry*>(block + 4); }
  std::uint8_t* VariableBlock() const { return block + 4; }
  std::uint32_t VariableBlockSize() const { return static_cast<std::uint32_t>(ENTRY * (n + 1)); }
  const std::uint8_t* Names() const { return VariableBlock() + VariableBlockSize(); }
  std::uint32_t PanelValue() const { return ReadU32LE(VariableBlock()); }
  // There are n + 1 links so that an entry's number is its index; link 0 is not used.
  void ClearChoices() {
    links.assign(static_cast<std::size_t>(n) + 1, NOT_CHOSEN);
    head = CHAIN_END;
    count = 0;
  }
};

// Copies the wanted entries and their names into one new block, sorts them and forgets all
// choices. The input ends at the first entry whose name is 0. On false the block is null and n may
// already have changed, so the state must not be shown.
bool BuildWorkList(PickState* s, std::uint32_t tag, const PickListEntry* entries, std::uint32_t options) {
  std::vector<PickListEntry> kept;
  for (const PickListEntry* e = entries; e != nullptr && e->name != 0; ++e) {
    if ((options & PICK_SKIP_FLAGGED) != 0 && e->flags != 0) continue;
    kept.push_back(*e);
  }
  FreeMemory(s->block);
  // Cleared at once, so that the early returns below do not leave a pointer to freed memory for
  // the caller to free again.
  s->block = nullptr;
  s->n = static_cast<int>(kept.size());
  if (s->n == 0) return false;
  std::int64_t names = 0;
  for (const PickListEntry& e : kept) names += static_cast<std::int64_t>(std::strlen(NameOf(e))) + 1;
  const std::int64_t bytes = 4 + std::int64_t{ENTRY} * (s->n + 1) + names;
  // The size is summed in 64 bits and checked here because AllocateMemory takes a signed 32-bit
  // count.
  if (bytes > 0x7FFFFF00) return false;
  s->block = static_cast<std::uint8_t*>(AllocateMemory(static_cast<std::int32_t>(bytes)));
  if (s->block == nullptr) return false;
  // Zeroing also sets the panel value in the header to 0, so a new or refreshed list starts at its
  // first entry.
  std::memset(s->block, 0, static_cast<std::size_t>(bytes));
  s->namesSize = static_cast<std::uint32_t>(names);
  WriteU32LE(s->block, tag);
  // Copy k of the names lies at copies[k - 1]; they ascend, so a copy's
  // address finds its caller's entry after the sort.
  std::vector<std::uint32_t> copies;
  auto* to = const_cast<std::uint8_t*>(s->Names());
  PickListEntry* work = s->Entries() + 1;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const char* name = NameOf(kept[i]);
    const std::size_t length = std::strlen(name) + 1;
    std::memcpy(to, name, length);
    work[i] = kept[i];
    const std::uint32_t copy = Address32(to);
    work[i].name = copy;
    copies.push_back(copy);
    to += length;
  }
  if ((options & PICK_KEEP_ORDER) == 0) SortPickList(work, s->n);
  s->callers.assign(static_cast<std::size_t>(s->n) + 1, PickListEntry{});
  for (int k = 1; k <= s->n; ++k) {
    const std::uint32_t copy = s->Entries()[k].name;
    // Every copy has its own address, even when two names are equal, so each sorted entry finds
    // exactly its own original. The callers' entries keep the caller's name addresses and stay
    // valid after the block is freed.
    const auto at = std::lower_bound(copies.begin(), copies.end(), copy);
    s->callers[static_cast<std::size_t>(k)] = kept[static_cast<std::size_t>(at - copies.begin())];
  }
  s->ClearChoices();
  return true;
}

void ShowItem(std::uint8_t* dialogue, std::uint16_t id, bool shown) {
  if (shown) {
    QDX_ClearItemFlags(dialogue, id, ITEM_FLAG_HIDDEN);
  } else {
    QDX_SetItemFlags(dialogue, id, ITEM_FLAG_HIDDEN);
  }
}

// The rows show 0x80 exactly when the entry they show is chosen.
void MarkRows(std::uint8_t* dialogue, const PickState& s) {
  // The panel value is a byte offset into the entries: at 3 * ENTRY, first is 3 and the top row
  // shows entry 4.
  const std::uint32_t first = s.PanelValue() / ENTRY;
  for (int r = 0; r < ROWS; ++r) {
    const std::uint32_t k = first + static_cast<std::uint32_t>(r) + 1;
    if (k > static_cast<std::uint32_t>(s.n)) break;
    if (s.links[k] != NOT_CHOSEN) {
      QDX_SetItemFlags(dialogue, static_cast<std::uint16_t>(FIRST_ROW + r), ITEM_FLAG_SELECTED);
    } else {
      QDX_ClearItemFlags(dialogue, static_cast<std::uint16_t>(FIRST_ROW + r), ITEM_FLAG_SELECTED);
    }
  }
}

void PrepareDialogue(std::uint8_t* dialogue, const PickState& s, std::uint32_t options) {
  for (int r = 0; r < ROWS; ++r) {
    QDX_ClearItemFlags(dialogue, static_cast<std::uint16_t>(FIRST_ROW + r), ITEM_FLAG_SELECTED);
  }
  QDX_SetItemAttrIn(dialogue, ITEM_PANEL, OLD_ATTR_MINIMUM, 0);
  // The highest offset puts the last entry in the top row.
  QDX_SetItemAttrIn(dialogue, ITEM_PANEL, OLD_ATTR_MAXIMUM, (s.n - 1) * ENTRY);
}

// Chooses entry k, or takes the choice back; k must be 1 to n. Choosing 5 and then 2 gives head =
// 2, links[2] = 5 and links[5] = CHAIN_END.
void Toggle(PickState* s, std::int32_t k) {
  if (s->links[static_cast<std::size_t>(k)] != NOT_CHOSEN) {
    if (s->head == k) {
      s->head = s->links[static_cast<std::size_t>(k)];
    } else {
      // The chain is linked one way only, so the entry pointing at k has to be searched for and
      // made to skip it.
      for (int p = 1; p <= s->n; ++p) {
        if (s->links[static_cast<std::size_t>(p)] == k) {
          s->links[static_cast<std::size_t>(p)] = s->links[static_cast<std::size_t>(k)];
          break;
        }
      }
    }
    s->links[static_cast<std::size_t>(k)] = NOT_CHOSEN;
    --s->count;
  } else {
    s->links[static_cast<std::size_t>(k)] = s->head;
    s->head = k;
    ++s->count;
  }
}

}  // namespace

int ComparePickNames(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  for (std::size_t i = 0;; ++i) {
    // Case is ignored at first, so "apple" comes before "Banana"; a name that is the beginning of
    // another comes first.
    const char ca = AsciiLower(a[i]), cb = AsciiLower(b[i]);
    if (ca != cb) {
      if (ca == 0) return -1;
      if (cb == 0) return 1;
      return static_cast<unsigned char>(ca) > static_cast<unsigned char>(cb) ? 1 : -1;
    }
    if (ca == 0) break;
  }
  // Names equal but for case are ordered by their bytes, "ABC" before "abc", so 0 means identical
  // names.
  const int exact = std::strcmp(a, b);
  return exact > 0 ? 1 : (exact < 0 ? -1 : 0);
}

// A comb sort: far-apart entries are swapped first, with the gap shrinking to three quarters each
// pass. It ends after a pass at gap 1 without a swap. Identical names may change their order.
void SortPickList(PickListEntry* entries, int n) {
  int gap = n;
  bool swapped = true;
  while (swapped || gap >= 2) {
    gap = (gap * 3) >> 2;
    if (gap == 0) gap = 1;
    // Gaps of 9 and 10 are replaced by 11, from which the sequence runs 8, 6, 4, 3, 2, 1.
    if (gap == 9 || gap == 10) gap = 11;
    swapped = false;
    for (int i = 0; i + gap < n; ++i) {
      if (ComparePickNames(NameOf(entries[i]), NameOf(entries[i + gap])) == 1) {
        PickListEntry t = entries[i];
        entries[i] = entries[i + gap];
        entries[i + gap] = t;
        swapped = true;
      }
    }
  }
}

PickListEntry* RunPickList(std::uint32_t tag, PickListEntry* entries, std::uint32_t options,
                           PickListRefresh refresh) {
  std::uint8_t* dialogue = LocateDialogue(PICK_DIALOGUE);
  if (dialogue == nullptr || entries == nullptr) return nullptr;
  PickState s;
  // A failure up to here leaves the caller's array untouched, unlike a cancel later on.
  if (!BuildWorkList(&s, tag, entries, options)) return nullptr;
  PrepareDialogue(dialogue, s, options);
  ShowItem(dialogue, ITEM_CLEAR, (options & PICK_SINGLE) == 0);
  ShowItem(dialogue, ITEM_ALL, (options & PICK_SINGLE) == 0);
  if ((options & PICK_KEEP_ITEM_18) == 0) ShowItem(dialogue, ITEM_OPTIONAL, (options & PICK_SKIP_FLAGGED) != 0);
  std::uint32_t r = 0;
  for (;;) {
    // The loans are made anew for each run because a refresh replaces the block, and the inner
    // scope ends before that block can be freed.
    DialogueLoans loans;
    loans.Lend(s.Names(), s.namesSize, false);
    {
      const DialogueBlockScope scope(s.VariableBlock(), s.VariableBlockSize(), &loans);
      r = RunNamedDialogue(PICK_DIALOGUE);
    }
    if (r == DIALOGUE_RESULT_OK || r == DIALOGUE_RESULT_CANCEL) break;
    if (r == RESULT_CLEAR) {
      s.ClearChoices();
    } else if (r == RESULT_ALL) {
      // Toggle would drop entries already chosen, so the chain is emptied first; adding 1 to n
      // then makes the order of choosing the shown order.
      s.ClearChoices();
      for (int k = 1; k <= s.n; ++k) Toggle(&s, k);
    } else if (r == RESULT_REFRESH && refresh != nullptr) {
      PickListEntry* fresh = refresh(entries);
      // From here on the refreshed array is also the one that receives the result, so it needs
      // room for its entries and the end mark.
      if (fresh != nullptr) entries = fresh;
      if (!BuildWorkList(&s, tag, entries, options)) {
        r = DIALOGUE_RESULT_CANCEL;
        break;
      }
      PrepareDialogue(dialogue, s, options);
    } else if (r >= RESULT_FIRST_ROW && r < RESULT_FIRST_ROW + ROWS) {
      // Row number plus scroll position: the third row with the panel at 3 * ENTRY gives 2 + 1 + 3
      // = 6. Rows past the end of the list are ignored.
      const auto k = static_cast<std::int32_t>(r - RESULT_FIRST_ROW + 1 + s.PanelValue() / ENTRY);
      if (k >= 1 && k <= s.n) {
        // The old choice is dropped before the toggle, so picking the chosen entry again leaves it
        // chosen.
        if ((options & PICK_SINGLE) != 0 && s.head != CHAIN_END) {
          s.links[static_cast<std::size_t>(s.head)] = NOT_CHOSEN;
          s.head = CHAIN_END;
          s.count = 0;
        }
        Toggle(&s, k);
      }
    } else if (r == DIALOGUE_RESULT_NOTHING) {
      // The run gave way (the program is ending): as cancel.
      r = DIALOGUE_RESULT_CANCEL;
      break;
    }
    MarkRows(dialogue, s);
  }
  PickListEntry* result = nullptr;
  if (r == DIALOGUE_RESULT_OK && s.block != nullptr) {
    // The end mark fits even when everything is chosen, since it then falls at or before the
    // input's own end mark.
    entries[s.count].name = 0;
    int at = s.count - 1;
    // The chain runs from newest to oldest, so the array is filled from the back: after choosing 5
    // and then 2, entry 2 goes to index 1 and entry 5 to index 0. Reading from callers keeps the
    // overwriting harmless.
    for (std::int32_t k = s.head; k >= 1 && at >= 0; k = s.links[static_cast<std::size_t>(k)]) {
      entries[at--] = s.callers[static_cast<std::size_t>(k)];
    }
    result = entries;
  } else {
    // Cancelling empties the array too, so a caller that still needs the list must keep its own
    // copy.
    entries[0].name = 0;
  }
  FreeMemory(s.block);
  return result;
}
