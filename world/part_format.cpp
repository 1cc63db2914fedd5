/*
 * Checks and updates part headers, turns part failures into exit texts or alerts, and walks record
 * lists and NameLists within given bounds. A header rejected by CheckPartHeader goes to
 * ReportPartError, which refines the reason and then either composes PartErrorText or hands over
 * to ShowPartErrorAlert. The walks build on NextRecord, which moves the position in the caller's
 * RecordWalk; the item searches use it to find runs in a NameList. The flags defined here are
 * shared state that callers set around their operations, so the same failure can ask, alert, stay
 * silent or be worded differently.
 */
#include "world/part_format.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "platform/path_map.h"
#include "world/file_names.h"


std::uint8_t VersionQuestionMode = 0;
std::uint8_t QuietPartErrors = 0;
std::uint8_t PartSearchEnabled = 0;
std::uint8_t PartSizeProbe = 0;
// ReportPartError points ExitMessagePointer at this buffer instead of at a copy, so it has to
// outlive the call, and a later exit text overwrites the earlier one.
char PartErrorText[PART_ERROR_TEXT_SIZE] = {};

// Both start without a list, so the searches through them give null until a loader fills them in.
// They hold plain pointers into a part's bytes and must be located again when those bytes move.
NameListBounds WorldNameList = {nullptr, nullptr};
NameListBounds ShapeNameList = {nullptr, nullptr};

namespace {


// What a header check wants of a tag: the reason a different tag gives and
// the lowest version it accepts.
struct TagRule {
  const char* tag;
  int reason;
  std::int16_t minimumVersion;
  bool hasMinimum;
};

// The comparison with the header's tag stays exact even where two rows share a reason: a "RESC"
// part checked as "RSRC" is refused. A tag without a row here falls back to PART_ERROR_SIGNATURE
// and no minimum version.
constexpr TagRule kTagRules[] = {
    {"CNFG", PART_ERROR_NOT_CONFIGURATION, 0x0107, true},
    {"WRLD", PART_ERROR_NOT_WORLD, 0x0100, true},
    {"SHAP", PART_ERROR_NOT_SHAPE, 0x0100, true},
    {"PALT", PART_ERROR_NOT_PALETTE, 0x0100, true},
    {"FONT", PART_ERROR_NOT_FONT, 0x0100, true},
    {"RESC", PART_ERROR_NOT_RESOURCE, 0x0100, true},
    {"RSRC", PART_ERROR_NOT_RESOURCE, 0x0100, true},
    {"MESS", PART_ERROR_NOT_MESSAGE, 0x0100, true},
    {"SPRT", PART_ERROR_NOT_SPRITE, 0x0100, true},
    {"SOUN", PART_ERROR_NOT_SOUND, 0x0100, true},
    {"DDRV", PART_ERROR_NOT_DEVICES, 0, false},
    {".ZWD", PART_ERROR_NOT_CONTAINER, 0, false},
};

// Tags and the kind whose name message they show.
struct TagName {
  const char* tag;
  int kind;
};

constexpr TagName kTagNames[] = {
    {"CNFG", PART_KIND_CONFIGURATION}, {"WRLD", PART_KIND_WORLD},
    {"SHAP", PART_KIND_SHAPE},         {"PALT", PART_KIND_PALETTE},
    {"FONT", PART_KIND_FONT},          {"RESC", PART_KIND_OLD_RESOURCE},
    {"RSRC", PART_KIND_OLD_RESOURCE},  {"SPRT", PART_KIND_SPRITE},
    {"DDRV", PART_KIND_DEVICES},       {"MESS", PART_KIND_MESSAGE},
    {".ZWD", PART_KIND_CONTAINER},
};

// Both texts are first cut or padded to four bytes, so a short tag is not read past its NUL and
// characters after the fourth don't count.
bool SameTag(const char* a, const char* b) {
  char x[4], y[4];
  TagBytes(a, x);
  TagBytes(b, y);
  return std::memcmp(x, y, 4) == 0;
}

// `buffer` must already hold a terminated text, since the new text starts at its NUL. What doesn't
// fit is cut: with size 10 and 7 characters used, at most 2 more are copied and the NUL takes the
// last byte.
void Append(char* buffer, std::size_t size, const char* text) {
  std::size_t used = std::strlen(buffer);
  std::size_t n = std::strlen(text);
  // Must come before the next line, whose unsigned subtraction would wrap round if `used` had
  // reached `size`.
  if (used + 1 >= size) return;
  if (n > size - 1 - used) n = size - 1 - used;
  std::memcpy(buffer + used, text, n);
  buffer[used + n] = 0;
}

// `text` with the system's words for `error` (an errno value) before its
// closing full stop: "could not be read or written: Input/output error.".
// `text` alone when `error` is 0.
std::string WithSystemText(const char* text, int error) {
  std::string out = text != nullptr ? text : "";
  if (error == 0) return out;
  // The full stop is taken off and put back after the system's words, so the sentence still ends
  // with one.
  const bool stop = !out.empty() && out.back() == '.';
  if (stop) out.pop_back();
  return out + ": " + std::strerror(error) + (stop ? "." : "");
}

}  // namespace


void TagBytes(const char* tag, char out[4]) {
  std::memset(out, 0, 4);
  if (tag == nullptr) return;
  for (int i = 0; i < 4 && tag[i] != 0; ++i) out[i] = tag[i];
}

// Compares raw bytes because a tag field in a header has no closing NUL; `field` must have four
// readable bytes.
bool TagMatches(const void* field, const char* tag) {
  char want[4];
  TagBytes(tag, want);
  return std::memcmp(field, want, 4) == 0;
}

MessageNumber PartErrorMessage(int reason) {
  switch (reason) {
    case PART_ERROR_NOT_FOUND: return MESSAGE_PART_NOT_FOUND;
    case PART_ERROR_PATH_NOT_FOUND: return MESSAGE_PART_PATH_NOT_FOUND;
    case PART_ERROR_TOO_LARGE: return MESSAGE_PART_TOO_LARGE;
    case PART_ERROR_READ_WRITE: return MESSAGE_PART_READ_WRITE;
    case PART_ERROR_OUT_OF_MEMORY: return MESSAGE_PART_OUT_OF_MEMORY;
    case PART_ERROR_DIRECTORY_FULL: return MESSAGE_PART_DIRECTORY_FULL;
    case PART_ERROR_DISASSEMBLE: return MESSAGE_PART_DISASSEMBLE;
    case PART_ERROR_NO_DATA: return MESSAGE_PART_NO_DATA;
    case PART_ERROR_WRITE_PROTECTED: return MESSAGE_PART_WRITE_PROTECTED;
    case PART_ERROR_DISK_FULL: return MESSAGE_PART_DISK_FULL;
    case PART_ERROR_OBSOLETE: return MESSAGE_PART_OBSOLETE;
    case PART_ERROR_SAVE_YVS: return MESSAGE_PART_SAVE_YVS;
    case PART_ERROR_SAVE_YAS: return MESSAGE_PART_SAVE_YAS;
    case PART_ERROR_SAVE_SCRIPT_ZWD: return MESSAGE_PART_SAVE_SCRIPT_ZWD;
    case PART_ERROR_IS_FOLDER: return MESSAGE_PART_IS_FOLDER;
    case PART_ERROR_CUT_SHORT: return MESSAGE_PART_CUT_SHORT;
    case PART_ERROR_PERMISSION_DENIED: return MESSAGE_PART_PERMISSION_DENIED;
    default: return MESSAGE_PART_INVALID;
  }
}

// The two steps build on each other: reason 11 with ENOENT first becomes 9, and with
// PartSearchEnabled at 0 then becomes 21. Reasons other than 9 and 11 pass through unchanged.
int RefinePartErrorReason(int reason, int errorNumber) {
  if (reason == PART_ERROR_READ_WRITE) {
    if (errorNumber == ENOENT) reason = PART_ERROR_NOT_FOUND;
    else if (errorNumber == EACCES || errorNumber == EPERM) reason = PART_ERROR_PERMISSION_DENIED;
    else if (errorNumber == EROFS) reason = PART_ERROR_WRITE_PROTECTED;
    else if (errorNumber == ENOSPC) reason = PART_ERROR_DISK_FULL;
    else if (errorNumber == EISDIR) reason = PART_ERROR_IS_FOLDER;
  }
  if (reason == PART_ERROR_NOT_FOUND && PartSearchEnabled == 0) reason = PART_ERROR_PATH_NOT_FOUND;
  return reason;
}

const char* PartKindName(const char* tag) {
  if (tag == nullptr) return SystemMessage(PART_KIND_NAME_MESSAGE + PART_KIND_SOUND);
  for (const TagName& t : kTagNames) {
    if (SameTag(tag, t.tag)) return PartKindNameText(t.kind);
  }
  return SystemMessage(MESSAGE_EMPTY);
}

void ReportPartError(const char* path, const char* tag, int reason, std::uint8_t report) {
  // Taken before anything else, because the calls below may change errno.
  const int error = errno;
  reason = RefinePartErrorReason(reason, error);
  // A read or write that failed for a cause without a reason of its own is
  // named with the system's text of that cause.
  const int unnamed = reason == PART_ERROR_READ_WRITE ? error : 0;
  if (path == nullptr) path = "";
  if (report == 0) {
    // Append continues at the first NUL, so the text of an earlier error has to be emptied first.
    PartErrorText[0] = 0;
    Append(PartErrorText, sizeof PartErrorText, SystemMessage(MESSAGE_ERROR_PREFIX));
    Append(PartErrorText, sizeof PartErrorText, PartKindName(tag));
    Append(PartErrorText, sizeof PartErrorText, SystemMessage(MESSAGE_FILE_WORD));
    Append(PartErrorText, sizeof PartErrorText, ShownPath(path).c_str());
    Append(PartErrorText, sizeof PartErrorText, WithSystemText(SystemMessage(PartErrorMessage(reason)), unnamed).c_str());
    ExitMessagePointer = PartErrorText;
    return;
  }
  // Tested only after the exit-text branch: with `report` 0 the text is composed even while alerts
  // are silenced.
  if (QuietPartErrors != 0) return;
  ShowPartErrorAlert(path, reason, unnamed);
}

// The shown name is settled in up to three steps, a later one replacing the earlier: the file
// name, then world file and member, then the whole path when it starts with '/'.
void ShowPartErrorAlert(const char* path, int reason, int error) {
  if (path == nullptr) path = "";
  char name[PATH_BUFFER_SIZE];
  SplitPath(path, nullptr, name);
  // A member of a world is named with the world's file, the file the user
  // chose: "ROOM.ZWD\ROOM.WLD".
  if (IsWorldMemberPath(path)) {
    // Remembers where the last two path components start. For "A\ROOM.ZWD\ROOM.WLD" the second
    // separator moves `container` to "ROOM.ZWD\ROOM.WLD"; with a single separator it stays at the
    // start of the path.
    const char* member = path;
    const char* container = path;
    for (const char* p = path; *p != 0; ++p) {
      if (*p == '\\' || *p == '/' || *p == ':') {
        container = member;
        member = p + 1;
      }
    }
    std::snprintf(name, sizeof name, "%s", container);
  }
  // A path in this platform's own form is one the viewer chose itself (a
  // save's checked target, a world the user named): it is named whole, so
  // that the user sees which folder refused it.
  if (path[0] == '/') {
    std::string whole = path;
    // Cuts the member off, leaving the path of the world's file alone.
    if (const int member = FindMemberSeparator(path); member >= 0) whole.resize(static_cast<std::size_t>(member));
    std::snprintf(name, sizeof name, "%s", ShownPath(whole.c_str()).c_str());
  }
  char field[80];
  // The PartError numbers double as field numbers of this message, so renumbering the enum would
  // pair reasons with the wrong texts.
  GetListField(reason, field, sizeof field, SystemMessage(MESSAGE_PART_ERROR_LIST));
  const std::string cause = WithSystemText(field, error);
  char text[512];
  FormatSystemMessage(text, sizeof text, MESSAGE_FILE_ERROR_FORMAT,
                      {TextArgument(name), TextArgument(cause.c_str())});
  ShowAlert(text, 3, 1);
}

// The checks run from general to specific: signature, tag, version. A part of another kind is
// therefore reported as such and never as obsolete.
std::int16_t CheckPartHeader(const char* path, const void* header, const char* tag,
                             std::uint8_t report) {
  if (tag == nullptr) return 0;
  if (header == nullptr) {
    ReportPartError(path, tag, PART_ERROR_SIGNATURE, report);
    return -1;
  }
  // The whole path goes to the report, which names it whole in an exit text
  // and by its file in an alert.
  const char* name = path != nullptr ? path : "";
  const PartHeader& h = *AsPartHeader(header);
  if (std::memcmp(h.signature, PartSignature, PART_SIGNATURE_SIZE) != 0) {
    ReportPartError(name, tag, PART_ERROR_SIGNATURE, report);
    return -1;
  }
  // This tag asks for the signature alone; neither the part's own tag nor its version is looked
  // at.
  if (SameTag(tag, ".QN.")) return 0;
  TagRule rule = {tag, PART_ERROR_SIGNATURE, 0, false};
  for (const TagRule& r : kTagRules) {
    if (SameTag(tag, r.tag)) {
      rule = r;
      break;
    }
  }
  if (!TagMatches(h.tag, tag)) {
    ReportPartError(name, tag, rule.reason, report);
    return -1;
  }
  const std::int16_t version = PartVersion(h);
  // For example, a "CNFG" part of version 0x0106 is below its minimum 0x0107 and refused, while a
  // "WRLD" part of that version passes.
  if (rule.hasMinimum && version < rule.minimumVersion) {
    ReportPartError(name, tag, PART_ERROR_OBSOLETE, report);
    return -1;
  }
  if (version > PART_VERSION_CURRENT && report == 1 && PartSizeProbe == 0 &&
      VersionQuestionMode != 2) {
    std::int32_t answer = ShowAlert(SystemMessage(MESSAGE_NEWER_VERSION_QUESTION), 2, 3);
    // Moves on before the answer is looked at, so a cancel also uses up the single question.
    if (VersionQuestionMode == 1) VersionQuestionMode = 2;
    // A cancel is the one refusal here that reports no error; the caller sees only -1.
    if (answer == DIALOGUE_RESULT_CANCEL) return -1;
  }
  return 0;
}

void PreparePartHeader(const char* signature, void* header, const char* fileName,
                       const char* tag) {
  if (signature == nullptr || header == nullptr) return;
  PartHeader& h = *AsPartHeader(header);
  if (std::memcmp(h.signature, signature, PART_SIGNATURE_SIZE) != 0) return;
  const std::uint32_t counter = PartSaveCounter(h) + 1;
  SetPartSaveCounter(h, counter);
  // A part of a newer version keeps its version and description; just its counter and the reserved
  // field change.
  if (PartVersion(h) <= PART_VERSION_CURRENT) {
    SetPartVersion(h, 4, 0);
    // The description runs from the signature's NUL to offset 228; the rest
    // of the field is cleared so no text of an older save survives.
    std::memset(h.description, 0, sizeof h.description);
    FormatSystemMessage(h.description, sizeof h.description, MESSAGE_HEADER_DESCRIPTION,
                        {TextArgument(PartKindName(tag)),
                         TextArgument(fileName != nullptr ? fileName : ""),
                         IntegerArgument(static_cast<std::int32_t>(counter)), IntegerArgument(4),
                         IntegerArgument(0)});
  }
  std::memset(h.reserved228, 0, 4);
}

// `record` is filled only for RECORD_STEP_RECORD; on an end word or a break it keeps its old
// contents.
RecordStep NextRecord(RecordWalk& walk, PartRecord* record) {
  if (walk.at == nullptr || walk.end < walk.at || walk.end - walk.at < 2) return RECORD_STEP_BROKEN;
  const std::uint16_t kind = ReadU16LE(walk.at);
  // A kind of 0x8001 ends a run when topBitEnds is set, but is an ordinary record in a NameList.
  const bool ends = walk.topBitEnds ? (kind & 0x8000) != 0 : kind == 0xFFFF;
  if (ends) {
    walk.at += 2;
    return RECORD_STEP_END;
  }
  // An end word is only two bytes, so the full head may be demanded only after the end test;
  // otherwise a list closing exactly at its last byte would count as broken.
  if (walk.end - walk.at < 4) return RECORD_STEP_BROKEN;
  const std::uint16_t length = ReadU16LE(walk.at + 2);
  // The lower limit also guarantees progress: a length of 0 would keep the walk on the same record
  // forever.
  if (length < 4 || length > walk.end - walk.at) return RECORD_STEP_BROKEN;
  if (record != nullptr) *record = {walk.at, kind, length};
  walk.at += length;
  return RECORD_STEP_RECORD;
}

bool SkipRecordRun(RecordWalk& walk) {
  for (;;) {
    RecordStep step = NextRecord(walk, nullptr);
    if (step == RECORD_STEP_END) return true;
    if (step == RECORD_STEP_BROKEN) return false;
  }
}

// Takes the walk by value, so the caller's position stays at the start of the list. Bytes after
// the closing word are not examined.
bool RecordListIsWhole(RecordWalk walk, bool runs) {
  if (!runs) return SkipRecordRun(walk);
  for (;;) {
    if (walk.at == nullptr || walk.end - walk.at < 2) return false;
    // Peeked at before a run is skipped, so a list of runs that holds nothing but 0xFFFF is whole.
    if (ReadU16LE(walk.at) == 0xFFFF) return true;
    if (!SkipRecordRun(walk)) return false;
  }
}

RecordWalk PartBodyWalk(const void* part, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(part);
  // Start and end are equal here, so the first NextRecord reports a break instead of reading
  // header bytes as records.
  if (bytes == nullptr || size <= PART_HEADER_SIZE) return {bytes, bytes, true};
  return {bytes + PART_HEADER_SIZE, bytes + size, true};
}

NameListBounds LocateNameList(const void* part, std::int32_t used) {
  if (part == nullptr || used < static_cast<std::int32_t>(PART_HEADER_SIZE)) return {nullptr, nullptr};
  const auto* bytes = static_cast<const std::uint8_t*>(part);
  // Read as signed so that an offset with its top bit set turns negative and is refused by the
  // next test.
  const auto offset = static_cast<std::int32_t>(PartNameListOffset(*AsPartHeader(part)));
  if (offset <= 0 || offset >= used) return {nullptr, nullptr};
  return {bytes + offset, bytes + used};
}

const std::uint8_t* FindItemRecord(std::uint16_t itemId, std::uint16_t kind, NameListBounds list) {
  if (list.list == nullptr) return nullptr;
  RecordWalk walk{list.list, list.end, false};
  // The first run is stepped over unsearched: its records belong to no item.
  if (!SkipRecordRun(walk)) return nullptr;
  for (;;) {
    // At the start of a run: a further 0xFFFF ends the list.
    if (walk.end - walk.at < 2 || ReadU16LE(walk.at) == 0xFFFF) return nullptr;
    // A run without an opening record belongs to no item, whatever id is
    // asked for (0xFFFF included).
    bool opened = false;
    std::uint16_t current = 0xFFFF;
    for (;;) {
      PartRecord r;
      RecordStep step = NextRecord(walk, &r);
      if (step == RECORD_STEP_BROKEN) return nullptr;
      if (step == RECORD_STEP_END) break;
      if (r.kind == 0 || r.kind == 1 || r.kind == 6 || r.kind == 7) {
        // Six bytes are the 4-byte head plus the u16 id read below.
        if (r.length < 6) return nullptr;  // an opening record without its id
        current = ReadU16LE(r.head + 4);
        opened = true;
      }
      // Tested after the opening record is taken in, so that record can itself be the result. In a
      // run of kind 1 with id 5 followed by kind 3, asking item 5 for kind 1 gives the first
      // record and for kind 3 the second.
      if (opened && r.kind == kind && current == itemId) return r.head;
    }
  }
}

const std::uint8_t* FindItemRecordAt(std::uint16_t itemId, std::uint16_t kind, const void* nameList) {
  const auto* p = static_cast<const std::uint8_t*>(nameList);
  if (p == nullptr) return nullptr;
  for (const NameListBounds* known : {&WorldNameList, &ShapeNameList}) {
    if (known->list != nullptr && p >= known->list && p < known->end) {
      // The search starts at `p`, not at the start of the known list, so the run at `p` is the one
      // stepped over unsearched.
      return FindItemRecord(itemId, kind, {p, known->end});
    }
  }
  return nullptr;
}

const std::uint8_t* FindWorldItemRecord(std::uint16_t itemId, std::uint16_t kind) {
  return FindItemRecord(itemId, kind, WorldNameList);
}

const std::uint8_t* FindShapeItemRecord(std::uint16_t itemId, std::uint16_t kind) {
  return FindItemRecord(itemId, kind, ShapeNameList);
}
