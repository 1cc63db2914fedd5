// World instantiation: a loaded world becomes its object tree.
//
// SetUpWorld turns the loaded world, shapes and configuration into the state a
// running world needs: every run of the world part indexed by object number
// with its AttributeSlots, every record's current values restored from its
// stored initial ones, the script variables reset, the world defaults taken,
// the viewpoints placed. It runs after every load or replacement of the world
// or the shapes, at the start of the view and after an import.
//
// World parts come from files, so before any of that a world is checked as a
// whole (CheckWorldRecords): record lengths, the fields each record kind is
// read or written at, every child and sibling link, object numbers and the
// extent of every script. A world that fails is refused with a part error and
// never reaches the tree builder, which still stays inside the bytes it was
// given whatever they hold.
//
// Also refused: a run of more than 65535 bytes (its ObjectRecord cannot hold
// its length) and a world that needs more than SLOT_STORE_ENTRY_LIMIT
// attribute slots, which no real world comes near and which would otherwise
// end the program when the store cannot grow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/system_messages.h"
#include "object_records.h"
#include "world/object_index.h"

// A record list in a bank: its first byte (offset 256 of the bank) and the
// number of bytes it may use, up to the bank's used end.
struct RecordBytes {
  std::uint8_t* records = nullptr;
  std::uint32_t length = 0;
};

// ---- Checking a world ----------------------------------------------------

// True when the world's records can be set up: the list of runs is whole
// within `length`; every run that starts with an ObjectRecord has a number
// below OBJECT_NUMBER_LIMIT and every record of a kind set-up or the engine
// reads by field is long enough for those fields (the counted entries of
// animations, bends, collision boxes, textures and sound lists included);
// every script record holds byte code that ends with a 0 opcode inside the
// record, with variable declarations and initial values inside their blocks;
// the first run is an object, and from it every child and sibling link lands
// on the start of an object run inside the list, no run being reached twice
// (so the tree has no cycle and no shared subtree). An empty list (its end
// word alone) is a world without objects.
bool WorldRecordsAreSound(const std::uint8_t* records, std::uint32_t length);

// The same check of a whole world part image of `size` bytes (its 256-byte
// header, then the records): what a loader asks of a world part it has read.
bool CheckWorldPart(const std::uint8_t* part, std::uint32_t size);

// The check as a loader uses it: 0, or -1 after ReportPartError(path, "WRLD",
// PART_ERROR_INVALID, report) so the previous world stays.
std::int16_t CheckWorldRecords(const char* path, const std::uint8_t* records,
                               std::uint32_t length, std::uint8_t report);

// ---- The slot store ------------------------------------------------------

// The most attribute slots a world may need (16 Mi entries, 64 MiB of store).
constexpr std::uint32_t SLOT_STORE_ENTRY_LIMIT = 0x1000000;

// The world that was last set up; the world edits keep it current as the bank
// moves and grows, and GrowSlotTable sizes the store for it.
extern RecordBytes InstantiatedWorld;

// The world bank's renewal (bank_pointers.h): the world's NameList is located
// anew, and when the bank no longer holds the records the world was set up
// from (they were replaced, emptied or freed) the object index, the set-up
// records and the world viewpoints' entries are forgotten until the next
// set-up. Edits that move the bank move these themselves first.
void FollowWorldBank();
// The message bank's renewal: every object's label takes its text from the
// MessageTable again (0 where its message has none).
void RelinkLabelTexts();

// The AttributeSlots entries `world` needs: the sum over all its runs of
// (highest kind in the run + 1), an empty run counting 0. A broken list is
// counted up to the break.
std::uint32_t CountNestedRecords(RecordBytes world);

// Makes the slot store hold more entries than InstantiatedWorld needs: to
// needed x 3 / 2 entries, or when that cannot be had exactly needed. 0, or -1
// after the out-of-memory alert (the store as it was).
std::int16_t GrowSlotTable();
// The same for the world `world`.
std::int16_t GrowSlotTableFor(RecordBytes world);

// ---- Building the tree ---------------------------------------------------

// Indexes the sibling chain that starts at `run` and, depth first, every
// subtree below it, restoring current values as it goes; `parent` is the
// parent's ObjectRecord or null. The slot arrays are taken from the store from
// its start. Returns false when the chain leaves `world`, reaches a run twice
// or the store runs out (nothing outside `world` and the store is touched;
// what was built so far stays indexed). A checked world never does.
bool BuildObjectTree(RecordBytes world, std::uint8_t* run, std::uint8_t* parent);

// What every edit of the world ends with: the store grown for `world`, then
// the index and the slot arrays rebuilt from the linked tree from `run` (the
// top-level chain when `parent` is null), every parent pointer written, no
// current value restored. Runs that are not linked get no entries. When the
// store cannot grow the exit text becomes system message 239 and the program
// ends.
void IndexObjectTree(RecordBytes world, std::uint8_t* run, std::uint8_t* parent);

// ---- Script variables ----------------------------------------------------

// Resets a compiled script to its state at load: `block` points 4 bytes
// before the byte code (an object's kind-6 record itself; one byte after a
// configuration kind-9 record's start). Walks the code up to its 0 opcode:
// every state word of a resume block becomes 0, every declared variable is
// zeroed and the initial values are copied into them. Nothing at or past
// `end` is read or written; false when the code is broken (its blocks do not
// fit, a variable lies outside its declaration block, no 0 opcode before
// `end`), with the blocks before the break already reset.
bool ResetScriptVariablesWithin(std::uint8_t* block, const std::uint8_t* end);

// The same walk without writing anything: true when the script would reset
// without leaving [block + 4, end) (a user command's record is checked so
// before it is taken).
bool CheckScriptWithin(const std::uint8_t* block, const std::uint8_t* end);

// The form offered to libraries, which pass only the block: bounded by the
// record length stored at block + 2 (an object script record).
void ResetScriptVariables(std::uint8_t* block);

// ---- World defaults ------------------------------------------------------

// The backdrop settings, taken from body bytes 0 to 5 of the root's kind-1
// record (libraries read them through six service slots).
struct WorldDefaultsRecord {
  std::uint8_t skyColour;
  std::uint8_t skyBands;
  std::uint8_t skyStep;
  std::uint8_t groundColour;
  std::uint8_t groundBands;
  std::uint8_t groundStep;
};
static_assert(sizeof(WorldDefaultsRecord) == 6);
extern WorldDefaultsRecord WorldDefaults;
constexpr WorldDefaultsRecord BUILT_IN_WORLD_DEFAULTS = {216, 7, 1, 200, 3, 1};

// ---- What set-up asks of the rest of the viewer ---------------------------

// The steps of set-up that act on other subsystems' state go through these
// slots, which the program joins to those subsystems and tests replace. A
// null slot skips its step.
struct WorldSetupServices {
  void (*closeFocusedChain)();           // the dialogue chain that holds the focus
  void (*closeScriptFiles)();            // the 8 run-time file streams of scripts
  // An application hook of the service record (before and after set-up).
  void (*callApplicationHook)(int slot, std::uintptr_t argument);
  void (*resetScriptMachine)();
  // The script message pool relinked and its queue emptied.
  void (*resetScriptPools)();
  // What the engine keeps of a world: flags, counters, the records the
  // configuration restores, stations and viewpoints.
  void (*prepareEngine)(RecordBytes configuration);
  // Lights the world (when ViewFlags asks for it).
  void (*relightWorld)(std::uint8_t* records, std::uint8_t mode);
  // The timer bits of the first frame.
  void (*startWorldTimers)();
  // Ends the program after a set-up that cannot go on (exit code -1); null
  // ends it through the run-time exit.
  void (*endProgram)(int code);
  // For the part error of a world that fails its check: the world's path and
  // the report byte of the moment (0 during start-up: the error becomes the
  // exit text). Null: the world bank's file name, and alerts.
  const char* (*worldPath)();
  std::uint8_t (*partErrorReport)();
};
extern WorldSetupServices WorldSetup;

// Sets up the world `world` with the shapes `shapes` (the shape bank's
// records: the ShapeIndex is rebuilt from the bank) and the configuration and
// preferences banks' records. Besides the object tree: the script machine is
// reset, the application hooks before and after world set-up are called
// through the service record, the layers are all shown again (but for a
// library's editing view), the world viewpoint paths are built from the
// root's kind-17 record, the global flags are zeroed, the ambient light
// level comes from the general settings, the configuration's
// viewpoints get their initial windows fitted to the display, every viewpoint
// is put on its world viewpoint and the camera on the landing viewpoint's,
// every station rides its own world viewpoint with the local station current,
// the world is lit when ViewFlags asks for it (VIEW_FLAG_RELIGHT), and
// TimerFlags and FrameTimerFlags end at 1.
//
// A world that fails WorldRecordsAreSound is not built (no object is
// indexed); the part error is reported, as the exit text while the start-up
// report mode is on. When the slot store cannot hold the world the exit text
// becomes system message 239 and the program ends.
void SetUpWorldWithin(RecordBytes world, RecordBytes shapes);

// The form the banks and libraries call (service slot 0): both point at offset
// 256 of their banks. The world and shape banks' records are bounded by the
// part each holds; any other list by the allocation it lies 256 bytes into,
// and a pointer that is not 256 bytes into an allocated block gives an empty
// list (the world is refused, the shapes are taken as none).
void SetUpWorld(std::uint8_t* worldRecords, std::uint8_t* shapeRecords);

// Sets up again the world and the shapes the banks hold (the restart
// command); nothing without a world bank.
void SetUpWorldAgain();

// For the whole-world fuzz target: instantiates a world part image (a
// 256-byte header and its records) copied into the low arena, with no
// shapes, then frees it. Always returns 0.
int FuzzInstantiateWorld(const std::uint8_t* data, std::size_t size);

// After an edit of the world bank: the bank moved by `delta` from `oldStart`
// (capacity `oldCapacity`) and `oldLength` bytes at `editOffset` became
// `oldLength + growth` bytes. Every record address the object index holds and
// the set-up world's record list follow, so no index entry is left pointing
// at freed memory or at the wrong record.
void FollowWorldBankEdit(std::intptr_t delta, const std::uint8_t* oldStart,
                         std::uint32_t oldCapacity, std::uint32_t editOffset,
                         std::int32_t oldLength, std::int32_t growth);
