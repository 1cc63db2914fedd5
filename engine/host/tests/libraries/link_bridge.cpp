// A bridge library for the tests: records what LinkTo was given and answers
// with a result the test chooses.
#include <cstdint>
#include <cstdio>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
char g_url[256];
char g_target[256];
std::uintptr_t g_window = 0;
int g_calls = 0;
std::int16_t g_result = 1;
}  // namespace

EXPORT std::int16_t LinkTo(const char* url, const char* target, std::uintptr_t window) {
  std::strncpy(g_url, url, sizeof g_url - 1);
  std::strncpy(g_target, target, sizeof g_target - 1);
  g_window = window;
  ++g_calls;
  // A test that runs the viewer program reads this from its output.
  std::printf("bridge link %s %s\n", g_url, g_target);
  std::fflush(stdout);
  return g_result;
}

EXPORT void SetLinkResult(std::int16_t result) { g_result = result; }
EXPORT int LinkCalls() { return g_calls; }
EXPORT const char* LastUrl() { return g_url; }
EXPORT const char* LastTarget() { return g_target; }
EXPORT std::uintptr_t LastWindow() { return g_window; }
