#include "engine/driver_environment.h"

#include "engine/base/exit_text.h"

DriverEnvironment DriverEnv;

void SetExitText(const char* text) { ExitMessagePointer = text; }

void SetViewPointSize(std::int16_t size) {
  // The size the next display-mode request carries. Polygon entries keep the
  // size of the last request until the display is told the new one: a
  // display reads every entry with the size it was last given.
  DriverEnv.polygonPointSize = static_cast<std::uint16_t>(size);
}

ConfigRecord FindConfigRecord(ByteSpan list, std::uint16_t kind, std::uint16_t otherKind, int n) {
  ConfigRecord found;
  int seen = 0;
  WalkConfigRecords(list, [&](const ConfigRecord& record) {
    if (record.kind != kind && record.kind != otherKind) return true;
    if (seen++ < n) return true;
    found = record;
    return false;
  });
  return found;
}
