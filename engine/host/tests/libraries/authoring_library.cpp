// A library that edits scripts as an authoring library does: it compiles
// source text through the viewer's compiler service and turns the code back
// into text through the regenerator service.
#include <cstdio>
#include <cstring>

#include "libclient/client_layer.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The services take no sizes: the buffers are as large as their formats
// allow.
std::uint8_t g_code[32767];
std::uint8_t g_comments[65535];
std::uint8_t g_names[65535];
char g_text[65536];

}  // namespace

std::int16_t LibraryInit() { return 0; }
std::int16_t LibraryExit() { return 0; }

// Compiles `source`; on success regenerates it into `out`, on failure writes
// "fault N at OFFSET" with the text offset the compiler left in the current
// opcode address register. Answers the compiler's result.
EXPORT int AuthorScript(const char* source, char* out, std::size_t size) {
  const std::int16_t length = SvcCompileScript(source, g_code, g_comments, g_names);
  if (length < 0) {
    const auto* const* fault = ServiceData<const char* const>(ServiceSlot::CurrentOpcodeAddress);
    std::snprintf(out, size, "fault %d at %ld", length, fault != nullptr ? static_cast<long>(*fault - source) : -1L);
    return length;
  }
  const std::int16_t status = SvcRegenerateScriptSource(g_code, g_text, g_text + sizeof g_text, g_comments, g_names);
  std::snprintf(out, size, "%s", status == 0 ? g_text : "unprintable");
  return length;
}
