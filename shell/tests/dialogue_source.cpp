// Kept apart from the tests that use it: the builder's names would meet the
// engine's.
#include "shell/tests/dialogue_source.h"

#include "sysdata/sysdata_build.h"

bool BuildDialogueSource(const std::string& path, std::vector<std::uint8_t>* part, std::string* error) {
  SourceFile lines;
  return ReadSourceFile(path, &lines, error) && BuildResourcePart(lines, part, error);
}
