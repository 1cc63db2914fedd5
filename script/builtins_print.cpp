// Script output: `print` and `printstr` write into the ring of ten lines the
// output window shows; the gauge built-ins hand out and refresh the values
// that viewpoint gauges draw.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/base/message_format.h"
#include "include/little_endian.h"
#include "engine/base/system_messages.h"
#include "engine/viewpoint_record.h"
#include "engine/viewpoints.h"
#include "platform/address_space.h"
#include "render/gauges.h"
#include "script/builtin_engine_links.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/reference_types.h"
#include "script/script_machine.h"
#include "script/script_window_record.h"
#include "script/value_stack.h"

// Turns popped script values into lines of a text ring, and gives scripts access to the watched
// variables that gauges draw. The print handlers format into a local buffer and pass it to
// WritePrintLine, which stores the line, rebuilds the display order and flags the output as
// pending. The gauge handlers take a variable number counted from 1, check its range, and where
// the gauges matter walk those of the current viewpoint and its chain.
ScriptWindowFields ScriptWindowRecord = {1, 0, 0, 0, 0, 0, 0, 0xFFFF};
PrintRingState PrintRing;

namespace {

constexpr int kLineCharacters = PRINT_LINE_SIZE - 1;
constexpr int kMostPadding = 35;
constexpr int kTextField = 32;


// Formats one value as `print` shows it.
void FormatValue(char* out, std::size_t size, std::uint16_t type, std::uint32_t value) {
  const char* prefix = (type & SCRIPT_TYPE_UNSIGNED) ? SystemMessage(MESSAGE_UNSIGNED_PREFIX) : "";
  auto v = static_cast<std::int32_t>(value);
  // The mask drops bits 0x08 and 0x20 and the high byte, so that type 0x6A is handled as 0x42. The
  // prefix has to come from the unmasked type.
  std::uint16_t t = type & 0xD7;
  int kind = t & SCRIPT_TYPE_KIND_MASK;
  if (t == SCRIPT_TYPE_INTEGER) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_INTEGER, {IntegerArgument(v), IntegerArgument(v)});
  } else if (t == SCRIPT_TYPE_OBJECT) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_OBJECT, {IntegerArgument(v)});
  } else if (t == SCRIPT_TYPE_FIXED) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_FIXED, {RealArgument(v / 65536.0)});
  } else if (t == SCRIPT_TYPE_FLOAT) {
    double x = FloatFromBits(value);
    double magnitude = std::fabs(x);
    // Zero is kept out of the small-number test, so 0 prints in the plain form while 0.0005 and
    // 2e7 take the exponent form.
    int message = (magnitude >= 1e7 || (x != 0.0 && magnitude < 0.001)) ? MESSAGE_PRINT_FLOAT_EXPONENT
                                                                         : MESSAGE_PRINT_FLOAT;
    FormatSystemMessage(out, size, message, {RealArgument(x)});
  } else if (t >= 0x40 && t <= 0x45) {
    // The kind is an offset from the family's first message, so the messages of a family must stay
    // consecutive and in kind order.
    FormatSystemMessage(out, size, MESSAGE_PRINT_REFERENCE + kind, {TextArgument(prefix), IntegerArgument(v)});
  } else if (t >= 0xC0 && t <= 0xC5) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_POINTER + kind, {TextArgument(prefix), IntegerArgument(v)});
  } else if (t == 0x50 || t == 0xD0) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_ARRAY, {TextArgument(prefix)});
  } else if (t >= 0x51 && t <= 0x55) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_ARRAY + kind, {TextArgument(prefix)});
  } else if (t >= 0xD1 && t <= 0xD5) {
    FormatSystemMessage(out, size, MESSAGE_PRINT_POINTER_ARRAY + kind, {TextArgument(prefix)});
  } else {
    // The unmasked type word is shown here, so the bits dropped for the comparisons stay visible.
    FormatSystemMessage(out, size, MESSAGE_PRINT_OTHER,
                        {IntegerArgument(type), IntegerArgument(v), IntegerArgument(v)});
  }
}

// Each gauge of the current viewpoint and those chained after it, in order,
// until `visit` returns false.
template <typename Visit>
void ForEachChainGauge(Visit visit) {
  int n = CurrentViewpoint;
  // The step count ends the walk even if the nextwin links form a loop; a negative link is the
  // normal end of the chain.
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && n >= 0; ++step) {
    ViewpointRecord* record = ViewpointAt(n);
    if (record == nullptr) return;
    const GaugeList gauges = GaugesOfRecord(record);
    for (int g = 0; g < gauges.count; ++g) {
      std::uint8_t* gauge = gauges.first + GAUGE_SIZE * g;
      if (ReadU16LE(gauge + GAUGE_KIND) == GAUGE_REMOVED) continue;
      // This leaves the whole walk, not just the gauges of this viewpoint.
      if (!visit(gauge)) return;
    }
    n = record->nextwin;
  }
}

void PushNullReference() { PushEntry(SCRIPT_TYPE_NULL_REFERENCE, 0); }

}  // namespace

void WritePrintLine(const char* text) {
  PrintRingState& ring = PrintRing;
  int i = ring.next;
  if (i < 0 || i >= PRINT_RING_LINES) i = 0;
  char* line = ring.lines[i];
  int length = static_cast<int>(strnlen(text, kLineCharacters));
  std::memcpy(line, text, static_cast<std::size_t>(length));
  int padding = kLineCharacters - length;
  // At most 35 blanks follow the text, and never more than the line has room for, so the
  // terminator written below stays inside the line.
  if (padding > kMostPadding) padding = kMostPadding;
  std::memset(line + length, ' ', static_cast<std::size_t>(padding));
  line[length + padding] = '\0';
  for (int k = 0; k < PRINT_RING_LINES; ++k) ring.shown[k] = ring.lines[(i + 1 + k) % PRINT_RING_LINES];
  ScriptWindowRecord.outputPending = 1;
  ring.next = static_cast<std::int8_t>((i + 1) % PRINT_RING_LINES);
}

void HandlePrint() {
  std::uint16_t type;
  std::uint32_t value;
  if (!PopTypedEntry(&type, &value)) return;
  char text[128];
  FormatValue(text, sizeof text, type, value);
  WritePrintLine(text);
}

void HandlePrintString() {
  std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (ScriptMachine.status == SCRIPT_TYPE_MISMATCH || ScriptMachine.status == SCRIPT_STACK_UNDERFLOW) return;
  char text[PRINT_LINE_SIZE + kTextField];
  if (address == 0) {
    FormatSystemMessage(text, sizeof text, MESSAGE_PRINT_REFERENCE, {TextArgument(""), IntegerArgument(0)});
  } else {
    char body[PRINT_LINE_SIZE];
    if (!CopyScriptText(address, body, kLineCharacters)) return;
    // Short text is filled with blanks to 32 characters; longer text is not cut by the field
    // width.
    std::snprintf(text, sizeof text, "%-*s", kTextField, body);
  }
  WritePrintLine(text);
}

void HandleWatchedValue() {
  auto n = static_cast<std::int32_t>(PopInteger());
  int index = n - 1;
  if (index < 0 || index >= WATCHED_VARIABLE_COUNT) return PushNullReference();
  int kind = -1;
  // The first gauge on the chain that uses the variable decides the kind. If none does, kind stays
  // -1 and the script gets the null reference.
  ForEachChainGauge([&](std::uint8_t* gauge) {
    if (ReadU16LE(gauge + GAUGE_VARIABLE) != index) return true;
    kind = ReadU16LE(gauge + GAUGE_KIND);
    return false;
  });
  if (kind < 0) return PushNullReference();
  // A text gauge shows the text its watched value points at.
  std::uint16_t type = kind == GAUGE_TEXT ? REF_WRITABLE_TEXT_POINTER : REF_WRITABLE_LONG;
  PushReferenceTo(type, &WatchedVariables[index]);
}

void HandleWatchedExtra() {
  auto n = static_cast<std::int32_t>(PopInteger());
  int index = n - 1;
  if (index < 0 || index >= WATCHED_VARIABLE_COUNT) return PushNullReference();
  // Unlike the value itself, the extra is handed out without looking for a gauge that uses it.
  PushReferenceTo(REF_WRITABLE_LONG, &WatchedVariableExtras[index]);
}

void HandleUpdateGauge() {
  auto n = static_cast<std::int32_t>(PopInteger());
  int index = n - 1;
  if (index < 0 || index >= WATCHED_VARIABLE_COUNT) return;
  // A last extra that differs from the current one makes the gauge draw.
  std::uint32_t stale = WatchedVariableExtras[index] + 1;
  // The visitor always returns true, so each gauge on the chain that shows the variable is marked,
  // not just the first.
  ForEachChainGauge([&](std::uint8_t* gauge) {
    if (ReadU16LE(gauge + GAUGE_VARIABLE) == index) WriteU32LE(gauge + GAUGE_LAST_STYLE, stale);
    return true;
  });
}

void HandleUpdateConsoles() { ApplyViewpointDisplay(-1, 1); }
