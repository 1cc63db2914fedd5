#include "engine/driver_environment.h"

#include "engine/base/exit_text.h"

DriverEnvironment DriverEnv;

void SetExitText(const char* text) { ExitMessagePointer = text; }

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
