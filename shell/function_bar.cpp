/*
 * Turns the buttons of a dialogue into the labels held in g_labels. A new name leads to a lookup,
 * a reset of the labels and a walk over the dialogue's records, which cleans each button text and
 * stores it in the next free slot. FunctionBarSource keeps the name for the next comparison.
 */
#include "shell/function_bar.h"

#include <cstdio>
#include <cstring>

#include "dialogue/dialogue_records.h"
#include "dialogue/item_kinds.h"
#include "engine/driver_open.h"
#include "include/little_endian.h"

char FunctionBarSource[256] = "UNKNOWN";

namespace {

std::string g_labels[FUNCTION_BAR_LABELS] = {"NONE", "NONE", "NONE", "NONE", "NONE", "NONE", "NONE", "NONE"};

constexpr std::size_t kLabelCharacters = 32;

// A button's text as a label: carriage returns and slashes become blanks and
// every run of blanks one blank.
std::string LabelOf(const char* text) {
  std::string label;
  // The limit counts characters read, not kept: "GO\r/UP" uses six of the 32 and gives "GO UP".
  for (std::size_t i = 0; i < kLabelCharacters && text[i] != '\0'; ++i) {
    char c = text[i];
    if (c == '\r' || c == '/') c = ' ';
    if (c == ' ' && !label.empty() && label.back() == ' ') continue;
    label += c;
  }
  return label;
}

}  // namespace

const std::string& FunctionBarLabel(int i) {
  // Static, so the reference returned for an index out of range stays valid.
  static const std::string none;
  return i >= 0 && i < FUNCTION_BAR_LABELS ? g_labels[i] : none;
}

int SetFunctionBarLabel(int i, const char* text) {
  if (i >= 0 && i < FUNCTION_BAR_LABELS) g_labels[i] = text != nullptr ? text : "";
  return 0;
}

void FillFunctionBarLabels(const std::uint8_t* dialogue, int counter) {
  if (dialogue == nullptr) return;
  // The dialogue's own size bounds the walk.
  const std::int32_t size = GetItemAttrInt(dialogue, ATTR_VALUE);
  std::int32_t at = 0;
  for (bool first = true; at + static_cast<std::int32_t>(DIALOGUE_RECORD_HEAD) <= size; first = false) {
    const std::uint8_t* record = dialogue + at;
    if (ItemKind(record) == DIALOGUE_END_WORD) break;
    // The walk starts on the dialogue's own record, so only a later record with this flag ends it.
    if (!first && (static_cast<std::uint32_t>(GetItemAttrInt(record, ATTR_FLAGS)) & ITEM_FLAG_DIALOGUE) != 0) break;
    if (ItemKind(record) == ITEM_KIND_BUTTON) {
      const char* text = GetItemAttrString(record, ATTR_NAME);
      if (text != nullptr && counter < FUNCTION_BAR_LABELS) {
        SetFunctionBarLabel(counter, LabelOf(text).c_str());
        ++counter;
      }
    }
    const std::uint16_t length = ItemSize(record);
    // A length of zero would keep the walk on the same record for ever.
    if (length < DIALOGUE_RECORD_HEAD) break;
    at += length;
  }
}

void SetFunctionBarLabels(const char* name) {
  if (name == nullptr || std::strcmp(name, FunctionBarSource) == 0) return;
  const std::uint8_t* dialogue = FindDialogueByName(name);
  // An unknown name leaves the old labels and source name untouched.
  if (dialogue == nullptr) return;
  std::snprintf(FunctionBarSource, sizeof FunctionBarSource, "%s", name);
  // Clears leftovers: a dialogue with three buttons leaves the last five labels at "NONE".
  for (int i = 0; i < FUNCTION_BAR_LABELS; ++i) SetFunctionBarLabel(i, "NONE");
  FillFunctionBarLabels(dialogue, 0);
}

void SetFunctionBarLabelsFromMenu() { SetFunctionBarLabels(PropertyMenuName); }
