// Colour numbers of dialogue items and the character filters of editable
// fields.
//
// A colour attribute below 256 is a palette index; from 256 up it names a
// system colour, an entry of the table that the world's interface record
// (configuration kind 24) holds from its body byte 34, so that dialogues
// follow the colour scheme the world sets.
//
// A filter text is a short text such as "A0-9+'-'." that says which typed
// characters a field takes and what they become: sections starting with A
// (allow: characters and ranges map to themselves) or M (map: pairs of
// source and target), separated by ';'. A character is itself, quoted as
// 'c', or escaped with a backslash (\0 \\ \a \b \n \r \t \xHH...).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t FIRST_SYSTEM_COLOUR = 256;

// The system colours the item kinds name.
constexpr std::int32_t COLOUR_DISABLED = 256;
constexpr std::int32_t COLOUR_BEVEL_LIGHT = 257;
constexpr std::int32_t COLOUR_BEVEL_DARK = 258;
constexpr std::int32_t COLOUR_INSET_LIGHT = 259;
constexpr std::int32_t COLOUR_INSET_DARK = 260;
constexpr std::int32_t COLOUR_TAB_HIGHLIGHT = 261;
constexpr std::int32_t COLOUR_TAB_SHADOW = 262;
constexpr std::int32_t COLOUR_OUTLINE = 263;
constexpr std::int32_t COLOUR_SCROLL_THUMB = 291;
constexpr std::int32_t COLOUR_SCROLL_TRACK = 292;
constexpr std::int32_t COLOUR_EMPTY_FILL = 295;
constexpr std::int32_t COLOUR_EMPTY_CROSS = 296;

// The palette index of a colour number.
std::uint16_t MapColourIndex(std::int32_t colour);

// The 256-byte map of a filter text: 0 refuses the character, any other
// value is the character inserted in its place. A null or empty filter text maps
// every character to itself; a section letter other than A or M gives the
// map of the default filter text.
void BuildCharacterMap(const char* spec, std::uint8_t map[256]);

// The default filter text: every character but 0, TAB, line feed and carriage
// return.
extern const char DEFAULT_FILTER_SPEC[];

// Reads one item of a section at *position: 1 a single character, 2 a range
// (low..high as written), -1 the section's end (';', consumed, or the end
// of the filter text).
int ReadSpecRange(const char* spec, std::size_t* position, std::uint8_t* low, std::uint8_t* high);
// Reads one character (quoted or escaped forms included); never moves past
// the terminating 0.
std::uint8_t ReadSpecChar(const char* spec, std::size_t* position);
