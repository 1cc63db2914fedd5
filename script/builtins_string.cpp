// The string functions and the conversions between numbers and text. A
// string is a reference to NUL-terminated bytes that the script owns; every
// function reads and writes only inside the storage the reference lies in
// (the variable, `alloc` block or record that holds it: ScriptBufferRoom). A
// text without a NUL inside its storage ends where the storage ends.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/message_format.h"
#include "platform/address_space.h"
#include "script/builtin_handlers.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/script_variables.h"
#include "script/value_stack.h"

namespace {

constexpr std::uint16_t NULL_STRING = 0x50;

struct ScriptText {
  std::uint32_t address = 0;  // 0: the null string
  std::uint8_t* bytes = nullptr;
  std::size_t room = 0;    // bytes this function may touch from `bytes`
  std::size_t length = 0;  // up to the NUL, or `room` without one
};

ScriptText TextAt(std::uint32_t address, ScriptAccess access) {
  ScriptText t;
  if (address == 0) return t;
  t.room = ScriptBufferRoom(address, access);
  if (t.room == 0) return t;
  t.address = address;
  t.bytes = static_cast<std::uint8_t*>(PointerFrom32(address));
  const void* nul = std::memchr(t.bytes, 0, t.room);
  t.length = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - t.bytes) : t.room;
  return t;
}

// A string argument: anything that is not a text, or lies outside script
// memory, is the null string. No error is set.
ScriptText PopText(ScriptAccess access = SCRIPT_ACCESS_READ) {
  std::int16_t status = ScriptMachine.status;
  std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (ScriptMachine.status == SCRIPT_TYPE_MISMATCH) ScriptMachine.status = status;
  return TextAt(address, access);
}

// A destination must be a writable text: a string literal sits inside the
// byte code, which a store would change.
ScriptText PopDestination() {
  if (ScriptMachine.valueDepth <= 0) return PopText();
  std::uint16_t type = ScriptMachine.valueTypes[ScriptMachine.valueDepth - 1];
  ScriptText t = PopText(SCRIPT_ACCESS_WRITE);
  if ((type & SCRIPT_TYPE_WRITABLE) == 0) return ScriptText{};
  return t;
}

std::int32_t PopCount() { return static_cast<std::int32_t>(PopInteger()); }

void PushText(const ScriptText& t, std::size_t offset = 0) {
  if (t.address == 0) return PushEntry(NULL_STRING, 0);
  PushEntry(SCRIPT_TYPE_TEXT, t.address + static_cast<std::uint32_t>(offset));
}
void PushNumber(std::int32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)); }

// Writes `count` bytes of `from` at offset `at` of dst and a NUL after them,
// all cut to dst's room.
void PutTerminated(const ScriptText& dst, std::size_t at, const std::uint8_t* from, std::size_t count) {
  if (at >= dst.room) return;
  count = std::min(count, dst.room - at - 1);
  std::memmove(dst.bytes + at, from, count);
  dst.bytes[at + count] = 0;
}

std::size_t CountArgument(std::int32_t n) { return n < 0 ? 0 : static_cast<std::size_t>(n); }

// The byte-wise comparison of at most `limit` bytes, each text ending at its
// NUL (or its storage).
std::int32_t CompareTexts(const ScriptText& a, const ScriptText& b, std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    int ca = i < a.length ? a.bytes[i] : 0;
    int cb = i < b.length ? b.bytes[i] : 0;
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
  return 0;
}

bool InSet(const ScriptText& set, std::uint8_t c) {
  return std::memchr(set.bytes, c, set.length) != nullptr;
}

// The text as a C string of at most `size` - 1 characters.
void CopyOut(const ScriptText& t, char* out, std::size_t size) {
  std::size_t n = std::min(t.length, size - 1);
  std::memcpy(out, t.bytes, n);
  out[n] = '\0';
}

}  // namespace

void HandleStrcat() {
  ScriptText src = PopText();
  ScriptText dst = PopDestination();
  if (dst.address == 0 || src.address == 0) return PushText(ScriptText{});
  PutTerminated(dst, dst.length, src.bytes, src.length);
  PushText(dst);
}

void HandleStrcpy() {
  ScriptText src = PopText();
  ScriptText dst = PopDestination();
  if (dst.address == 0 || src.address == 0) return PushText(ScriptText{});
  PutTerminated(dst, 0, src.bytes, src.length);
  PushText(dst);
}

void HandleStrncat() {
  std::size_t n = CountArgument(PopCount());
  ScriptText src = PopText();
  ScriptText dst = PopDestination();
  if (dst.address == 0 || src.address == 0) return PushText(ScriptText{});
  PutTerminated(dst, dst.length, src.bytes, std::min(n, src.length));
  PushText(dst);
}

void HandleStrncpy() {
  std::size_t n = CountArgument(PopCount());
  ScriptText src = PopText();
  ScriptText dst = PopDestination();
  if (dst.address == 0 || src.address == 0) return PushText(ScriptText{});
  n = std::min(n, dst.room);
  std::size_t copied = std::min(n, src.length);
  std::memmove(dst.bytes, src.bytes, copied);
  std::memset(dst.bytes + copied, 0, n - copied);
  PushText(dst);
}

void HandleStrchr() {
  auto c = static_cast<std::uint8_t>(PopInteger());
  ScriptText s = PopText();
  if (s.address == 0) return PushText(s);
  // The terminator itself can be found, as long as it lies in the storage.
  std::size_t searched = std::min(s.length + 1, s.room);
  const void* hit = std::memchr(s.bytes, c, searched);
  if (hit == nullptr) return PushText(ScriptText{});
  PushText(s, static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - s.bytes));
}

void HandleStrrchr() {
  auto c = static_cast<std::uint8_t>(PopInteger());
  ScriptText s = PopText();
  if (s.address == 0) return PushText(s);
  std::size_t searched = std::min(s.length + 1, s.room);
  for (std::size_t i = searched; i-- > 0;) {
    if (s.bytes[i] == c) return PushText(s, i);
  }
  PushText(ScriptText{});
}

void HandleStrpbrk() {
  ScriptText set = PopText();
  ScriptText s = PopText();
  if (s.address == 0 || set.address == 0) return PushText(ScriptText{});
  for (std::size_t i = 0; i < s.length; ++i) {
    if (InSet(set, s.bytes[i])) return PushText(s, i);
  }
  PushText(ScriptText{});
}

void HandleStrstr() {
  ScriptText sub = PopText();
  ScriptText s = PopText();
  if (s.address == 0 || sub.address == 0) return PushText(ScriptText{});
  auto end = s.bytes + s.length;
  auto hit = std::search(s.bytes, end, sub.bytes, sub.bytes + sub.length);
  if (hit == end && sub.length != 0) return PushText(ScriptText{});
  PushText(s, static_cast<std::size_t>(hit - s.bytes));
}

void HandleStrcmp() {
  ScriptText b = PopText();
  ScriptText a = PopText();
  if (a.address == 0 || b.address == 0) return PushNumber(0);
  PushNumber(CompareTexts(a, b, std::max(a.length, b.length) + 1));
}

void HandleStrncmp() {
  std::size_t n = CountArgument(PopCount());
  ScriptText b = PopText();
  ScriptText a = PopText();
  if (a.address == 0 || b.address == 0) return PushNumber(0);
  PushNumber(CompareTexts(a, b, n));
}

namespace {
// The length of the leading part of s whose bytes are (or are not) in set.
void PushSpan(bool of_set_bytes) {
  ScriptText set = PopText();
  ScriptText s = PopText();
  if (s.address == 0 || set.address == 0) return PushNumber(0);
  std::size_t i = 0;
  while (i < s.length && InSet(set, s.bytes[i]) == of_set_bytes) ++i;
  PushNumber(static_cast<std::int32_t>(i));
}
}  // namespace

void HandleStrcspn() { PushSpan(false); }
void HandleStrspn() { PushSpan(true); }

void HandleStrlen() {
  ScriptText s = PopText();
  PushNumber(static_cast<std::int32_t>(s.length));
}

void HandleAtof() {
  ScriptText s = PopText();
  if (s.address == 0) return PushNumber(0);
  char text[96];
  CopyOut(s, text, sizeof text);
  PushScriptFloatValue(static_cast<float>(std::strtod(text, nullptr)));
}

void HandleAtol() {
  ScriptText s = PopText();
  if (s.address == 0) return PushNumber(0);
  char text[96];
  CopyOut(s, text, sizeof text);
  long long v = std::strtoll(text, nullptr, 10);
  PushNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
}

namespace {
void WriteNumberText(const ScriptText& dst, const char* text) {
  PutTerminated(dst, 0, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}
}  // namespace

void HandleFtoa() {
  double x = static_cast<float>(PopScriptFloat(SCRIPT_TYPE_FLOAT));
  ScriptText dst = PopDestination();
  if (dst.address == 0) return PushText(dst);
  char text[96];
  FormatSystemMessage(text, sizeof text, MESSAGE_FLOAT_FORMAT, {RealArgument(x)});
  WriteNumberText(dst, text);
  PushText(dst);
}

void HandleLtoa() {
  auto n = static_cast<std::int32_t>(PopInteger());
  ScriptText dst = PopDestination();
  if (dst.address == 0) return PushText(dst);
  char text[48];
  FormatSystemMessage(text, sizeof text, MESSAGE_LONG_FORMAT, {IntegerArgument(n)});
  WriteNumberText(dst, text);
  PushText(dst);
}
