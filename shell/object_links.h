// Web links of a world's objects. An object's text attribute may carry
// "WWWAnchor" and an address, "WWWTarget" and a frame name, and "WWWDesc"
// and a quoted description. With the pointer on such an object (or on one of
// its descendants) the cursor becomes a hand and the description or the
// address is the status text; an activated object hands its link to the
// web-link library, which passes it to the browser.
#pragma once

#include <cstddef>
#include <cstdint>

// Each of the three holds at most 255 characters.
constexpr std::size_t HYPERLINK_FIELD_SIZE = 256;

struct HyperlinkText {
  char address[HYPERLINK_FIELD_SIZE];
  char target[HYPERLINK_FIELD_SIZE];
  char description[HYPERLINK_FIELD_SIZE];
  bool anchor;          // "WWWAnchor" was found: address and target are set
  bool hasDescription;  // "WWWDesc" with a quoted value was found
};

// Reads the link keywords from one object's text (`size` bytes at most, or
// up to a NUL). Fields not found are left as they are.
void ReadHyperlinkKeywords(const char* text, std::size_t size, HyperlinkText* out);

// Looks for a link on object n and then its ancestors: the address and
// target from the nearest object with "WWWAnchor", the description from the
// highest object up to that one with a quoted "WWWDesc". 1 when a link was
// found. The outputs are HYPERLINK_FIELD_SIZE bytes each.
int FindObjectHyperlink(std::uint16_t n, char* address, char* target, char* description);

// After each frame, with the object picked under the pointer (0: none).
void UpdateHyperlinkHover(std::uint16_t object);

// Hand cursor, and the text as the status text when it is new.
void ShowHyperlinkStatus(const char* description, const char* address);

// The status text the hover shows, empty for none.
extern char ShownHoverText[264];
