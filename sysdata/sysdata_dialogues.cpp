// The system resources: dialogues written as records and attributes.
//
//   dialogue NAME KIND           a dialogue record (item 0); its name becomes
//                                attribute 9, its size attribute 11, and bit
//                                0x20000000 is added to its flags (5)
//   item ID KIND PARENT [KEY]    an item, child of item PARENT (0 = the
//                                dialogue), with an optional hot-key character
//     N int VALUE                attribute N (1-19): a literal integer
//     N float VALUE              a literal float
//     N text TEXT                a literal string (rest of the line, escapes
//                                as in the message table; \r breaks lines)
//     N fixF VALUE               a literal fixed-point number with F (1-16)
//                                fraction bits, VALUE written as a decimal
//     N var int OFFSET WIDTH [BIT]   a bit field of the dialogue's variable
//                                block: WIDTH bits (1-32) from bit BIT (0-7)
//                                of the byte at OFFSET (fixF instead of int:
//                                the field holds a fixed-point number)
//     N var text OFFSET          a string inside the variable block
//     N ind int|fixF|text OFFSET ...  the same, in the block whose address
//                                is the u32 at OFFSET of the variable block
//
// The links between records (first child, next sibling, the TAB ring of the
// editable items, the item's link: its own id, or its parent's for a radio
// button) are derived, so a source cannot get them wrong.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dialogue_item.h"
#include "sysdata/sysdata_build.h"
#include "sysdata/sysdata_part.h"

namespace {

struct Attribute {
  std::uint16_t type = 0;  // 0: the slot is empty
  std::uint32_t value = 0;
  std::string text;
  std::uint16_t source = ATTR_SOURCE_LITERAL;
};

struct Item {
  std::uint16_t kind = 0;
  std::uint16_t id = 0;
  std::uint16_t parent = NO_DIALOGUE_ITEM;
  std::uint16_t hotKey = 0;
  Attribute attributes[LAST_ATTRIBUTE + 1];
};

struct Dialogue {
  std::string name;
  std::vector<Item> items;  // items[0] is the dialogue record
};

// The type of "int" or "fixF" (F fraction bits, 1 to 16); 0 for anything else.
std::uint16_t NumberType(const std::string& word) {
  if (word == "int") return ATTR_TYPE_INTEGER;
  std::int64_t bits = 0;
  if (word.rfind("fix", 0) != 0 || !ParseSourceInteger(word.substr(3), &bits) || bits < 1 ||
      bits > 16) {
    return 0;
  }
  return AttrFixedType(static_cast<int>(bits));
}

// The items TAB walks through: the editable ones, and the buttons, choice
// items, lists and menu entries that take the pointer (flag 0x8000), so that
// every system dialogue can be worked from the keyboard (the arrow keys of a
// menu walk the same ring).
bool TakesTab(const Item& item) {
  if (IsTextEntryKind(item.kind)) return true;
  const Attribute& flags = item.attributes[ATTR_FLAGS];
  const bool interactive = flags.type == ATTR_TYPE_INTEGER && flags.source == ATTR_SOURCE_LITERAL &&
                           (flags.value & ITEM_FLAG_INTERACTIVE) != 0;
  switch (item.kind) {
    case ITEM_KIND_BUTTON: case ITEM_KIND_TOGGLE: case ITEM_KIND_COLOUR_GRID: case ITEM_KIND_HSLIDER:
    case ITEM_KIND_VSLIDER: case ITEM_KIND_CYCLER: case ITEM_KIND_RADIO_BUTTON: case ITEM_KIND_CHECK_BOX:
    case ITEM_KIND_SUBMENU_ENTRY: case ITEM_KIND_MENU_TITLE: case ITEM_KIND_MENU_COMMAND: case ITEM_KIND_MENU_RADIO:
    case ITEM_KIND_MENU_CHECK: case ITEM_KIND_TAB: case ITEM_KIND_LIST:
      return interactive;
    default:
      return false;
  }
}

std::vector<std::uint8_t> RecordBytes(const Item& item, std::uint16_t firstChild,
                                      std::uint16_t nextSibling, std::uint16_t nextTab,
                                      std::uint16_t previousTab) {
  std::vector<std::uint8_t> r;
  PutU16(r, item.kind);
  PutU16(r, 0);  // size, filled below
  PutU16(r, item.id);
  PutU16(r, firstChild);
  PutU16(r, nextSibling);
  PutU16(r, nextTab);
  PutU16(r, previousTab);
  // A radio button is linked to its parent, so that its change redraws the
  // whole group and the button that was selected before shows itself off;
  // every other item is linked to itself.
  PutU16(r, item.kind == ITEM_KIND_RADIO_BUTTON && item.parent != NO_DIALOGUE_ITEM ? item.parent : item.id);
  PutU16(r, item.hotKey);
  std::vector<std::uint8_t> strings;
  std::size_t stringsAt = AttributeSlotOffset(LAST_ATTRIBUTE + 1);
  for (int n = FIRST_ATTRIBUTE; n <= LAST_ATTRIBUTE; ++n) {
    const Attribute& a = item.attributes[n];
    std::uint32_t value = a.value;
    if (a.type == ATTR_TYPE_STRING && a.source == ATTR_SOURCE_LITERAL) {
      value = static_cast<std::uint32_t>(stringsAt + strings.size());
      PutText(strings, a.text);
    }
    PutU16(r, a.type == 0 ? 0 : a.source | a.type);
    PutU32(r, a.type == 0 ? 0 : value);
  }
  r.insert(r.end(), strings.begin(), strings.end());
  WriteU16LE(r.data() + ITEM_FIELD_SIZE, static_cast<std::uint16_t>(r.size()));
  return r;
}

// The records of one dialogue and its end word; false when it outgrows the
// 16-bit sizes.
bool DialogueBytes(Dialogue& d, std::vector<std::uint8_t>* out) {
  std::vector<Item>& items = d.items;
  std::vector<std::uint16_t> tabOrder;
  for (const Item& item : items) {
    if (item.id != 0 && TakesTab(item)) tabOrder.push_back(item.id);
  }
  auto tabIndex = [&](std::uint16_t id) -> int {
    for (std::size_t i = 0; i < tabOrder.size(); ++i) {
      if (tabOrder[i] == id) return static_cast<int>(i);
    }
    return -1;
  };
  // Attribute 11 of the dialogue is the distance to the next dialogue: build
  // once to measure, then again with the measured size.
  for (int pass = 0; pass < 2; ++pass) {
    out->clear();
    for (const Item& item : items) {
      std::uint16_t firstChild = NO_DIALOGUE_ITEM;
      std::uint16_t nextSibling = NO_DIALOGUE_ITEM;
      bool seen = false;
      for (const Item& other : items) {
        if (other.id == 0) continue;
        if (other.parent == item.id && firstChild == NO_DIALOGUE_ITEM) firstChild = other.id;
        if (seen && item.id != 0 && other.parent == item.parent && nextSibling == NO_DIALOGUE_ITEM) {
          nextSibling = other.id;
        }
        if (&other == &item) seen = true;
      }
      std::uint16_t nextTab = NO_DIALOGUE_ITEM;
      std::uint16_t previousTab = NO_DIALOGUE_ITEM;
      int t = tabIndex(item.id);
      if (item.id == 0 && !tabOrder.empty()) nextTab = tabOrder.front();
      if (t >= 0) {
        std::size_t n = tabOrder.size();
        nextTab = tabOrder[(t + 1) % n];
        previousTab = tabOrder[(t + n - 1) % n];
      }
      std::vector<std::uint8_t> r = RecordBytes(item, firstChild, nextSibling, nextTab, previousTab);
      if (r.size() > 0xFFFF) return false;
      out->insert(out->end(), r.begin(), r.end());
    }
    PutU16(*out, DIALOGUE_END_WORD);
    if (out->size() > 0x7FFFFFFF) return false;
    items[0].attributes[ATTR_VALUE] = {ATTR_TYPE_INTEGER, static_cast<std::uint32_t>(out->size()), {}};
  }
  return true;
}

}  // namespace

bool BuildResourcePart(const SourceFile& source, std::vector<std::uint8_t>* out,
                       std::string* error) {
  std::vector<Dialogue> dialogues;
  auto fail = [&](const SourceLine& line, const std::string& what) {
    *error = SourceError(source, line, what);
    return false;
  };
  for (const SourceLine& line : source.lines) {
    std::vector<std::string> w = SplitWords(line.text);
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::int64_t c = 0;
    if (w[0] == "world") continue;  // ReadWorldsDialogues's
    if (w[0] == "dialogue") {
      if (w.size() != 3 || !ParseSourceInteger(w[2], &a) || a < FIRST_DIALOGUE_KIND || a > LAST_DIALOGUE_KIND) {
        return fail(line, "expected: dialogue NAME KIND (kind 1, 2 or 3)");
      }
      for (const Dialogue& d : dialogues) {
        if (d.name == w[1]) return fail(line, "dialogue " + w[1] + " is given twice");
      }
      Dialogue d;
      d.name = w[1];
      Item root;
      root.kind = static_cast<std::uint16_t>(a);
      root.attributes[ATTR_NAME] = {ATTR_TYPE_STRING, 0, w[1]};
      root.attributes[ATTR_FLAGS] = {ATTR_TYPE_INTEGER, ITEM_FLAG_DIALOGUE, {}};
      d.items.push_back(root);
      dialogues.push_back(d);
      continue;
    }
    if (dialogues.empty()) return fail(line, "an item or attribute before the first dialogue");
    Dialogue& d = dialogues.back();
    if (w[0] == "item") {
      if ((w.size() != 4 && w.size() != 5) || !ParseSourceInteger(w[1], &a) || a < 1 || a > 0xFFFE ||
          !ParseSourceInteger(w[2], &b) || b < ITEM_KIND_GROUP_FRAME || b > ITEM_KIND_LIST || !ParseSourceInteger(w[3], &c) || c < 0) {
        return fail(line, "expected: item ID KIND PARENT [KEY] (kinds 5 to 28)");
      }
      bool parentKnown = false;
      for (const Item& it : d.items) {
        if (it.id == a) return fail(line, "item " + w[1] + " is given twice");
        if (it.id == c) parentKnown = true;
      }
      if (!parentKnown) return fail(line, "the parent must come before its children");
      if (w.size() == 5 && w[4].size() != 1) return fail(line, "a hot key is one character");
      Item item;
      item.id = static_cast<std::uint16_t>(a);
      item.kind = static_cast<std::uint16_t>(b);
      item.parent = static_cast<std::uint16_t>(c);
      item.hotKey = w.size() == 5 ? static_cast<std::uint8_t>(w[4][0]) : 0;
      d.items.push_back(item);
      continue;
    }
    if (w.size() < 3 || !ParseSourceInteger(w[0], &a) || a < 1 || a > LAST_ATTRIBUTE) {
      return fail(line, "expected: dialogue, item, or N int|float|text|var|ind ... (N 1 to 19)");
    }
    Item& item = d.items.back();
    Attribute& attr = item.attributes[a];
    if (item.id == 0 && (a == ATTR_NAME || a == ATTR_VALUE)) {
      return fail(line, "a dialogue's name and size are derived");
    }
    if (w[1] == "var" || w[1] == "ind") {
      // Bit-field slot value: signed 16-bit byte offset in bits 0-15, width
      // minus one in bits 24-28, first bit in bits 29-31.
      bool text = w.size() == 4 && w[2] == "text";
      std::uint16_t numberType = NumberType(w[2]);
      bool number = (w.size() == 5 || w.size() == 6) && numberType != 0;
      std::int64_t offset = 0;
      std::int64_t width = 32;
      std::int64_t bit = 0;
      if ((!text && !number) || !ParseSourceInteger(w[3], &offset) || offset < -32768 ||
          offset > 32767 || (number && (!ParseSourceInteger(w[4], &width) || width < 1 ||
                                        width > 32)) ||
          (w.size() == 6 && (!ParseSourceInteger(w[5], &bit) || bit < 0 || bit > 7))) {
        return fail(line,
                    "expected: N var|ind int|fixF OFFSET WIDTH [BIT], or N var|ind text OFFSET");
      }
      std::uint32_t v = static_cast<std::uint16_t>(offset);
      if (number) v |= static_cast<std::uint32_t>(width - 1) << 24 | static_cast<std::uint32_t>(bit) << 29;
      attr = {text ? ATTR_TYPE_STRING : numberType, v, {},
              w[1] == "var" ? ATTR_SOURCE_VARIABLE : ATTR_SOURCE_INDIRECT};
    } else if (w[1] == "int") {
      if (w.size() != 3 || !ParseSourceInteger(w[2], &b) || b < -2147483648LL || b > 0xFFFFFFFFLL) {
        return fail(line, "bad integer " + w[2]);
      }
      std::uint32_t v = static_cast<std::uint32_t>(b);
      if (a == ATTR_FLAGS) {
        if (item.id != 0 && (v & ITEM_FLAG_DIALOGUE) != 0) {
          return fail(line, "only the dialogue record is marked as a dialogue");
        }
        if (item.id == 0) v |= ITEM_FLAG_DIALOGUE;
      }
      attr = {ATTR_TYPE_INTEGER, v, {}, ATTR_SOURCE_LITERAL};
    } else if (NumberType(w[1]) > ATTR_TYPE_STRING) {
      char* end = nullptr;
      double d = std::strtod(w.size() == 3 ? w[2].c_str() : "", &end);
      std::uint16_t type = NumberType(w[1]);
      double scaled = d * static_cast<double>(1 << (type - 15));
      if (w.size() != 3 || end == nullptr || *end != '\0' || scaled < -2147483648.0 ||
          scaled > 2147483647.0) {
        return fail(line, "bad fixed-point value");
      }
      attr = {type, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(scaled))), {},
              ATTR_SOURCE_LITERAL};
    } else if (w[1] == "float") {
      char* end = nullptr;
      float f = std::strtof(w[2].c_str(), &end);
      if (w.size() != 3 || end == nullptr || *end != '\0') return fail(line, "bad float " + w[2]);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &f, 4);
      attr = {ATTR_TYPE_FLOAT, bits, {}, ATTR_SOURCE_LITERAL};
    } else if (w[1] == "text") {
      std::size_t at = line.text.find("text") + 4;
      std::string raw = line.text.substr(line.text.find_first_not_of(" \t", at));
      std::string text;
      std::string why;
      if (!UnescapeText(raw, &text, &why)) return fail(line, why);
      attr = {ATTR_TYPE_STRING, 0, text, ATTR_SOURCE_LITERAL};
    } else {
      return fail(line, "unknown attribute type " + w[1]);
    }
  }
  PartImage part("RESC", "System resource file ");
  for (Dialogue& d : dialogues) {
    std::vector<std::uint8_t> bytes;
    if (!DialogueBytes(d, &bytes)) {
      *error = source.name + ": dialogue " + d.name + " is too large";
      return false;
    }
    part.AddBytes(bytes.data(), bytes.size());
  }
  part.AddU16(0xFFFF);
  *out = part.bytes();
  return true;
}

bool ReadWorldsDialogues(const SourceFile& source, std::vector<std::string>* names, std::string* error) {
  names->clear();
  for (const SourceLine& line : source.lines) {
    std::vector<std::string> w = SplitWords(line.text);
    if (w[0] != "world") continue;
    // The name is written into a C++ string literal and compared with a
    // dialogue's name attribute: printable, no quote or backslash.
    bool plain = w.size() == 2 && w[1].size() < 80;
    for (char c : plain ? w[1] : std::string())
      plain = plain && c > ' ' && c < 0x7F && c != '"' && c != '\\';
    if (!plain) {
      *error = SourceError(source, line, "expected: world NAME (a dialogue name without quotes or backslashes)");
      return false;
    }
    for (const std::string& n : *names) {
      if (n == w[1]) {
        *error = SourceError(source, line, "world " + w[1] + " is given twice");
        return false;
      }
    }
    names->push_back(w[1]);
  }
  return true;
}

std::string WorldsDialoguesHeader(const std::vector<std::string>& names) {
  std::string h =
      "// Generated by make_sysdata from sysdata/dialogues.txt; change that file, not this one.\n"
      "// The dialogues a world may supply: for these names a world's own dialogue\n"
      "// is found before the system's; every other name is the system's.\n"
      "#pragma once\n\n"
      "constexpr const char* WORLDS_OWN_DIALOGUES[] = {\n";
  for (const std::string& n : names) h += "    \"" + n + "\",\n";
  h += "};\n";
  return h;
}
