// The type words of the references the built-ins push: a reference to an
// element kind, read-only or writable, signed or unsigned. A script stores
// only through a writable one; the read-only ones hand out the initial values
// and the records a script may look at but not change.
#pragma once

#include <cstdint>

#include "script/byte_code.h"

namespace reference_types_detail {
constexpr std::uint16_t ReadOnly(std::uint8_t kind, std::uint16_t sign = 0) {
  return static_cast<std::uint16_t>(SCRIPT_TYPE_REFERENCE | sign | kind);
}
constexpr std::uint16_t Writable(std::uint8_t kind, std::uint16_t sign = 0) {
  return static_cast<std::uint16_t>(SCRIPT_TYPE_REFERENCE | SCRIPT_TYPE_WRITABLE | sign | kind);
}
}  // namespace reference_types_detail

constexpr std::uint16_t REF_READ_ONLY_CHAR = reference_types_detail::ReadOnly(ELEMENT_CHAR);      // 0x40
constexpr std::uint16_t REF_READ_ONLY_SHORT = reference_types_detail::ReadOnly(ELEMENT_SHORT);    // 0x41
constexpr std::uint16_t REF_READ_ONLY_ANGLE = reference_types_detail::ReadOnly(ELEMENT_ANGLE);    // 0x42
constexpr std::uint16_t REF_READ_ONLY_LONG = reference_types_detail::ReadOnly(ELEMENT_LONG);      // 0x43
constexpr std::uint16_t REF_READ_ONLY_OBJECT = reference_types_detail::ReadOnly(ELEMENT_OBJNUM);  // 0x46
constexpr std::uint16_t REF_READ_ONLY_UCHAR =
    reference_types_detail::ReadOnly(ELEMENT_CHAR, SCRIPT_TYPE_UNSIGNED);  // 0x48
constexpr std::uint16_t REF_READ_ONLY_USHORT =
    reference_types_detail::ReadOnly(ELEMENT_SHORT, SCRIPT_TYPE_UNSIGNED);  // 0x49

constexpr std::uint16_t REF_WRITABLE_CHAR = reference_types_detail::Writable(ELEMENT_CHAR);    // 0x60
constexpr std::uint16_t REF_WRITABLE_SHORT = reference_types_detail::Writable(ELEMENT_SHORT);  // 0x61
constexpr std::uint16_t REF_WRITABLE_ANGLE = reference_types_detail::Writable(ELEMENT_ANGLE);  // 0x62
constexpr std::uint16_t REF_WRITABLE_LONG = reference_types_detail::Writable(ELEMENT_LONG);    // 0x63
constexpr std::uint16_t REF_WRITABLE_UCHAR =
    reference_types_detail::Writable(ELEMENT_CHAR, SCRIPT_TYPE_UNSIGNED);  // 0x68
constexpr std::uint16_t REF_WRITABLE_USHORT =
    reference_types_detail::Writable(ELEMENT_SHORT, SCRIPT_TYPE_UNSIGNED);  // 0x69

// A writable reference to a pointer to text (a text field of a record that
// holds the text's address), and its form when the record is absent.
constexpr std::uint16_t REF_WRITABLE_TEXT_POINTER =
    static_cast<std::uint16_t>(SCRIPT_TYPE_POINTER | REF_WRITABLE_CHAR);  // 0xE0
constexpr std::uint16_t REF_NULL_TEXT_POINTER =
    static_cast<std::uint16_t>(REF_WRITABLE_TEXT_POINTER | SCRIPT_TYPE_PRINT_FLAG);  // 0xF0

static_assert(REF_READ_ONLY_SHORT == 0x41 && REF_WRITABLE_SHORT == 0x61 && REF_READ_ONLY_UCHAR == 0x48 &&
              REF_WRITABLE_USHORT == 0x69 && REF_READ_ONLY_OBJECT == 0x46 && REF_NULL_TEXT_POINTER == 0xF0);
