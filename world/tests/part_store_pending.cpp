// A small part store for the world tests and the fuzz target, in use until
// the real part store and container writer take the PartStore slots: loose
// part files and world containers read with every offset checked, and a
// whole-world save written to the temporary container and renamed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "platform/file_io.h"
#include "platform/path_map.h"
#include "world/file_names.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/world_load_services.h"

namespace {

// Fourteen bytes of name, then a four-byte offset and a four-byte size, both little-endian.
// ReadDirectory and the save both step by this, so the two must change together.
constexpr std::size_t kEntrySize = 22;
constexpr std::size_t kMaxMembers = 32;

struct Entry {
  // ReadDirectory fills at most 13 of the 14 bytes of a zeroed entry, so the name ends in a NUL
  // even when the stored one has none.
  char name[14];
  std::uint32_t offset;
  std::uint32_t size;
};

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares without regard to ASCII case. Both names must end at the same place, so a name that is
// only the start of the other does not match.
bool SameName(const char* a, const char* b) {
  while (*a != 0 && *b != 0) {
    if (Upper(*a++) != Upper(*b++)) return false;
  }
  return *a == *b;
}

// Reads the whole file or fails: a folder, a size that does not fit a signed 32-bit count, a
// failed open and a short read all give false. An empty file succeeds with no bytes, so callers
// check the length before they look at a header.
bool ReadAll(const char* path, std::vector<std::uint8_t>* out) {
  FileStatus st;
  if (StatFile(path, &st) != 0 || (st.attributes & FILE_ATTRIBUTE_FOLDER_BIT) != 0 ||
      st.size > 0x7FFFFFFF)
    return false;
  FileHandle f = OpenFile(path, FILE_OPEN_READ);
  if (f == NO_FILE) return false;
  out->resize(static_cast<std::size_t>(st.size));
  std::int32_t got = st.size > 0 ? ReadFile(f, out->data(), static_cast<std::int32_t>(st.size)) : 0;
  CloseFile(f);
  return got == st.size;
}

bool IsContainer(const std::vector<std::uint8_t>& file) {
  // The length test comes first because the two comparisons after it read inside the header.
  return file.size() >= PART_HEADER_SIZE &&
         std::memcmp(file.data(), PartSignature, PART_SIGNATURE_SIZE) == 0 &&
         TagMatches(file.data() + PART_HEADER_TAG, ".ZWD");
}

// The directory, or false when it is cut short.
bool ReadDirectory(const std::vector<std::uint8_t>& file, std::vector<Entry>* entries) {
  if (file.size() < PART_HEADER_SIZE + 2) return false;
  std::size_t count = ReadU16LE(file.data() + PART_HEADER_SIZE);
  // A larger stored count is cut to the limit, not refused. A count of 40 reads 32 entries and
  // needs 256 + 2 + 32 * 22 = 962 bytes of file; a count of zero is treated as no directory.
  if (count > kMaxMembers) count = kMaxMembers;
  if (count == 0 || file.size() < PART_HEADER_SIZE + 2 + count * kEntrySize) return false;
  entries->clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* e = file.data() + PART_HEADER_SIZE + 2 + i * kEntrySize;
    Entry entry{};
    std::memcpy(entry.name, e, 13);
    entry.offset = ReadU32LE(e + 14);
    entry.size = ReadU32LE(e + 18);
    entries->push_back(entry);
  }
  return true;
}

// Holds Resolve's answer, which each call overwrites. Locate therefore copies it into a string of
// its own before going on.
char g_resolved[80];

// Turns a part name into the path to open, in capitals and cut to 79 characters. A bare name is
// looked for in the container the configuration came from, then placed in that container's folder;
// a container named whole becomes the path of its first member with the wanted tag.
const char* Resolve(const char* name, const char* tag) {
  std::size_t n = 0;
  for (; name[n] != 0 && n < 79; ++n) g_resolved[n] = Upper(name[n]);
  g_resolved[n] = 0;
  // Only a name without a folder, drive or member separator is searched for; anything else already
  // says where it is.
  const bool bare = std::strpbrk(g_resolved, "\\:/") == nullptr;
  if (tag == nullptr) tag = "";
  if (bare && PartSearchEnabled && std::strcmp(tag, "CNFG") != 0) {
    std::string folder = ConfigurationBankFolder != nullptr ? ConfigurationBankFolder : "";
    std::size_t mark = folder.find(".ZWD\\");
    std::string bareName = g_resolved;
    std::string result = folder + bareName;
    if (mark != std::string::npos) {
      // Adding 4 keeps the extension and drops the backslash: for "W:\CASTLE.ZWD\" the mark is 9
      // and the container is the first 13 characters, "W:\CASTLE.ZWD".
      std::string container = folder.substr(0, mark + 4);
      std::vector<std::uint8_t> file;
      std::vector<Entry> entries;
      bool member = false;
      if (ReadAll(container.c_str(), &file) && IsContainer(file) && ReadDirectory(file, &entries)) {
        for (const Entry& e : entries) member = member || std::strcmp(e.name, bareName.c_str()) == 0;
      }
      if (!member) {
        // Not a member, so the name goes beside the container: "W:\CASTLE.ZWD" and "A.PAL" give
        // "W:\A.PAL". Whether that file exists is not checked here; the later read finds out.
        std::size_t cut = container.find_last_of("\\/:");
        result = (cut == std::string::npos ? std::string() : container.substr(0, cut + 1)) + bareName;
      }
    }
    std::snprintf(g_resolved, sizeof g_resolved, "%s", result.c_str());
  }
  // A whole container given for a tagged part: its first member of that kind.
  std::vector<std::uint8_t> file;
  std::vector<Entry> entries;
  // A path that already names a member skips this step. If the file cannot be read or is no
  // container, the path stays as it is and the caller's own read reports the trouble.
  if (FindMemberSeparator(g_resolved) < 0 && ReadAll(g_resolved, &file) && IsContainer(file) &&
      ReadDirectory(file, &entries)) {
    for (const Entry& e : entries) {
      // The sum is made in 64 bits, so an offset near the top of the 32-bit range cannot wrap
      // round and pass. It keeps the header read below inside the file.
      if (std::uint64_t{e.offset} + PART_HEADER_SIZE > file.size()) continue;
      const std::uint8_t* h = file.data() + e.offset;
      if (std::memcmp(h, PartSignature, PART_SIGNATURE_SIZE) != 0) continue;
      if (!TagMatches(h + PART_HEADER_TAG, tag)) continue;
      std::string member = std::string(g_resolved) + "\\" + e.name;
      for (char& c : member) c = Upper(c);
      std::snprintf(g_resolved, sizeof g_resolved, "%s", member.c_str());
      break;
    }
  }
  return g_resolved;
}

// Finds `path`'s part: the bytes of the loose file or of the member.
std::int32_t Locate(const char* path, const char* tag, std::uint8_t report,
                    std::vector<std::uint8_t>* file, std::size_t* start) {
  // Each size query or load turns the search on again, since a world save leaves it off.
  PartSearchEnabled = 1;
  std::string resolved = Resolve(path, tag);
  char container[80];
  char member[80];
  if (SplitMemberPath(resolved.c_str(), container, sizeof container, member, sizeof member)) {
    // A container that cannot be read is reported as a read or write error, while a loose file
    // that cannot be read is reported further down as not found.
    if (!ReadAll(container, file)) {
      ReportPartError(container, tag, PART_ERROR_READ_WRITE, report);
      return -1;
    }
    if (file->size() < PART_HEADER_SIZE) {
      ReportPartError(container, tag, PART_ERROR_SIGNATURE, report);
      return -1;
    }
    if (CheckPartHeader(container, file->data(), ".ZWD", report) != 0) return -1;
    std::vector<Entry> entries;
    if (!ReadDirectory(*file, &entries)) {
      ReportPartError(container, tag, PART_ERROR_READ_WRITE, report);
      return -1;
    }
    for (const Entry& e : entries) {
      if (!SameName(e.name, member)) continue;
      // The member must lie wholly in the file, and its size must fit the signed result. With
      // offset 280 in a file of 580 bytes, size 300 passes and 301 is refused. The header check
      // and Load's copy both rely on this.
      if (std::uint64_t{e.offset} + e.size > file->size() || e.size > 0x7FFFFFFF) {
        ReportPartError(member, tag, PART_ERROR_READ_WRITE, report);
        return -1;
      }
      // Without a tag the bytes are taken as they are, so a member or file shorter than a part
      // header is acceptable.
      if (tag != nullptr) {
        if (e.size < PART_HEADER_SIZE) {
          ReportPartError(member, tag, PART_ERROR_SIGNATURE, report);
          return -1;
        }
        if (CheckPartHeader(member, file->data() + e.offset, tag, report) != 0) return -1;
      }
      *start = e.offset;
      return static_cast<std::int32_t>(e.size);
    }
    ReportPartError(member, tag, PART_ERROR_NOT_FOUND, report);
    return -1;
  }
  if (!ReadAll(resolved.c_str(), file)) {
    ReportPartError(resolved.c_str(), tag, PART_ERROR_NOT_FOUND, report);
    return -1;
  }
  if (tag != nullptr) {
    if (file->size() < PART_HEADER_SIZE) {
      ReportPartError(resolved.c_str(), tag, PART_ERROR_SIGNATURE, report);
      return -1;
    }
    if (CheckPartHeader(resolved.c_str(), file->data(), tag, report) != 0) return -1;
  }
  *start = 0;
  return static_cast<std::int32_t>(file->size());
}

std::int32_t Size(const char* path, const char* tag, std::uint8_t report) {
  std::vector<std::uint8_t> file;
  std::size_t start = 0;
  // The flag covers the whole lookup, including its error reports, and is cleared whether or not
  // the part was found.
  PartSizeProbe = 1;
  std::int32_t size = Locate(path, tag, report, &file, &start);
  PartSizeProbe = 0;
  return size;
}

std::int32_t Load(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                  std::uint8_t report) {
  std::vector<std::uint8_t> file;
  std::size_t start = 0;
  std::int32_t size = Locate(path, tag, report, &file, &start);
  if (size < 0) return -1;
  // Checked before the copy, so the caller's buffer is left untouched when the part does not fit.
  if (size > capacity) {
    ReportPartError(path, tag, PART_ERROR_TOO_LARGE, report);
    return -1;
  }
  std::memcpy(buffer, file.data() + start, static_cast<std::size_t>(size));
  return size;
}

// ---- Whole-world save ------------------------------------------------------

struct Member {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

struct SavedBank {
  std::uint16_t mask;
  PartBank* bank;
  const char* extension;
  const char* tag;
  // Also the index into the table of 64 flags in SavedConfiguration, so it must stay below 64.
  int recordKind;
};

// The order here is the order of the members in the saved container, after the configuration.
const SavedBank kSavedBanks[] = {
    {PART_MASK_WORLD, &WorldBank, "WLD", "WRLD", 8},
    {PART_MASK_SHAPES, &ShapeBank, "SHP", "SHAP", 7},
    {PART_MASK_PALETTE, &PaletteBank, "PAL", "PALT", 1},
    {PART_MASK_MESSAGES, &MessageBank, "MSG", "MESS", 11},
    {PART_MASK_SOUNDS, &SoundBank, "SND", "SOUN", 27},
    {PART_MASK_RESOURCES, &ResourceBank, "RSC", "RESC", 20},
    {PART_MASK_SPRITES, &SpriteBank, "SPR", "SPRT", 22},
};

void NameRecordBody(std::vector<std::uint8_t>& out, std::uint16_t kind, const std::string& name) {
  std::uint8_t head[4];
  WriteU16LE(head, kind);
  // The length counts the four bytes of the head as well as the 80 of the body. At most 79 bytes
  // of name are copied, so the body ends in a NUL.
  WriteU16LE(head + 2, 84);
  out.insert(out.end(), head, head + 4);
  std::uint8_t body[80] = {};
  std::memcpy(body, name.data(), std::min<std::size_t>(name.size(), 79));
  out.insert(out.end(), body, body + 80);
}

// The configuration as saved: its records with every naming record pointing
// at the member written for it, and one added for a written part it did not
// name.
std::vector<std::uint8_t> SavedConfiguration(const std::string& base, std::uint16_t mask) {
  std::vector<std::uint8_t> out(ConfigurationBank.buffer,
                                ConfigurationBank.buffer + PART_HEADER_SIZE);
  RecordWalk walk = PartBodyWalk(ConfigurationBank.buffer, ConfigurationBank.used);
  PartRecord r;
  bool named[64] = {};
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) {
    const SavedBank* saved = nullptr;
    for (const SavedBank& s : kSavedBanks) {
      if (s.recordKind == r.kind && (mask & s.mask) != 0 && s.bank->buffer != nullptr &&
          s.bank->used > 0)
        saved = &s;
    }
    // Kept as an index because the insert may move the vector's storage.
    std::size_t at = out.size();
    out.insert(out.end(), r.head, r.head + r.length);
    if (saved != nullptr) {
      std::string name = base + "." + saved->extension;
      std::size_t room = r.length - 4u;
      // Clears the old name first, so that a shorter new one leaves no tail of it behind. The copy
      // stops one byte short of the room to keep a final NUL.
      std::memset(out.data() + at + 4, 0, room);
      std::memcpy(out.data() + at + 4, name.data(), std::min(name.size(), room - 1));
      named[r.kind] = true;
    }
  }
  for (const SavedBank& s : kSavedBanks) {
    // The same conditions choose the members in SaveWorldPartsPending. If they differed, the
    // configuration could name a part that was not written, or miss one that was.
    if ((mask & s.mask) != 0 && s.bank->buffer != nullptr && s.bank->used > 0 && !named[s.recordKind])
      NameRecordBody(out, static_cast<std::uint16_t>(s.recordKind), base + "." + s.extension);
  }
  // The walk copied records only, so the closing bytes go on here, after any records just added.
  out.push_back(0xFF);
  out.push_back(0xFF);
  return out;
}

// Makes the backup names: "CASTLE.ZWD" with '1' gives "CASTLE.ZW1".
std::string WithLast(const std::string& path, char c) {
  std::string p = path;
  if (!p.empty()) p.back() = c;
  return p;
}

// Builds the whole container in memory, writes it under the temporary name and then renames it.
// Returns the container's size in bytes, or -1 on failure or when there is nothing to save.
std::int32_t SaveWorldPartsPending(const char* path, std::uint32_t mask32, std::uint8_t report) {
  PartSearchEnabled = 0;
  const auto mask = static_cast<std::uint16_t>(mask32);
  if (mask == 0) return -1;
  char folder[80];
  char file[80];
  SplitPath(path, folder, file);
  std::string base = file;
  // At most eight characters before the first dot: "CASTLE.ZWD" gives "CASTLE" and
  // "LONGCASTLE.ZWD" gives "LONGCAST". With a dot and three letters added, a member name is at
  // most 12 characters and fits the directory's field.
  base = base.substr(0, std::min(base.find('.'), std::size_t{8}));

  std::vector<Member> members;
  if ((mask & PART_MASK_CONFIGURATION) != 0 && ConfigurationBank.buffer != nullptr) {
    const std::string name = base + ".CFG";
    // The header is prepared in the bank's own buffer before the member's bytes are copied from
    // it; the other way round, the file would get the header as it was before.
    PreparePartHeader(PartSignature, ConfigurationBank.buffer, name.c_str(), "CNFG");
    members.push_back({name, SavedConfiguration(base, mask)});
  }
  for (const SavedBank& s : kSavedBanks) {
    if ((mask & s.mask) == 0 || s.bank->buffer == nullptr || s.bank->used == 0) continue;
    const std::string name = base + "." + s.extension;
    PreparePartHeader(PartSignature, s.bank->buffer, name.c_str(), s.tag);
    members.push_back({name, {s.bank->buffer, s.bank->buffer + s.bank->used}});
  }
  // Returns before any file is opened, so a save with nothing in it leaves the disk alone.
  if (members.empty()) return -1;

  std::vector<std::uint8_t> out(PART_HEADER_SIZE, 0);
  std::memcpy(out.data(), PartSignature, PART_SIGNATURE_SIZE);
  std::memcpy(out.data() + PART_HEADER_TAG, ".ZWD", 4);
  out[PART_HEADER_VERSION] = 4;
  std::uint8_t count[2];
  WriteU16LE(count, static_cast<std::uint16_t>(members.size()));
  out.insert(out.end(), count, count + 2);
  // The first member starts right after the directory: with two members, 256 + 2 + 2 * 22 = 302.
  // Each entry then moves the offset on by its member's size, so the bytes must be appended in the
  // same order.
  std::uint32_t offset = static_cast<std::uint32_t>(PART_HEADER_SIZE + 2 + kEntrySize * members.size());
  for (const Member& m : members) {
    std::uint8_t e[kEntrySize] = {};
    std::memcpy(e, m.name.data(), std::min<std::size_t>(m.name.size(), 13));
    WriteU32LE(e + 14, offset);
    WriteU32LE(e + 18, static_cast<std::uint32_t>(m.bytes.size()));
    offset += static_cast<std::uint32_t>(m.bytes.size());
    out.insert(out.end(), e, e + kEntrySize);
  }
  for (const Member& m : members) out.insert(out.end(), m.bytes.begin(), m.bytes.end());

  // Placed in the target's folder, so the final rename does not have to cross folders.
  const std::string temp = std::string(folder) + "___ZWD__.ZWD";
  FileHandle f = OpenFile(temp.c_str(), FILE_OPEN_CREATE);
  if (f == NO_FILE) {
    ReportPartError(file, ".ZWD", PART_ERROR_READ_WRITE, report);
    return -1;
  }
  const std::int32_t written = WriteFile(f, out.data(), static_cast<std::int32_t>(out.size()));
  CloseFile(f);
  // A short write ends the save here, before the target or its backups have been touched.
  if (written != static_cast<std::int32_t>(out.size())) {
    ReportPartError(file, ".ZWD", PART_ERROR_READ_WRITE, report);
    return -1;
  }
  FileStatus st;
  if (StatFile(path, &st) == 0 && report != 0) {
    // Oldest first: the second backup goes, the first takes its place, and the current file
    // becomes the first. In any other order a generation would be overwritten before it had moved.
    // On early saves some of these files do not exist yet, so the results are not checked.
    RemoveFile(WithLast(path, '2').c_str());
    RenameFile(WithLast(path, '1').c_str(), WithLast(path, '2').c_str());
    RenameFile(path, WithLast(path, '1').c_str());
  }
  if (RenameFile(temp.c_str(), path) != 0) {
    ReportPartError(file, ".ZWD", PART_ERROR_READ_WRITE, report);
    return -1;
  }
  return static_cast<std::int32_t>(out.size());
}

// Takes the store's slots for the programs this file is linked into.
[[maybe_unused]] const bool g_installed = [] {
  // Only empty slots are filled, so a store that has already set its functions keeps them. The
  // constant exists so that this runs while the program's globals are initialised.
  if (PartStore.resolvePartPath == nullptr) PartStore.resolvePartPath = Resolve;
  if (PartStore.getPartSize == nullptr) PartStore.getPartSize = Size;
  if (PartStore.loadPart == nullptr) PartStore.loadPart = Load;
  if (PartStore.saveWorldParts == nullptr) PartStore.saveWorldParts = SaveWorldPartsPending;
  return true;
}();

}  // namespace

