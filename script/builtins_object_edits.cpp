// The object operations as script built-ins: "dup", "create", "delete",
// "export" and "import".
// The world part changes under the running script; InsertWorldBytes keeps
// the machine's own pointers right.
#include <string>
#include <vector>

#include "engine/driver_control.h"
#include "engine/world_file_access.h"
#include "include/little_endian.h"
#include "script/builtins_object.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_machine.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/object_index.h"
#include "world/object_export.h"
#include "world/object_operations.h"

namespace {

// More kinds than a run can hold are never needed: the list is read up to
// its negative end or this many elements.
constexpr std::size_t KINDS_READ_LIMIT = 64;
// The longest file name a script hands over.
constexpr int FILE_NAME_LIMIT = 259;

// The file a script names, when the world may use it so.
bool PopFileName(WorldFileUse use, std::string* path) {
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  char name[FILE_NAME_LIMIT + 1] = {};
  return address != 0 && CopyScriptText(address, name, FILE_NAME_LIMIT) && WorldFilePath(name, use, path) == 0;
}

}  // namespace

void HandleDuplicate() {
  const std::uint16_t n = PopObjectNumber();
  if (ScriptMachine.status < 0) return;
  PushObjectNumber(n == 0xFFFF ? 0 : DuplicateObject(n));
}

void HandleCreate() {
  // The kinds: a reference to 16-bit elements.
  const std::uint32_t kindsAddress = PopScriptValue(REF_READ_ONLY_SHORT);
  const auto shape = static_cast<std::int32_t>(PopScriptValue(SCRIPT_TYPE_INTEGER));
  if (ScriptMachine.status < 0) return;
  // The kinds as far as script memory holds them.
  std::vector<std::int16_t> kinds;
  if (kindsAddress != 0) {
    const std::size_t room = ScriptMemoryRoom(kindsAddress) / 2;
    const auto* list = ScriptReferenceTarget(kindsAddress, 2, SCRIPT_ACCESS_READ);
    for (std::size_t i = 0; list != nullptr && i < room && i < KINDS_READ_LIMIT; ++i) {
      const auto kind = static_cast<std::int16_t>(ReadU16LE(list + 2 * i));
      kinds.push_back(kind);
      if (kind < 0) break;
    }
  }
  const std::int32_t made = CreateObject(shape, kinds.data(), kinds.size());
  if (made < 0) {
    ScriptMachine.status = SCRIPT_TYPE_MISMATCH;
    return;
  }
  PushObjectNumber(static_cast<std::uint16_t>(made));
}

void HandleDelete() {
  const std::uint16_t n = PopObjectNumber();
  if (ScriptMachine.status < 0) return;
  PushEntry(SCRIPT_TYPE_INTEGER, n == 0xFFFF ? 0u : DeleteObjectTree(n));
  // A script that deleted its own object (or an ancestor) ends here: its
  // code went with it.
  if (!ObjectExists(ScriptMachine.currentObject)) ScriptMachine.status = SCRIPT_STOPPED;
}

void HandleExport() {
  std::string path;
  const bool named = PopFileName(WorldFileUse::WRITE, &path);
  const std::uint16_t n = PopObjectNumber();
  if (ScriptMachine.status < 0) return;
  StopAllSounds();
  const std::int32_t result = named && n != 0xFFFF ? ExportObjects(n, path.c_str()) : -1;
  PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(result));
}

void HandleImport() {
  const auto mapColours = static_cast<std::int32_t>(PopScriptValue(SCRIPT_TYPE_INTEGER));
  std::string path;
  const bool named = PopFileName(WorldFileUse::READ, &path);
  if (ScriptMachine.status < 0) return;
  StopAllSounds();
  PushObjectNumber(named ? ImportObjects(path.c_str(), mapColours) : 0);
}
