// Parts: the kind table, the header check done on every load, the header
// update done on every save, the part-error texts, bounded walks over record
// lists and the search for an item's record in a NameList.
//
// A part is one byte image: a 256-byte PartHeader (include/part_header.h), a
// RecordList body from offset 256, and optional trailing sections. A record is
// {u16 kind, u16 length including this 4-byte head, body}. A plain list ends
// at a kind with the top bit set (0xFFFF); lists of runs end each run with
// 0xFFFF and the list with one more. Parts come from files and libraries, so
// every walk here is bounded by the end of the bytes it was given: a missing
// end marker, a record of length below 4 or one that runs past the end stops
// the walk as broken instead of reading on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/part_kinds.h"
#include "engine/base/system_messages.h"
#include "platform/path_map.h"
#include "part_header.h"

// ---- Part errors ---------------------------------------------------------

// Reasons passed to ReportPartError; each ends the exit text with a system
// message (84 "ERROR: ", 85 " file ", then the reason's text).
enum PartError : int {
  PART_ERROR_SIGNATURE = 0,          // not a part file
  PART_ERROR_NOT_CONFIGURATION = 1,  // tag is not "CNFG"
  PART_ERROR_NOT_WORLD = 2,
  PART_ERROR_NOT_SHAPE = 3,
  PART_ERROR_NOT_PALETTE = 4,
  PART_ERROR_NOT_FONT = 5,
  PART_ERROR_NOT_RESOURCE = 6,
  PART_ERROR_NOT_SPRITE = 7,
  PART_ERROR_NOT_DEVICES = 8,
  PART_ERROR_NOT_FOUND = 9,          // file or container member not found
  PART_ERROR_TOO_LARGE = 10,         // larger than the caller's buffer
  PART_ERROR_READ_WRITE = 11,        // refined from errno before use
  PART_ERROR_NOT_MESSAGE = 12,
  PART_ERROR_NOT_CONTAINER = 13,
  PART_ERROR_OUT_OF_MEMORY = 14,
  PART_ERROR_DIRECTORY_FULL = 15,    // the container holds 32 members
  PART_ERROR_DISASSEMBLE = 16,
  PART_ERROR_NO_DATA = 17,           // nothing to save
  PART_ERROR_INVALID = 18,
  PART_ERROR_WRITE_PROTECTED = 19,
  PART_ERROR_DISK_FULL = 20,
  PART_ERROR_PATH_NOT_FOUND = 21,    // the folder does not exist
  PART_ERROR_OBSOLETE = 22,          // version below the kind's minimum
  PART_ERROR_SAVE_YVS = 23,
  PART_ERROR_SAVE_YAS = 24,
  PART_ERROR_SAVE_SCRIPT_ZWD = 25,
  PART_ERROR_NOT_SOUND = 33,
  PART_ERROR_READ_ONLY = 34,         // save target is read-only
  PART_ERROR_IS_FOLDER = 35,         // the name is a folder's, not a file's
  PART_ERROR_CUT_SHORT = 36,         // the file ends before the bytes it announces
  PART_ERROR_PERMISSION_DENIED = 37, // the user may not read or write the file
};

// The system message that ends the exit text of `reason` (86 " invalid." for
// every code without a text of its own).
MessageNumber PartErrorMessage(int reason);

// The reason ReportPartError really reports: 11 refined from `errorNumber`
// (no such file 9, permission denied 19, no space 20, a folder 35), then 9
// becomes 21 while PartSearchEnabled is 0.
int RefinePartErrorReason(int reason, int errorNumber);

// ---- Shared state of the file operations ---------------------------------

// 0 ask about every newer part; 1 ask once, then 2; 2 never ask. Whole-world
// loads and object imports set 1 at their start and 0 at every exit.
extern std::uint8_t VersionQuestionMode;
// While nonzero ReportPartError shows no alert (callers that handle the
// failure themselves set it around their calls).
extern std::uint8_t QuietPartErrors;
// 1 while loads may search for bare part names; 0 during saves, when a "not
// found" reads as "path not found".
extern std::uint8_t PartSearchEnabled;
// Nonzero while the part store measures a part: the newer-version question is
// then left to the load that follows.
extern std::uint8_t PartSizeProbe;
// The last composed part-error exit text. Room for the longest path a part
// can have with the kind and the reason: an exit text cut short loses the
// reason, which is the part the user needs.
constexpr std::size_t PART_ERROR_TEXT_SIZE = PATH_BUFFER_SIZE + 256;
extern char PartErrorText[PART_ERROR_TEXT_SIZE];

// ---- Header check and update ---------------------------------------------

// 0 when the 256 bytes at `header` may be loaded as a part of kind `tag`, -1
// otherwise, the error reported through ReportPartError. A null tag accepts
// anything. `report`: 0 compose the exit text; 1 show alerts and ask about a
// newer version; other nonzero values show alerts without asking.
std::int16_t CheckPartHeader(const char* path, const void* header, const char* tag,
                             std::uint8_t report);

// Reports a part error: with `report` 0 the composed text "ERROR: <kind name>
// file <path><reason text>" (cut to 79 characters) becomes the exit text;
// otherwise, unless QuietPartErrors is set, an alert made from the
// file-error format (message 2545) and field `reason` of the part-error list
// (message 2555). Reason 11 is refined from the current errno; an errno it
// has no reason for is named with the system's own text after the reason's.
void ReportPartError(const char* path, const char* tag, int reason, std::uint8_t report);

// The alert of a part error as ReportPartError shows it (field `reason` of
// message 2555 in the file-error format 2545 with the file-name part of
// `path`), shown whatever QuietPartErrors says and without refining `reason`;
// a non-zero `error` (an errno value) is named after it in the system's words.
void ShowPartErrorAlert(const char* path, int reason, int error = 0);

// The kind name of a tag for error texts: null gives message 70, a known tag
// its name message, anything else message 0 (the empty string).
const char* PartKindName(const char* tag);

// Updates a header just before it is written: nothing when it does not start
// with `signature`; otherwise the save counter goes up by one, a version of
// 4.00 or lower becomes 4.00 with a new description (message 220 formatted
// with the kind name, `fileName`, the counter, 4 and 0), and the reserved
// u32 at 228 becomes 0.
void PreparePartHeader(const char* signature, void* header, const char* fileName,
                       const char* tag);

// The four tag bytes of a tag text: its first four characters, NUL-padded
// when shorter (a null text gives four NULs).
void TagBytes(const char* tag, char out[4]);
// True when the four tag bytes at `field` equal those of `tag`.
bool TagMatches(const void* field, const char* tag);

// ---- Bounded record walks ------------------------------------------------

struct PartRecord {
  const std::uint8_t* head;  // the record's first byte (its kind)
  std::uint16_t kind;
  std::uint16_t length;      // including the 4-byte head
};

enum RecordStep : int {
  RECORD_STEP_RECORD = 0,   // a record was read and stepped over
  RECORD_STEP_END = 1,      // an end word was read and stepped over
  RECORD_STEP_BROKEN = -1,  // the bytes end before a whole record or word
};

// A position in a record list and the end of the bytes it may read.
struct RecordWalk {
  const std::uint8_t* at;
  const std::uint8_t* end;
  // Which kinds end a run: in record lists every kind with its top bit set,
  // in NameLists only 0xFFFF.
  bool topBitEnds = true;
};

// Reads the record or end word at `walk.at` and steps over it. A record whose
// length is below 4 or runs past `walk.end`, and a list that stops without an
// end word, give RECORD_STEP_BROKEN and leave the walk where it was.
RecordStep NextRecord(RecordWalk& walk, PartRecord* record);

// Steps over records up to and including the next end word; false when the
// list is broken first.
bool SkipRecordRun(RecordWalk& walk);

// True when the list at `walk` is whole within its bytes: a plain list up to
// its end word, or with `runs` a list of runs ended by one more 0xFFFF. A
// loader that gets false reports the part as invalid (PART_ERROR_INVALID)
// instead of letting later walks meet the break.
bool RecordListIsWhole(RecordWalk walk, bool runs);

// The RecordList body of a part image of `size` bytes (from offset 256 to the
// end; an image of 256 bytes or less gives an empty walk).
RecordWalk PartBodyWalk(const void* part, std::size_t size);

// ---- NameList search -----------------------------------------------------

// A NameList with the end of the bytes it may use.
struct NameListBounds {
  const std::uint8_t* list;  // null when the part has none
  const std::uint8_t* end;
};

// The NameList of a part image of `used` bytes: null when header field 240 is
// 0, negative as a signed number, or not below `used`.
NameListBounds LocateNameList(const void* part, std::int32_t used);

// The first record of `kind` that belongs to item `itemId` (a run opened by a
// record of kind 0, 1, 6 or 7 carrying the id at offset 4), or null. The walk
// never reads past `list.end`; a broken list ends the search with null.
const std::uint8_t* FindItemRecord(std::uint16_t itemId, std::uint16_t kind, NameListBounds list);

// The world's and the shapes' NameLists, kept by the code that loads and
// edits those parts (re-located after every change of the bank).
extern NameListBounds WorldNameList;
extern NameListBounds ShapeNameList;

// The three-argument form offered to libraries, which pass only a list
// pointer: the list must lie inside the world's or the shapes' NameList, whose
// ends are known; any other pointer gives null rather than an unbounded walk.
const std::uint8_t* FindItemRecordAt(std::uint16_t itemId, std::uint16_t kind, const void* nameList);

const std::uint8_t* FindWorldItemRecord(std::uint16_t itemId, std::uint16_t kind);
const std::uint8_t* FindShapeItemRecord(std::uint16_t itemId, std::uint16_t kind);
