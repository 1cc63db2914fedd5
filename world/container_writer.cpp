#include "world/container_writer.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "platform/path_map.h"
#include "world/file_names.h"
#include "world/memory_blocks.h"
#include "world/opened_file.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/text_form.h"
#include "world/timer_pause.h"

namespace {
constexpr const char* CONTAINER_TAG = ".ZWD";
constexpr std::uint16_t FILE_NAME_RECORD_LENGTH = 84;  // head and an 80-character name
constexpr int MAX_PREFERENCE_RECORDS = 50;

// Configuration record kinds that name parts.
constexpr std::uint16_t KIND_PALETTE = 1;
constexpr std::uint16_t KIND_BINARY_BLOCK = 5;
constexpr std::uint16_t KIND_SHAPES = 7;
constexpr std::uint16_t KIND_WORLD = 8;
constexpr std::uint16_t KIND_PREFERENCE_A = 10;
constexpr std::uint16_t KIND_MESSAGES = 11;
constexpr std::uint16_t KIND_PREFERENCE_B = 15;
constexpr std::uint16_t KIND_RESOURCES = 20;
constexpr std::uint16_t KIND_SPRITES = 22;
constexpr std::uint16_t KIND_LIBRARY = 23;
constexpr std::uint16_t KIND_SOUNDS = 27;
constexpr std::uint16_t KIND_SYSTEM_MESSAGES = 29;
constexpr std::uint16_t KIND_LIBRARY_B = 34;
constexpr std::uint16_t KIND_LIBRARY_C = 35;

// The kinds whose records name a part of the world by its file name: a bare
// name is looked for in the world's container first.
constexpr std::uint16_t kNamingKinds[] = {KIND_PALETTE,  KIND_BINARY_BLOCK, KIND_SHAPES,    KIND_WORLD,
                                          KIND_MESSAGES, KIND_RESOURCES,    KIND_SPRITES,   KIND_LIBRARY,
                                          KIND_SOUNDS,   KIND_SYSTEM_MESSAGES, KIND_LIBRARY_B, KIND_LIBRARY_C};

WorldPartsProvider g_provider = nullptr;

// One member of the new container.
struct PlannedMember {
  char name[CONTAINER_NAME_SIZE];
  std::uint32_t size;
  SavedPartBank* bank;     // a part bank, or null
  const char* tag;         // its kind tag
  const std::uint8_t* raw; // a binary block's bytes, or null
  int library;             // index of a library, or -1
  bool kept;               // copied as it is from the world's container
  std::uint32_t kept_offset;
};

// The parts in member order, with their selection bit, extension, tag and the
// record kind that names them.
struct PartRole {
  std::uint16_t bit;
  const char* extension;
  int kind;  // PartKind for the tag
  std::uint16_t record;
  SavedPartBank WorldPartsForSaving::*bank;
};
const PartRole kRoles[] = {
    {PART_MASK_WORLD, "WLD", PART_KIND_WORLD, KIND_WORLD, &WorldPartsForSaving::world},
    {PART_MASK_SHAPES, "SHP", PART_KIND_SHAPE, KIND_SHAPES, &WorldPartsForSaving::shapes},
    {PART_MASK_PALETTE, "PAL", PART_KIND_PALETTE, KIND_PALETTE, &WorldPartsForSaving::palette},
    {PART_MASK_MESSAGES, "MSG", PART_KIND_MESSAGE, KIND_MESSAGES, &WorldPartsForSaving::messages},
    {PART_MASK_SOUNDS, "SND", PART_KIND_SOUND, KIND_SOUNDS, &WorldPartsForSaving::sounds},
    {PART_MASK_RESOURCES, "RSC", PART_KIND_RESOURCE, KIND_RESOURCES, &WorldPartsForSaving::resources},
    {PART_MASK_SPRITES, "SPR", PART_KIND_SPRITE, KIND_SPRITES, &WorldPartsForSaving::sprites},
};

bool HasData(const SavedPartBank& b) { return b.data != nullptr && b.used >= std::int32_t(PART_HEADER_SIZE); }

// `file` with its extension (from its last dot) replaced by `extension`, cut
// to 13 characters.
void WithExtension(const char* file, const char* extension, char out[CONTAINER_NAME_SIZE]) {
  char name[80];
  std::size_t n = 0;
  for (const char* c = file; *c && n < sizeof name - 1; ++c) name[n++] = *c;
  name[n] = 0;
  char* dot = std::strrchr(name, '.');
  if (dot != nullptr) *dot = 0;
  char joined[96];
  std::size_t k = 0;
  for (const char* c = name; *c && k < 80; ++c) joined[k++] = *c;
  joined[k++] = '.';
  for (const char* c = extension; *c; ++c) joined[k++] = *c;
  joined[k] = 0;
  std::memset(out, 0, CONTAINER_NAME_SIZE);
  std::memcpy(out, joined, k < CONTAINER_NAME_SIZE - 1 ? k : CONTAINER_NAME_SIZE - 1);
}

// The member name of a part: the target's name cut at its first dot and to
// eight characters, a dot and the part's extension.
void PartMemberName(const char* target, const char* extension, char out[CONTAINER_NAME_SIZE]) {
  std::memset(out, 0, CONTAINER_NAME_SIZE);
  std::size_t n = 0;
  while (target[n] && target[n] != '.' && n < 8) {
    out[n] = target[n];
    ++n;
  }
  out[n++] = '.';
  std::memcpy(out + n, extension, std::strlen(extension));
}

const char* FileNamePart(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c) {
    if (*c == '\\' || *c == '/' || *c == ':') name = c + 1;
  }
  return name;
}

// Puts `name` at the start of a record's body, always NUL-ended inside it.
void NameRecord(std::uint8_t* record, std::uint16_t length, const char* name) {
  std::size_t body = length - 4u;
  if (body == 0) return;
  std::size_t n = std::strlen(name);
  if (n > body - 1) n = body - 1;
  std::memcpy(record + 4, name, n);
  record[4 + n] = 0;
}

void ShowOutOfMemory() { ShowAlert(SystemMessage(MESSAGE_OUT_OF_MEMORY_ALERT), 3, 1); }

// The part name a naming record holds, upper-cased as a container lists it.
std::string RecordName(const std::uint8_t* record, std::uint16_t length) {
  const char* body = reinterpret_cast<const char*>(record + 4);
  std::size_t room = length - 4u;
  if (room > FILE_NAME_RECORD_LENGTH - 4u) room = FILE_NAME_RECORD_LENGTH - 4u;
  std::string name(body, strnlen(body, room));
  for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

bool IsNamingKind(std::uint16_t kind) {
  for (std::uint16_t k : kNamingKinds) {
    if (k == kind) return true;
  }
  return false;
}

// A name without a folder: the loader looks for it in the world's container.
bool IsBareName(const std::string& name) {
  return !name.empty() && name.find_first_of("\\/:") == std::string::npos;
}

bool Holds(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names) {
    if (CompareNoCase(n.c_str(), name) == 1) return true;
  }
  return false;
}

// The bare part names the record list of `part` (`length` bytes) holds.
std::vector<std::string> NamedParts(const std::uint8_t* part, std::int32_t length) {
  std::vector<std::string> names;
  RecordWalk walk = PartBodyWalk(part, std::size_t(length));
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    if (!IsNamingKind(r.kind) || r.length <= 4) continue;
    std::string name = RecordName(r.head, r.length);
    if (IsBareName(name)) names.push_back(name);
  }
  return names;
}

// The container's own header: signature, tag, save counter, version 4.00
// and its description.
void FillContainerHeader(std::uint8_t* header, std::uint32_t counter, const char* targetName) {
  PartHeader& h = *AsPartHeader(header);
  std::memcpy(h.signature, PartSignature, PART_SIGNATURE_SIZE);
  TagBytes(CONTAINER_TAG, h.tag);
  SetPartSaveCounter(h, counter);
  SetPartVersion(h, 4, 0);
  FormatSystemMessage(h.description, PART_HEADER_DESCRIPTION_END - PART_SIGNATURE_SIZE,
                      MESSAGE_HEADER_DESCRIPTION,
                      {TextArgument(PartKindExtension(PART_KIND_CONTAINER)), TextArgument(targetName),
                       IntegerArgument(std::int32_t(counter)), IntegerArgument(4), IntegerArgument(0)});
}

// Records of one kind in a record list.
struct KindCounts {
  int of[0x8000] = {};
};

// The configuration member: its computed length and what goes into it.
struct ConfigurationPlan {
  std::int32_t list_end = 0;  // offset of the end marker
  std::int32_t length = 0;
  std::uint16_t added[64 + SAVED_BINARY_BLOCKS];  // kinds of new file-name records
  int added_count = 0;
  const std::uint8_t* preference_records[MAX_PREFERENCE_RECORDS];
  int preference_count = 0;
  std::int32_t preference_bytes = 0;
};

class WorldWriter {
 public:
  WorldWriter(WorldPartsForSaving& parts, std::uint16_t mask, std::uint8_t report)
      : parts_(parts), mask_(mask), report_(report) {}

  std::int32_t Save(const char* path);

 private:
  bool Selected(std::uint16_t bit) const { return (mask_ & bit) != 0; }
  bool Written(const PartRole& role) const { return Selected(role.bit) && HasData(parts_.*role.bank); }
  bool Fail(int reason) {
    ReportPartError(target_name_, CONTAINER_TAG, reason, report_);
    return false;
  }
  bool PlanConfiguration();
  bool AddMember(const char* name, std::uint32_t size, SavedPartBank* bank, const char* tag,
                 const std::uint8_t* raw, int library);
  bool PlanLibraries();
  bool BuildConfiguration();
  bool WriteConfiguration(FileHandle out);
  void RewriteNames(std::uint8_t* copy, std::int32_t length);
  bool CopyLibraries(FileHandle out);
  bool PlanKeptMembers();
  bool CopyKeptMembers(FileHandle out);
  bool IsPlanned(const char* name) const;
  bool ReadBack(FileHandle out);
  void Refuse(const char* missing);

  WorldPartsForSaving& parts_;
  std::uint16_t mask_;
  std::uint8_t report_;
  char target_name_[PATH_BUFFER_SIZE] = {};
  PlannedMember members_[CONTAINER_MAX_MEMBERS] = {};
  int count_ = 0;
  bool writes_libraries_ = false;
  int libraries_[100] = {};
  int library_count_ = 0;
  std::int32_t library_largest_ = 0;
  std::int32_t library_sizes_[100] = {};
  std::unique_ptr<KindCounts> counts_ = std::make_unique<KindCounts>();
  ConfigurationPlan plan_;
  int highest_block_ = -1;
  bool target_existed_ = false;
  bool alert_shown_ = false;  // the out-of-memory alert already told the user
  // The rewritten configuration, built before the directory so that the
  // members of the world's container it still names are known.
  struct FreedCopy {
    void operator()(std::uint8_t* p) const { FreeMemory(p); }
  };
  std::unique_ptr<std::uint8_t, FreedCopy> config_copy_;
  std::vector<std::string> superseded_;  // names that records naming parts written anew held
  std::vector<std::string> named_;       // bare names the saved configuration holds
  std::vector<std::string> rewritten_in_place_;  // parts written anew under the name they had
  std::vector<std::string> untouched_;  // names of records the save leaves as they were
  // The world's own container, when the configuration came from one.
  OpenedFile source_;
  ContainerTable source_table_ = {};
  bool has_source_ = false;
  char source_path_[PATH_BUFFER_SIZE] = {};
};

bool WorldWriter::AddMember(const char* name, std::uint32_t size, SavedPartBank* bank,
                            const char* tag, const std::uint8_t* raw, int library) {
  if (count_ == CONTAINER_MAX_MEMBERS) return Fail(PART_ERROR_DIRECTORY_FULL);
  PlannedMember& m = members_[count_++];
  SetEntryName(m.name, name);
  m.size = size;
  m.bank = bank;
  m.tag = tag;
  m.raw = raw;
  m.library = library;
  return true;
}

bool WorldWriter::PlanConfiguration() {
  const SavedPartBank& cfg = parts_.configuration;
  // The configuration's list up to its end marker, counted by kind.
  RecordWalk walk = PartBodyWalk(cfg.data, std::size_t(cfg.used));
  PartRecord r;
  for (;;) {
    RecordStep step = NextRecord(walk, &r);
    if (step == RECORD_STEP_BROKEN) return Fail(PART_ERROR_INVALID);
    if (step == RECORD_STEP_END) break;
    ++counts_->of[r.kind];
  }
  plan_.list_end = std::int32_t(walk.at - cfg.data) - 2;

  // Preference records of kinds 15 and 10 beyond those the configuration has.
  if (HasData(parts_.preferences)) {
    RecordWalk prefs = PartBodyWalk(parts_.preferences.data, std::size_t(parts_.preferences.used));
    int seen15 = 0, seen10 = 0, seen = 0;
    while (seen < MAX_PREFERENCE_RECORDS && NextRecord(prefs, &r) == RECORD_STEP_RECORD) {
      bool take = false;
      if (r.kind == KIND_PREFERENCE_B) take = ++seen15 > counts_->of[KIND_PREFERENCE_B];
      else if (r.kind == KIND_PREFERENCE_A) take = ++seen10 > counts_->of[KIND_PREFERENCE_A];
      else continue;
      ++seen;
      if (take) {
        plan_.preference_records[plan_.preference_count++] = r.head;
        plan_.preference_bytes += r.length;
      }
    }
  }

  // File-name records for parts that are written but not named yet.
  for (std::uint16_t kind : {KIND_MESSAGES, KIND_RESOURCES, KIND_SPRITES, KIND_SOUNDS}) {
    for (const PartRole& role : kRoles) {
      if (role.record == kind && Written(role) && counts_->of[kind] == 0) {
        plan_.added[plan_.added_count++] = kind;
      }
    }
  }
  if (Selected(PART_MASK_BINARY_BLOCKS)) {
    for (int n = counts_->of[KIND_BINARY_BLOCK]; n <= highest_block_; ++n) {
      plan_.added[plan_.added_count++] = KIND_BINARY_BLOCK;
    }
  }
  if (writes_libraries_) {
    int named = counts_->of[KIND_LIBRARY] + counts_->of[KIND_LIBRARY_B] + counts_->of[KIND_LIBRARY_C];
    for (int n = named; n < library_count_ && plan_.added_count < int(std::size(plan_.added)); ++n) {
      plan_.added[plan_.added_count++] = KIND_LIBRARY;
    }
  }
  plan_.length = plan_.list_end + 2 + plan_.preference_bytes + FILE_NAME_RECORD_LENGTH * plan_.added_count;
  return true;
}

bool WorldWriter::PlanLibraries() {
  for (int i = 0; i < parts_.libraryCount; ++i) {
    const SavedLibrary& lib = parts_.libraries[i];
    if (lib.path == nullptr || (lib.flags & 3) != 0 || library_count_ == int(std::size(libraries_))) continue;
    std::int32_t size = GetPartSize(lib.path, nullptr, report_);
    if (size < 1) return false;
    if (size > library_largest_) library_largest_ = size;
    library_sizes_[library_count_] = size;
    libraries_[library_count_++] = i;
  }
  return CopyLibraries(NO_FILE);
}

void WorldWriter::RewriteNames(std::uint8_t* copy, std::int32_t length) {
  std::uint8_t* const limit = copy + length;
  std::uint8_t* at = copy + PART_HEADER_SIZE;
  std::uint8_t* data_end = copy + length;
  int block = 0, library = 0;
  char name[CONTAINER_NAME_SIZE];
  while (limit - at >= 2) {
    std::uint16_t kind = ReadU16LE(at);
    if (kind & 0x8000) break;
    if (limit - at < 4) break;
    std::uint16_t len = ReadU16LE(at + 2);
    if (len < 4 || len > limit - at) break;
    bool remove = false;
    bool renamed = false;
    const std::string old = IsNamingKind(kind) ? RecordName(at, len) : std::string();
    const PartRole* role = nullptr;
    for (const PartRole& r : kRoles) {
      if (r.record == kind) role = &r;
    }
    if (role != nullptr) {
      bool removable = kind != KIND_PALETTE && kind != KIND_SHAPES && kind != KIND_WORLD;
      // What the record named is written anew under the member name, or
      // dropped with the record: the old member goes unless another record
      // still names it.
      if (Written(*role)) {
        PartMemberName(target_name_, role->extension, name);
        NameRecord(at, len, name);
        renamed = true;
        (CompareNoCase(old.c_str(), name) == 1 ? rewritten_in_place_ : superseded_).push_back(old);
      } else {
        remove = removable;
        if (remove) superseded_.push_back(old);
      }
    } else if (kind == KIND_BINARY_BLOCK) {
      if (Selected(PART_MASK_BINARY_BLOCKS) && block < SAVED_BINARY_BLOCKS &&
          parts_.blocks[block].data != nullptr && parts_.blocks[block].length > 0) {
        WithExtension(parts_.blocks[block].name, "BIN", name);
        NameRecord(at, len, name);
        renamed = true;
      }
      ++block;
    } else if (kind == KIND_LIBRARY || kind == KIND_LIBRARY_B || kind == KIND_LIBRARY_C) {
      if (writes_libraries_ && library < library_count_) {
        const SavedLibrary& lib = parts_.libraries[libraries_[library++]];
        WithExtension(FileNamePart(lib.path), "REX", name);
        NameRecord(at, len, name);
        renamed = true;
        std::uint32_t how = lib.flags & 0x0C;
        WriteU16LE(at, how == 4 ? KIND_LIBRARY_B : how == 8 ? KIND_LIBRARY_C : KIND_LIBRARY);
      } else {
        remove = true;
      }
    }
    if (remove) {
      ReplaceBytes(at, 0, len, limit, nullptr, std::int32_t(data_end - at));
      data_end -= len;
      continue;
    }
    if (!renamed && IsBareName(old)) untouched_.push_back(old);
    at += len;
  }
}

bool WorldWriter::BuildConfiguration() {
  SavedPartBank& cfg = parts_.configuration;
  auto* copy = static_cast<std::uint8_t*>(AllocateMemory(plan_.length));
  if (copy == nullptr) {
    ShowOutOfMemory();
    alert_shown_ = true;
    return false;
  }
  config_copy_.reset(copy);
  std::memcpy(copy, cfg.data, std::size_t(plan_.list_end));
  std::uint8_t* at = copy + plan_.list_end;
  for (int i = 0; i < plan_.added_count; ++i) {
    std::memset(at, 0, FILE_NAME_RECORD_LENGTH);
    WriteU16LE(at, plan_.added[i]);
    WriteU16LE(at + 2, FILE_NAME_RECORD_LENGTH);
    at += FILE_NAME_RECORD_LENGTH;
  }
  for (int i = 0; i < plan_.preference_count; ++i) {
    std::uint16_t len = ReadU16LE(plan_.preference_records[i] + 2);
    std::memcpy(at, plan_.preference_records[i], len);
    at += len;
  }
  WriteU16LE(at, 0xFFFF);
  RewriteNames(copy, plan_.length);
  named_ = NamedParts(copy, plan_.length);
  return true;
}

// The header is brought up to date only now, as every other part's is when
// it is written: the container's save counter is counted from the old ones.
bool WorldWriter::WriteConfiguration(FileHandle out) {
  SavedPartBank& cfg = parts_.configuration;
  PreparePartHeader(PartSignature, cfg.data, members_[0].name, PartKindTag(PART_KIND_CONFIGURATION));
  std::memcpy(config_copy_.get(), cfg.data, PART_HEADER_SIZE);
  return WritePieces(out, config_copy_.get(), std::uint32_t(plan_.length));
}

bool WorldWriter::IsPlanned(const char* name) const {
  for (int i = 0; i < count_; ++i) {
    if (CompareNoCase(members_[i].name, name) == 1) return true;
  }
  return false;
}

// Every member of the world's own container that this save does not write
// anew is kept: files that only scripts or pictures use, parts the
// configuration names that have no bank (its system messages), parts in no
// bank at all. Dropped are only the configuration it was read from and the
// members whose parts are now written under another name, unless a record
// still names them.
bool WorldWriter::PlanKeptMembers() {
  if (parts_.configurationPath == nullptr) return true;
  char member[PATH_BUFFER_SIZE];
  if (!SplitMemberPath(parts_.configurationPath, source_path_, sizeof source_path_, member, sizeof member)) {
    return true;
  }
  {
    TimerPause pause;
    source_.handle = OpenFile(source_path_, FILE_OPEN_READ);
  }
  // A world's container that is gone (a compressed world's unpacked copy)
  // or that is none (a text-form world) leaves only what the banks hold.
  if (!source_.IsOpen()) return true;
  const std::int32_t source_size = GetFileSize(source_path_);
  if (source_size < 0 || !ReadContainerTable(source_.handle, &source_table_)) return true;
  has_source_ = true;
  for (int i = 0; i < source_table_.count; ++i) {
    const ContainerEntry& e = source_table_.entries[i];
    if (IsPlanned(e.name)) {
      // A part written anew under the name of another part the configuration
      // still names (its system messages under the world messages' name)
      // would take that part's place.
      if (Holds(untouched_, e.name) && !Holds(rewritten_in_place_, e.name)) {
        Refuse(e.name);
        return false;
      }
      continue;
    }
    const bool named = Holds(named_, e.name);
    if (!named && (CompareNoCase(e.name, member) == 1 || Holds(superseded_, e.name))) continue;
    const std::uint32_t offset = ReadU32LE(e.offset), size = ReadU32LE(e.size);
    // A member said to run past its container's end cannot be kept whole.
    if (std::uint64_t(offset) + size > std::uint64_t(source_size)) {
      const std::string shown = std::string(source_path_) + "\\" + e.name;
      ReportPartError(shown.c_str(), CONTAINER_TAG, PART_ERROR_CUT_SHORT, report_);
      return false;
    }
    if (!AddMember(e.name, size, nullptr, nullptr, nullptr, -1)) return false;
    members_[count_ - 1].kept = true;
    members_[count_ - 1].kept_offset = offset;
  }
  return true;
}

bool WorldWriter::CopyKeptMembers(FileHandle out) {
  bool any = false;
  for (int i = 0; i < count_; ++i) any = any || members_[i].kept;
  if (!any) return true;
  constexpr std::uint32_t PIECE = 65000;
  auto* buffer = static_cast<std::uint8_t*>(AllocateMemory(PIECE));
  if (buffer == nullptr) {
    ShowOutOfMemory();
    alert_shown_ = true;
    return false;
  }
  bool ok = true;
  for (int i = 0; ok && i < count_; ++i) {
    if (!members_[i].kept) continue;
    std::uint32_t left = members_[i].size;
    ok = SeekFile(source_.handle, members_[i].kept_offset, FILE_SEEK_SET) == std::int64_t(members_[i].kept_offset);
    while (ok && left > 0) {
      const std::int32_t piece = std::int32_t(left < PIECE ? left : PIECE);
      ok = ReadFile(source_.handle, buffer, piece) == piece && WriteFile(out, buffer, piece) == piece;
      left -= std::uint32_t(piece);
    }
  }
  FreeMemory(buffer);
  return ok;
}

// Reads the new file's table back as a load reads it: every member written
// is listed with its size, and every bare name of the saved configuration
// that is a member (of the new file or of the world's container) is listed.
bool WorldWriter::ReadBack(FileHandle out) {
  ContainerTable table;
  if (!ReadContainerTable(out, &table) || table.count != count_) {
    Refuse(nullptr);
    return false;
  }
  for (int i = 0; i < count_; ++i) {
    const int at = FindContainerEntry(table, members_[i].name);
    if (at < 0 || ReadU32LE(table.entries[at].size) != members_[i].size) {
      Refuse(members_[i].name);
      return false;
    }
  }
  if (config_copy_ == nullptr) return true;
  // The configuration as it is on the disk now.
  const int cfg = FindContainerEntry(table, members_[0].name);
  const std::uint32_t size = ReadU32LE(table.entries[cfg].size);
  auto* back = static_cast<std::uint8_t*>(AllocateMemory(std::int32_t(size)));
  if (back == nullptr) {
    ShowOutOfMemory();
    alert_shown_ = true;
    return false;
  }
  const std::uint32_t offset = ReadU32LE(table.entries[cfg].offset);
  bool ok = SeekFile(out, offset, FILE_SEEK_SET) == std::int64_t(offset) &&
            ReadFile(out, back, std::int32_t(size)) == std::int32_t(size);
  const std::vector<std::string> names = ok ? NamedParts(back, std::int32_t(size)) : std::vector<std::string>{};
  FreeMemory(back);
  if (!ok) {
    Refuse(nullptr);
    return false;
  }
  for (const std::string& name : names) {
    const bool member = IsPlanned(name.c_str()) ||
                        (has_source_ && FindContainerEntry(source_table_, name.c_str()) >= 0);
    if (member && FindContainerEntry(table, name.c_str()) < 0) {
      Refuse(name.c_str());
      return false;
    }
  }
  return true;
}

// A new file that would not open never takes the old one's place. The words
// are the program's own: a world's message part could word the refusal into
// a success.
void WorldWriter::Refuse(const char* missing) {
  alert_shown_ = true;
  if (report_ == 0) {
    ReportPartError(target_name_, CONTAINER_TAG, PART_ERROR_READ_WRITE, 0);
    return;
  }
  std::string text = std::string(target_name_) + " was not saved: ";
  text += missing != nullptr ? std::string("the saved world would lack ") + missing +
                                   ", which its configuration names."
                             : std::string("the saved world could not be read back.");
  text += " The old file is kept.";
  ShowAlert(text.c_str(), ALERT_CAPTION_ERROR, ALERT_STYLE_OK);
}

// Reads every library kept in the world through one buffer as large as the
// largest, each with the size it was measured at, and writes it to `out`
// (with NO_FILE only confirms that all can be read).
bool WorldWriter::CopyLibraries(FileHandle out) {
  if (library_count_ == 0) return true;
  auto* buffer = static_cast<std::uint8_t*>(AllocateMemory(library_largest_));
  if (buffer == nullptr) {
    ShowOutOfMemory();
    alert_shown_ = true;
    return false;
  }
  bool ok = true;
  for (int i = 0; ok && i < library_count_; ++i) {
    std::int32_t got = LoadPart(parts_.libraries[libraries_[i]].path, buffer, library_largest_, nullptr, report_);
    ok = got >= 1 && got == library_sizes_[i];
    if (ok && out != NO_FILE) ok = WritePieces(out, buffer, std::uint32_t(got));
  }
  FreeMemory(buffer);
  return ok;
}

std::int32_t WorldWriter::Save(const char* path) {
  SplitPath(path, nullptr, target_name_);

  // 3: the target itself. One that is there but cannot be read is an error,
  // not a new container to write without question or backups.
  const int state = ProbeSaveTarget(path);
  if (state < 0) {
    Fail(PART_ERROR_READ_WRITE);
    return -1;
  }
  target_existed_ = state == 1;
  if (target_existed_ && report_ != 0) {
    std::uint32_t attributes = 0;
    if (ReadFileAttributes(path, &attributes) == 0 && (attributes & 1)) {
      // The answer to the user's own save: shown even to quiet callers.
      ShowPartErrorAlert(path, PART_ERROR_READ_ONLY);
      return -1;
    }
    char backup[PATH_BUFFER_SIZE];
    const bool named = BackupName(target_name_, '1', backup);
    if (!ConfirmOverwrite(path, named ? backup : nullptr)) return -1;
  }

  // 4 and 5: the members in order, with their sizes.
  for (int n = 0; n < SAVED_BINARY_BLOCKS; ++n) {
    if (parts_.blocks[n].data != nullptr && parts_.blocks[n].length > 0) highest_block_ = n;
  }
  writes_libraries_ = Selected(PART_MASK_CONFIGURATION) && Selected(PART_MASK_LIBRARIES) && HasData(parts_.configuration);
  if (writes_libraries_ && !PlanLibraries()) return -1;
  char name[CONTAINER_NAME_SIZE];
  if (Selected(PART_MASK_CONFIGURATION) && HasData(parts_.configuration)) {
    if (!PlanConfiguration()) return -1;
    PartMemberName(target_name_, "CFG", name);
    if (!AddMember(name, std::uint32_t(plan_.length), &parts_.configuration,
                   PartKindTag(PART_KIND_CONFIGURATION), nullptr, -1)) {
      return -1;
    }
    if (!BuildConfiguration()) return -1;
  }
  for (const PartRole& role : kRoles) {
    if (!Written(role)) continue;
    PartMemberName(target_name_, role.extension, name);
    SavedPartBank& bank = parts_.*role.bank;
    if (!AddMember(name, std::uint32_t(bank.used), &bank, PartKindTag(role.kind), nullptr, -1)) return -1;
  }
  if (Selected(PART_MASK_BINARY_BLOCKS)) {
    for (SavedBinaryBlock& block : parts_.blocks) {
      if (block.data == nullptr || block.length <= 0) continue;
      WithExtension(block.name, "BIN", name);
      if (!AddMember(name, std::uint32_t(block.length), nullptr, nullptr, block.data, -1)) return -1;
    }
  }
  if (writes_libraries_) {
    for (int i = 0; i < library_count_; ++i) {
      const SavedLibrary& lib = parts_.libraries[libraries_[i]];
      WithExtension(FileNamePart(lib.path), "REX", name);
      if (!AddMember(name, std::uint32_t(library_sizes_[i]), nullptr, nullptr, nullptr, libraries_[i])) {
        return -1;
      }
    }
  }
  if (!PlanKeptMembers()) return -1;
  if (count_ == 0) return -1;

  // 7 and 8: offsets and header.
  std::uint8_t directory[CONTAINER_MAX_MEMBERS * CONTAINER_ENTRY_SIZE] = {};
  std::uint64_t end = ContainerDataStart(count_);
  std::uint32_t counter = 0;
  for (int i = 0; i < count_; ++i) {
    std::uint8_t* e = directory + CONTAINER_ENTRY_SIZE * std::size_t(i);
    std::memcpy(e, members_[i].name, CONTAINER_NAME_SIZE);
    WriteU32LE(e + 14, std::uint32_t(end));
    WriteU32LE(e + 18, members_[i].size);
    end += members_[i].size;
    if (members_[i].bank != nullptr) {
      std::uint32_t c = PartSaveCounter(*AsPartHeader(members_[i].bank->data));
      if (c > counter) counter = c;
    }
  }
  if (end > INT32_MAX) {
    Fail(PART_ERROR_INVALID);
    return -1;
  }
  ++counter;
  std::uint8_t header[PART_HEADER_SIZE] = {};
  FillContainerHeader(header, counter, target_name_);

  FileReplacement out;
  if (!BeginReplacingFile(path, target_existed_ && report_ != 0, &out)) {
    Fail(PART_ERROR_READ_WRITE);
    return -1;
  }
  std::uint8_t count_field[2];
  WriteU16LE(count_field, std::uint16_t(count_));
  const std::int32_t directory_bytes = std::int32_t(CONTAINER_ENTRY_SIZE) * count_;
  bool ok = WriteFile(out.handle, header, PART_HEADER_SIZE) == std::int32_t(PART_HEADER_SIZE) &&
            WriteFile(out.handle, count_field, 2) == 2 &&
            WriteFile(out.handle, directory, directory_bytes) == directory_bytes;

  // 9 to 12: the members.
  for (int i = 0; ok && i < count_; ++i) {
    PlannedMember& m = members_[i];
    if (m.bank == &parts_.configuration) {
      ok = WriteConfiguration(out.handle);
    } else if (m.bank != nullptr) {
      PreparePartHeader(PartSignature, m.bank->data, m.name, m.tag);
      bool sprites = m.bank == &parts_.sprites;
      if (sprites && parts_.spriteOffsetsToFile) parts_.spriteOffsetsToFile(m.bank->data, m.bank->used);
      ok = WritePieces(out.handle, m.bank->data, std::uint32_t(m.bank->used));
      if (sprites && parts_.spriteOffsetsToMemory) parts_.spriteOffsetsToMemory(m.bank->data, m.bank->used);
    } else if (m.raw != nullptr) {
      ok = WritePieces(out.handle, m.raw, m.size);
    }
  }
  if (ok) ok = CopyLibraries(out.handle);
  if (ok) ok = CopyKeptMembers(out.handle);

  // 13 and 14: complete, or nothing changes. A length other than planned
  // with no failed call is reported as a plain read or write failure.
  int error = ok ? 0 : errno;
  std::int64_t written = ok ? SeekFile(out.handle, 0, FILE_SEEK_END) : -1;
  if (ok && written < 0) error = errno;
  if (!ok || written != std::int64_t(end)) {
    AbandonFileReplacement(&out);
    errno = error;
    if (!alert_shown_) Fail(PART_ERROR_READ_WRITE);
    return -1;
  }
  if (!ReadBack(out.handle)) {
    AbandonFileReplacement(&out);
    return -1;
  }
  source_.Close();
  if (CommitFileReplacement(&out) != 0) {
    Fail(PART_ERROR_READ_WRITE);
    return -1;
  }
  return std::int32_t(end);
}

}  // namespace

WorldPartsProvider SetWorldPartsProvider(WorldPartsProvider provider) {
  const WorldPartsProvider previous = g_provider;
  g_provider = provider;
  return previous;
}

std::int32_t SaveWorldParts(const char* path, std::uint32_t mask, std::uint8_t report) {
  FileOperations.stopAllSounds();
  PartSearchEnabled = 0;
  const std::uint16_t selection = std::uint16_t(mask & 0xFFFF);
  if (selection == 0 || g_provider == nullptr) return -1;
  WorldPartsForSaving* parts = g_provider();
  if (parts == nullptr) return -1;
  auto writer = std::make_unique<WorldWriter>(*parts, selection, report);
  return writer->Save(path);
}

std::int32_t SaveMemberContainer(const char* path, const ContainerMember* members, int count,
                                 std::uint8_t report) {
  char targetName[PATH_BUFFER_SIZE] = {};
  SplitPath(path, nullptr, targetName);
  if (count < 1 || count > CONTAINER_MAX_MEMBERS) return -1;
  const int state = ProbeSaveTarget(path);
  if (state < 0) {
    ReportPartError(targetName, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  std::uint8_t head[CONTAINER_DIRECTORY_OFFSET + CONTAINER_MAX_MEMBERS * CONTAINER_ENTRY_SIZE] = {};
  std::uint64_t end = ContainerDataStart(count);
  for (int i = 0; i < count; ++i) {
    std::uint8_t* e = head + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * std::size_t(i);
    SetEntryName(*reinterpret_cast<char(*)[CONTAINER_NAME_SIZE]>(e), members[i].name);
    WriteU32LE(e + 14, std::uint32_t(end));
    WriteU32LE(e + 18, members[i].size);
    end += members[i].size;
  }
  if (end > INT32_MAX) {
    ReportPartError(targetName, CONTAINER_TAG, PART_ERROR_INVALID, report);
    return -1;
  }
  FillContainerHeader(head, 1, targetName);
  WriteU16LE(head + CONTAINER_COUNT_OFFSET, std::uint16_t(count));

  FileReplacement out;
  if (!BeginReplacingFile(path, state == 1, &out)) {
    ReportPartError(targetName, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  bool ok = WritePieces(out.handle, head, ContainerDataStart(count));
  for (int i = 0; ok && i < count; ++i) ok = WritePieces(out.handle, members[i].data, members[i].size);
  if (!ok) {
    const int error = errno;
    AbandonFileReplacement(&out);
    errno = error;
    ReportPartError(targetName, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  if (CommitFileReplacement(&out) != 0) {
    ReportPartError(targetName, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  return std::int32_t(end);
}
