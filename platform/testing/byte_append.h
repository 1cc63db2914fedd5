// Test fixtures build their byte images by appending runs of bytes. The
// append grows the vector first and then copies into the space it made, so
// the optimiser sees a copy that lies inside the vector; GCC 12 at -O3 warns
// about the equivalent std::vector::insert of a short range as if it wrote
// past the end.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

// Appends the `count` bytes at `bytes` to `out`.
inline void AppendBytes(std::vector<std::uint8_t>& out, const void* bytes, std::size_t count) {
  if (count == 0) return;
  const std::size_t at = out.size();
  out.resize(at + count);
  std::memcpy(out.data() + at, bytes, count);
}

// Appends a contiguous range of bytes or characters (a vector, a string, an
// array).
template <typename Range>
inline void AppendBytes(std::vector<std::uint8_t>& out, const Range& range) {
  static_assert(sizeof(*std::data(range)) == 1, "a range of bytes");
  AppendBytes(out, std::data(range), std::size(range));
}

inline void AppendBytes(std::vector<std::uint8_t>& out, std::initializer_list<std::uint8_t> bytes) {
  AppendBytes(out, bytes.begin(), bytes.size());
}
