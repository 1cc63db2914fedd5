// Dialogue records and their typed attributes.
//
// A dialogue is a run of DialogueItem records in a resource bank, laid out as
// include/dialogue_item.h gives them. Records are read in place; every
// attribute read decodes its slot again, so a literal written by
// SetItemAttrInt is seen at once by every reader.
//
// The records come from world files: every read is bounded by the record's
// own size, and a dialogue is only handed out after its whole run was checked
// against the bank it lies in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dialogue/dialogue_index.h"
#include "dialogue_item.h"
#include "engine/base/system_messages.h"

struct PartBank;

// System messages that DialogueErrorText points at.

// Set by the record operations when they fail; never reset by them.
extern const char* DialogueErrorText;
// The number of the message DialogueErrorText was last pointed at (0: none).
extern int DialogueErrorNumber;
void SetDialogueError(MessageNumber message);

// The block the attributes with a variable source read and write when no
// dialogue dispatch is current (service slot 146); null for none.
extern std::uint8_t* DialogueVariableBlock;
// The byte length of DialogueVariableBlock as its opener gives it; 0 when it
// does not (a library sets the block through its service slot alone). A field
// that a record places outside the block reads as 0 and refuses writes, as if
// there were no block: the offsets come from world files.
extern std::uint32_t DialogueVariableBlockSize;

// The usable bytes of a variable block: `size` when the opener gives one,
// else measured from the block to the end of the memory that holds it (an
// extent of script memory, or the live block a library allocated); 0 when it
// lies in neither, and then it serves as no block. An indirect slot's address
// must lie in the block itself, in memory lent with the block, or in script
// memory.
std::uint32_t MeasureVariableBlock(const std::uint8_t* block, std::uint32_t size);

// The loans of DialogueVariableBlock.
extern DialogueLoans DialogueVariableLoans;

// While it lives, `block` of `size` bytes (0: measured) is the variable
// block, with `loans` (null: none) lent beside it; the block and loans
// before come back after.
class DialogueBlockScope {
 public:
  DialogueBlockScope(std::uint8_t* block, std::uint32_t size, const DialogueLoans* loans = nullptr);
  ~DialogueBlockScope();
  DialogueBlockScope(const DialogueBlockScope&) = delete;
  DialogueBlockScope& operator=(const DialogueBlockScope&) = delete;

 private:
  std::uint8_t* block_;
  std::uint32_t size_;
  DialogueLoans loans_;
};

// Makes `block` (of `size` bytes, 0: measured) the current block and keeps
// the previous one with its loans; pushes do not nest.
void PushVariableBlock(std::uint8_t* block, std::uint32_t size = 0);
// The same with the block an open dialogue was opened on, and its loans.
void PushDialogueBlock(std::int16_t d);
void PopVariableBlock();
// Drops a pushed block without putting it back (the manager's reset).
void ForgetPushedVariableBlock();

// The memory scripts own, as the script machine sees it: the extent that holds
// `address` (writable when `write`), false when there is none. The viewer's
// assembly gives the script machine's lookup; without it a dialogue reaches
// only its own variable block and the library blocks of the low arena.
struct DialogueExtent {
  std::uint8_t* start = nullptr;
  std::size_t size = 0;
};
extern bool (*FindDialogueScriptExtent)(std::uint32_t address, bool write, DialogueExtent* out);

// Head fields of a record.
std::uint16_t ItemKind(const std::uint8_t* record);
std::uint16_t ItemSize(const std::uint8_t* record);
std::uint16_t ItemId(const std::uint8_t* record);
std::uint16_t ItemField(const std::uint8_t* record, std::size_t field);
void SetItemField(std::uint8_t* record, std::size_t field, std::uint16_t value);

// A dialogue whose run lies wholly within `available` bytes from `dialogue`:
// its own record is a dialogue record of a dialogue kind and no other record
// is of a dialogue kind or the root's, its size (attribute 11, a literal) is
// at most `available`, every record is at least a head long and ends within
// the size, and an end word lies within it. The byte length of the run
// (attribute 11) or 0 when any of it fails.
std::uint32_t CheckDialogueRun(const std::uint8_t* dialogue, std::size_t available);

// Finds a dialogue by its name (attribute 9, exact bytes) in a bank. Null for
// a null or empty bank or name; a position that does not hold a well-formed
// dialogue ends the walk with null and DialogueErrorText set.
std::uint8_t* FindDialogueInBank(const PartBank* bank, const char* name);
// Whether a world may supply the dialogue `name` (sysdata/dialogues.txt lists
// these): its menus, its help pages, the editor's layouts.
bool IsWorldsOwnDialogue(const char* name);
// For a name a world may supply, the world's resource bank first, then the
// system's; for every other name the system's first.
std::uint8_t* FindDialogueRecord(const char* name);
// FindDialogueRecord, then null unless the dialogue's effective size fits the
// current display.
std::uint8_t* FindDialogueByName(const char* name);
// The record whose id is `id` within a dialogue's run, or null.
std::uint8_t* FindItemById(std::uint8_t* dialogue, std::uint16_t id);

// The general read: the descriptor's type (0..31), the value in `value` (an
// address for strings). 0 with DialogueErrorText for a null record or n
// outside 1..19.
int GetItemAttr(const std::uint8_t* record, int n, std::uintptr_t* value);
std::int32_t GetItemAttrInt(const std::uint8_t* record, int n);
float GetItemAttrFloat(const std::uint8_t* record, int n);
const char* GetItemAttrString(const std::uint8_t* record, int n);
// The bytes that may be written at attribute n's string, its NUL included,
// at most `unbounded`: a literal keeps the room it has, a field of the
// variable block runs to the block's end, an indirect string to the end of
// the writable memory its address names; 0 when the attribute is no string
// or may not be written.
std::size_t ItemAttrStringRoom(const std::uint8_t* record, int n, std::size_t unbounded);
// 1 written, 0 refused.
std::int16_t SetItemAttrInt(std::uint8_t* record, int n, std::int32_t value);
std::int16_t SetItemAttrFloat(std::uint8_t* record, int n, float value);

// The bit-field primitives of the variable blocks: `width` bits (above 32
// count as 32) from bit `bit` of the little-endian value at byteOffset. A
// null block reads 0 and writes nothing.
std::int32_t ReadVarBits(const std::uint8_t* block, int bit, int width, std::int16_t byteOffset,
                         bool isUnsigned);
void WriteVarBits(std::uint8_t* block, int bit, int width, std::int16_t byteOffset, std::int32_t value);

// The variable block and item offset that attribute reads use right now:
// the current dispatch's dialogue's block and item offset, else the global
// block and 0. Set by the dialogue manager.
struct VariableContext {
  std::uint8_t* block;
  std::uint32_t itemOffset;
  std::uint32_t blockSize;  // 0: not known
  const DialogueLoans* loans;  // null: none
};
using VariableContextSource = VariableContext (*)();
void SetVariableContextSource(VariableContextSource source);
