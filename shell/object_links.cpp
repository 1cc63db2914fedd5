/*
 * Finds the web link that applies to the object under the pointer, shows it through the cursor and
 * the status text, and passes it on when the object is activated. UpdateHyperlinkHover drives the
 * rest: FindObjectHyperlink climbs from the object through its parents and has
 * ReadHyperlinkKeywords parse each text on the way. CurrentCursor and ShownHoverText remember what
 * is on display, so a hover that has not changed sends no further messages.
 */
#include "shell/object_links.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/host/viewer_service_record.h"
#include "include/library_status.h"
#include "include/little_endian.h"
#include "include/object_records.h"
#include "platform/address_space.h"
#include "platform/message_queue.h"
#include "platform/text_case.h"
#include "shell/main_frame.h"
#include "shell/shell_strings.h"
#include "shell/view.h"
#include "world/object_index.h"
#include "world/object_tree.h"

// Larger than a HYPERLINK_FIELD_SIZE field, so a description or address is kept whole for the
// comparison with the next one.
char ShownHoverText[264] = {};

namespace {

constexpr std::uint16_t kTriggerActivated = 0x0001;
constexpr std::uint16_t kTriggerBit12 = 0x1000;
constexpr std::uint16_t kTriggerBit13 = 0x2000;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The value after a keyword: white space skipped, then up to the next white
// space (or, quoted, up to the closing quote). Longer values are cut to 255
// characters.
void CopyValue(std::string_view text, std::size_t at, bool quoted, char* out) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  std::size_t length = 0;
  if (quoted) {
    // Steps over the opening quote, which the caller has already checked for. Without a closing
    // quote the value runs to the end of the text.
    ++at;
    while (at + length < text.size() && text[at + length] != '"') ++length;
  } else {
    while (at + length < text.size() && !IsBlank(text[at + length])) ++length;
  }
  if (length > HYPERLINK_FIELD_SIZE - 1) length = HYPERLINK_FIELD_SIZE - 1;
  std::memcpy(out, text.data() + at, length);
  out[length] = '\0';
}

// Where a value after the keyword at `at` starts: the first character after
// the white space that follows the keyword.
std::size_t ValueStart(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// An object's text attribute: the string after the record's 4-byte head,
// bounded by the record.
std::string_view ObjectText(int n) {
  // The length at offset 2 includes the head: a length of 20 leaves at most 16 characters, fewer
  // if a NUL comes first.
  const std::uint8_t* record = ObjectSlotRecord(n, SLOT_TEXT);
  if (record == nullptr) return {};
  const std::uint16_t length = ReadU16LE(record + 2);
  if (length <= 4) return {};
  const auto* text = reinterpret_cast<const char*>(record + 4);
  const std::size_t size = length - 4;
  const void* end = std::memchr(text, '\0', size);
  return std::string_view(text, end != nullptr ? static_cast<const char*>(end) - text : size);
}

// The hover has been taken off every link: the arrow and the idle text.
void ClearHover() {
  // The arrow means no hover is on display, so the idle text is sent once and not after every
  // frame.
  if (CurrentCursor == PointerShape::Arrow) return;
  CurrentCursor = PointerShape::Arrow;
  if (TheView != nullptr) SetWindowPointerShape(TheView->window(), CurrentCursor);
  if (FrameWindowHandle != 0) SendMessageTo(FrameWindowHandle, WM_SETMESSAGESTRING, IDS_IDLE_MESSAGE, 0);
  // Emptied so that returning to the same link shows its text again.
  ShownHoverText[0] = '\0';
}

}  // namespace

void ReadHyperlinkKeywords(const char* text, std::size_t size, HyperlinkText* out) {
  if (text == nullptr) return;
  const void* end = std::memchr(text, '\0', size);
  const std::string_view t(text, end != nullptr ? static_cast<const char*>(end) - text : size);
  const std::size_t desc = t.find("WWWDesc");
  if (desc != std::string_view::npos) {
    const std::size_t value = ValueStart(t, desc + 7);
    if (value < t.size() && t[value] == '"') {
      CopyValue(t, value, true, out->description);
      out->hasDescription = true;
    }
  }
  const std::size_t anchor = t.find("WWWAnchor");
  if (anchor != std::string_view::npos) {
    CopyValue(t, anchor + 9, false, out->address);
    // A target is read only along with an anchor, but may stand before or after it in the text.
    const std::size_t target = t.find("WWWTarget");
    if (target != std::string_view::npos) CopyValue(t, target + 9, false, out->target);
    out->anchor = true;
  }
}

// Each quoted description met on the climb replaces the one before, and the first anchor ends the
// climb. If object 12 has "Door" and its parent has "House" and an anchor, the result is "House"
// with the parent's address. A return of 0 can still leave a description set, which
// UpdateHyperlinkHover uses.
int FindObjectHyperlink(std::uint16_t n, char* address, char* target, char* description) {
  address[0] = target[0] = description[0] = '\0';
  if (n >= OBJECT_NUMBER_LIMIT || !ObjectExists(n)) return 0;
  int object = n;
  // A tree deeper than there are objects has a loop in it.
  for (int depth = 0; depth < OBJECT_NUMBER_LIMIT; ++depth) {
    if (object >= 0) {
      const std::string_view text = ObjectText(object);
      if (!text.empty()) {
        // Zeroed for each object because the reader leaves missing fields alone; an anchor without
        // "WWWTarget" thus yields an empty target.
        HyperlinkText found{};
        ReadHyperlinkKeywords(text.data(), text.size(), &found);
        if (found.hasDescription) std::memcpy(description, found.description, HYPERLINK_FIELD_SIZE);
        if (found.anchor) {
          std::memcpy(address, found.address, HYPERLINK_FIELD_SIZE);
          std::memcpy(target, found.target, HYPERLINK_FIELD_SIZE);
          return 1;
        }
      }
    }
    const std::uint8_t* record = object >= 0 ? ObjectRecordOf(object) : nullptr;
    const std::uint8_t* parent = record != nullptr ? ParentOf(record) : nullptr;
    if (parent == nullptr) return 0;
    const std::uint16_t number = ObjectNumberOf(parent);
    // A parent without a valid number is an object without text.
    object = number < OBJECT_NUMBER_LIMIT && ObjectRecordOf(number) == parent ? number : -1;
    if (object < 0) return 0;
  }
  return 0;
}

void ShowHyperlinkStatus(const char* description, const char* address) {
  if (CurrentCursor != PointerShape::Hand) {
    CurrentCursor = PointerShape::Hand;
    if (TheView != nullptr) SetWindowPointerShape(TheView->window(), CurrentCursor);
  }
  const char* text = description[0] != '\0' ? description : address;
  if (EqualIgnoringCase(text, ShownHoverText)) return;
  if (FrameWindowHandle != 0) {
    // Sent, not posted: the text may lie in the caller's local arrays, which are gone once the
    // caller returns.
    SendMessageTo(FrameWindowHandle, WM_SETMESSAGESTRING, 0, reinterpret_cast<std::uintptr_t>(text));
  }
  std::snprintf(ShownHoverText, sizeof ShownHoverText, "%s", text);
}

void UpdateHyperlinkHover(std::uint16_t n) {
  char address[HYPERLINK_FIELD_SIZE];
  char target[HYPERLINK_FIELD_SIZE];
  char description[HYPERLINK_FIELD_SIZE];
  if (FindObjectHyperlink(n, address, target, description) == 0) {
    if (description[0] != '\0') {
      // A description without an anchor still gets the hand and its text, but the object's
      // triggers stay untouched.
      ShowHyperlinkStatus(description, "");
    } else {
      ClearHover();
    }
    return;
  }
  // The triggers are those of the picked object, even when the link came from an ancestor.
  std::uint8_t* record = ObjectRecordOf(n);
  if (record == nullptr) return;
  std::uint16_t triggers = ReadU16LE(record + OBJECT_TRIGGERS);
  if ((triggers & kTriggerActivated) != 0) {
    // The activated object's link goes to the web-link library once.
    const ApplicationRecord* link = TheView != nullptr ? TheView->webLink : nullptr;
    const auto handler = link != nullptr ? reinterpret_cast<ApplicationHandler>(PointerFrom32(link->handler)) : nullptr;
    if (handler != nullptr) {
      const char* request[2] = {address, target[0] != '\0' ? target : "_current"};
      handler(0, reinterpret_cast<std::intptr_t>(request));
    }
    // Cleared even when there is no handler, so one activation is not handled again after the next
    // frame.
    triggers = static_cast<std::uint16_t>(triggers & ~kTriggerActivated);
  }
  triggers = static_cast<std::uint16_t>(triggers & ~kTriggerBit13);
  WriteU16LE(record + OBJECT_TRIGGERS, triggers);
  ShowHyperlinkStatus(description, address);
  // Read again from the record, so that bits changed while the status was being shown are not
  // overwritten by the older copy.
  triggers = static_cast<std::uint16_t>(ReadU16LE(record + OBJECT_TRIGGERS) & ~kTriggerBit12);
  WriteU16LE(record + OBJECT_TRIGGERS, triggers);
}
