// Old resource parts ("RSRC", before version 4) built from a table of
// dialogues and items, as the old editor wrote them: the dialogue count, the
// directory, the 27-byte item table, then texts and T_EDINFO blocks, each
// addressed by its offset from the part's start.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "world/memory_blocks.h"
#include "world/old_resources.h"
#include "world/resource_dialogues.h"

namespace old_resources {

struct Item {
  std::int16_t type = 0;
  std::int16_t x = 0, y = 0, width = 0, height = 0;
  std::uint8_t sibling = 255, child = 255;  // relative to the dialogue's root
  std::uint32_t flags = 0;
  std::uint8_t colour = 0, fill = 0, font = 0;
  std::uint32_t p = 0, q = 0;
  // When set, p becomes the offset of this text (type 1) ...
  std::string text;
  bool hasText = false;
  // ... or of this T_EDINFO block (type 5): {subtype byte, e1, first bit,
  // bit width, i16 byte offset, u32 e6, u32 e10, text}.
  bool hasBlock = false;
  std::uint8_t subtype = 0, e1 = 0, firstBit = 0, bitWidth = 0;
  std::int16_t byteOffset = 0;
  std::uint32_t e6 = 0, e10 = 0;
  std::string blockText;
};

struct Dialogue {
  std::string name;
  std::vector<Item> items;  // items[0] is the root
};

inline Item Root(std::int16_t width, std::int16_t height, std::uint8_t firstChild) {
  Item r;
  r.type = 2;
  r.width = width;
  r.height = height;
  r.child = firstChild;
  r.flags = 0x20000000;
  return r;
}

// The part image; `version` is the major version byte (below 4 for an old
// part).
inline std::vector<std::uint8_t> Build(const std::vector<Dialogue>& dialogues, std::uint8_t version = 3) {
  const std::size_t count = dialogues.size();
  std::size_t items = 0;
  for (const Dialogue& d : dialogues) items += d.items.size();
  const std::size_t directory = 258;
  const std::size_t table = directory + 20 * count;
  // Made at its full size at once: the header, directory and item table.
  std::vector<std::uint8_t> part(table + 27 * items, 0);
  std::memcpy(part.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(part.data() + PART_HEADER_TAG, "RSRC", 4);
  part[254] = version;
  WriteU16LE(part.data() + 256, static_cast<std::uint16_t>(count));
  auto append = [&part](const std::vector<std::uint8_t>& bytes) {
    const std::uint32_t at = static_cast<std::uint32_t>(part.size());
    part.insert(part.end(), bytes.begin(), bytes.end());
    return at;
  };
  std::size_t next = 0;
  for (std::size_t d = 0; d < count; ++d) {
    std::uint8_t* entry = part.data() + directory + 20 * d;
    WriteU16LE(entry, static_cast<std::uint16_t>(next));
    std::strncpy(reinterpret_cast<char*>(entry + 4), dialogues[d].name.c_str(), 15);
    for (const Item& it : dialogues[d].items) {
      std::uint32_t p = it.p;
      if (it.hasText) p = append(std::vector<std::uint8_t>(it.text.begin(), it.text.end() + 1));
      if (it.hasBlock) {
        std::vector<std::uint8_t> b(14, 0);
        b[0] = it.subtype;
        b[1] = it.e1;
        b[2] = it.firstBit;
        b[3] = it.bitWidth;
        WriteU16LE(b.data() + 4, static_cast<std::uint16_t>(it.byteOffset));
        WriteU32LE(b.data() + 6, it.e6);
        WriteU32LE(b.data() + 10, it.e10);
        b.insert(b.end(), it.blockText.begin(), it.blockText.end());
        b.push_back(0);
        p = append(b);
      }
      std::uint8_t* r = part.data() + table + 27 * next;
      WriteU16LE(r + 0, static_cast<std::uint16_t>(it.type));
      WriteU16LE(r + 2, static_cast<std::uint16_t>(it.x));
      WriteU16LE(r + 4, static_cast<std::uint16_t>(it.y));
      WriteU16LE(r + 6, static_cast<std::uint16_t>(it.width));
      WriteU16LE(r + 8, static_cast<std::uint16_t>(it.height));
      r[10] = it.sibling;
      r[11] = it.child;
      WriteU32LE(r + 12, it.flags);
      r[16] = it.colour;
      r[17] = it.fill;
      r[18] = it.font;
      WriteU32LE(r + 19, p);
      WriteU32LE(r + 23, it.q);
      ++next;
    }
  }
  return part;
}

// An old part of dialogues named as given, each of the given width with one
// text item (so two names with one width are equal dialogues).
inline std::vector<std::uint8_t> OneTextDialogues(const std::vector<std::pair<std::string, std::int16_t>>& dialogues) {
  std::vector<Dialogue> table;
  for (const auto& [name, width] : dialogues) {
    Dialogue d{name, {Root(width, 50, 1)}};
    Item text;
    text.type = 1;
    text.width = 40;
    text.height = 10;
    text.text = "Label";
    text.hasText = true;
    d.items.push_back(text);
    table.push_back(d);
  }
  return Build(table);
}

// The same dialogues as a resource part of the current form; empty when the
// conversion fails.
inline std::vector<std::uint8_t> ConvertedPart(const std::vector<std::pair<std::string, std::int16_t>>& dialogues) {
  const std::vector<std::uint8_t> old = OneTextDialogues(dialogues);
  ConvertedResources converted{};
  if (!ConvertOldResources(old.data(), static_cast<std::uint32_t>(old.size()), &converted)) return {};
  std::vector<std::uint8_t> part(converted.buffer, converted.buffer + converted.used);
  FreeMemory(converted.buffer);
  return part;
}

// Gives the item of dialogue `index` of a converted part a literal number in
// attribute 9, as an item showing a sprite holds it.
inline bool SetItemNumber(std::vector<std::uint8_t>& part, int index, std::int32_t number) {
  std::uint32_t length = 0;
  const std::uint8_t* d = ResourceDialogueAt(part.data(), static_cast<std::uint32_t>(part.size()), index, &length);
  if (d == nullptr) return false;
  std::uint8_t* item = part.data() + (d - part.data()) + ReadU16LE(d + 2);
  if (ReadU16LE(item) == DIALOGUE_END_WORD || ReadU16LE(item + 2) < AttributeSlotOffset(9) + 6) return false;
  WriteU16LE(item + AttributeSlotOffset(9), ATTR_LITERAL_INTEGER);
  WriteU32LE(item + AttributeSlotOffset(9) + 2, static_cast<std::uint32_t>(number));
  return true;
}

// The literal number in attribute 9 of the item of dialogue `index`, or -1.
inline std::int32_t ItemNumber(const std::uint8_t* part, std::uint32_t size, int index) {
  std::uint32_t length = 0;
  const std::uint8_t* d = ResourceDialogueAt(part, size, index, &length);
  if (d == nullptr) return -1;
  const std::uint8_t* item = d + ReadU16LE(d + 2);
  if (ReadU16LE(item + AttributeSlotOffset(9)) != ATTR_LITERAL_INTEGER) return -1;
  return static_cast<std::int32_t>(ReadU32LE(item + AttributeSlotOffset(9) + 2));
}

}  // namespace old_resources
