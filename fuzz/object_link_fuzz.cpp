// Fuzz target: any bytes as an object's text attribute, read for its web
// link. Whatever the text, the three values stay within their 255
// characters and the reader never looks past the bytes it was given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "shell/object_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so that a read past the text is caught.
  std::vector<char> text(data, data + size);
  HyperlinkText found{};
  ReadHyperlinkKeywords(text.data(), text.size(), &found);
  for (const char* value : {found.address, found.target, found.description}) {
    if (std::memchr(value, '\0', HYPERLINK_FIELD_SIZE) == nullptr) std::abort();
  }
  return 0;
}
