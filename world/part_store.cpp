#include "world/part_store.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/base/message_format.h"
#include "engine/base/system_messages.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/temp_file.h"
#include "world/file_names.h"
#include "world/memory_blocks.h"
#include "world/opened_file.h"
#include "world/part_format.h"
#include "world/text_form.h"
#include "world/timer_pause.h"

namespace {

constexpr std::size_t PATH_SIZE = PATH_BUFFER_SIZE;
constexpr std::int32_t COPY_PIECE = 65000;
constexpr const char* CONTAINER_TAG = ".ZWD";

// The shared scratch: one container header and directory.
struct Directory {
  std::uint8_t header[PART_HEADER_SIZE];
  int count;
  ContainerEntry entries[CONTAINER_MAX_MEMBERS];
};
Directory g_directory;

char g_resolved[PATH_SIZE];
char g_temporary[PATH_SIZE];

// Joins up to three texts into a path buffer. A path too long for the file
// functions is cut one character beyond their limit, so that opening it fails
// as too long instead of reaching another file.
void Compose(char* out, const char* a, const char* b = "", const char* c = "") {
  std::size_t n = 0;
  for (const char* part : {a, b, c}) {
    for (const char* p = part != nullptr ? part : ""; *p && n < PATH_SIZE - 1; ++p) out[n++] = *p;
  }
  out[n] = 0;
}

void CopyPath(char* out, const char* in) { Compose(out, in); }

// The first `n` characters of `in`.
void CopyPrefix(char* out, const char* in, int n) {
  std::size_t k = 0;
  for (; k < std::size_t(n) && in[k] && k < PATH_SIZE - 1; ++k) out[k] = in[k];
  out[k] = 0;
}

void UpperCase(char* s) {
  for (; *s; ++s) *s = char(std::toupper(static_cast<unsigned char>(*s)));
}

bool SameNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 1; }

bool IsSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

// The member separator's index and whether the path is a container member
// (".ZWD\", ".YCA\") or a text-form member (".YVS\", ".YAS\").
enum class MemberKind { NONE, CONTAINER, TEXT_FORM };
MemberKind KindOfMemberPath(const char* path, int* separator) {
  int at = FindMemberSeparator(path);
  if (separator != nullptr) *separator = at;
  if (at < 4) return MemberKind::NONE;
  char ext[5];
  std::memcpy(ext, path + at - 4, 4);
  ext[4] = 0;
  if (SameNoCase(ext, ".YVS") || SameNoCase(ext, ".YAS")) return MemberKind::TEXT_FORM;
  return MemberKind::CONTAINER;
}

bool SplitMember(const char* path, char* container, char* member) {
  return SplitMemberPath(path, container, PATH_SIZE, member, PATH_SIZE);
}

// Member names are at most 13 characters and always end in a NUL, whatever
// the file held.
void TerminateNames(Directory& d) {
  for (int i = 0; i < d.count; ++i) d.entries[i].name[CONTAINER_NAME_SIZE - 1] = 0;
}

// Reads header, count (clamped to 32) and directory from the start of `f`.
// False on a short read.
bool ReadDirectory(FileHandle f, Directory& d) {
  if (SeekFile(f, 0, FILE_SEEK_SET) != 0) return false;
  if (ReadFile(f, d.header, PART_HEADER_SIZE) != std::int32_t(PART_HEADER_SIZE)) return false;
  std::uint8_t count[2];
  if (ReadFile(f, count, 2) != 2) return false;
  d.count = ReadU16LE(count);
  if (d.count > CONTAINER_MAX_MEMBERS) d.count = CONTAINER_MAX_MEMBERS;
  std::int32_t bytes = std::int32_t(CONTAINER_ENTRY_SIZE) * d.count;
  if (ReadFile(f, d.entries, bytes) != bytes) return false;
  TerminateNames(d);
  return true;
}

int FindEntry(const Directory& d, const char* name, bool ignoreCase) {
  for (int i = 0; i < d.count; ++i) {
    if (ignoreCase ? SameNoCase(d.entries[i].name, name) : std::strcmp(d.entries[i].name, name) == 0) {
      return i;
    }
  }
  return -1;
}

std::uint32_t EntryOffset(const ContainerEntry& e) { return ReadU32LE(e.offset); }
std::uint32_t EntrySize(const ContainerEntry& e) { return ReadU32LE(e.size); }

bool HasSignature(const std::uint8_t* header) {
  return std::memcmp(header, PartSignature, PART_SIGNATURE_SIZE) == 0;
}

bool IsContainerHeader(const std::uint8_t* header) {
  return HasSignature(header) && TagMatches(header + PART_HEADER_TAG, CONTAINER_TAG);
}

// Reads `n` bytes at `offset`; false on a short read.
bool ReadAt(FileHandle f, std::uint32_t offset, void* out, std::int32_t n) {
  return SeekFile(f, offset, FILE_SEEK_SET) == std::int64_t(offset) && ReadFile(f, out, n) == n;
}

// Opens a container and reads its directory; false when it is no readable
// container (nothing reported).
bool OpenContainer(const char* path, OpenedFile& file, Directory& d) {
  file.handle = OpenFile(path, FILE_OPEN_READ);
  return file.IsOpen() && ReadDirectory(file.handle, d) && IsContainerHeader(d.header) &&
         d.count >= 1;
}

// The folder part of `path` (up to and including its last separator).
void FolderOf(const char* path, char* out) {
  std::size_t cut = 0;
  for (std::size_t i = 0; path[i]; ++i) {
    if (IsSeparator(path[i])) cut = i + 1;
  }
  CopyPrefix(out, path, int(cut));
}

// The file-name part of `path` (after its last separator).
const char* FileNameOf(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c) {
    if (IsSeparator(*c)) name = c + 1;
  }
  return name;
}

void Join(char* out, const char* folder, const char* name) { Compose(out, folder, name); }

// Whether the file can be opened for reading.
bool CanOpen(const char* path) {
  TimerPause pause;
  OpenedFile f(OpenFile(path, FILE_OPEN_READ));
  return f.IsOpen();
}

// A whole container with a tag becomes its first member of that kind.
void ResolveContainerGivenWhole(const char* tag) {
  TimerPause pause;
  OpenedFile f;
  Directory& d = g_directory;
  if (!OpenContainer(g_resolved, f, d)) return;
  char wanted[4];
  TagBytes(tag, wanted);
  for (int i = 0; i < d.count; ++i) {
    std::uint8_t member[PART_HEADER_SIZE];
    if (!ReadAt(f.handle, EntryOffset(d.entries[i]), member, PART_HEADER_SIZE)) continue;
    if (!HasSignature(member)) continue;
    bool match = wanted[0] == 0 ? member[PART_HEADER_TAG] == 0
                                : std::memcmp(member + PART_HEADER_TAG, wanted, 4) == 0;
    if (!match) continue;
    char path[PATH_SIZE];
    Compose(path, g_resolved, "\\", d.entries[i].name);
    CopyPath(g_resolved, path);
    return;
  }
}

// Searches a bare name from the configuration's folder: its container, its
// text-form world, the folder itself, then the program folder.
void SearchBareName(const char* bare) {
  char folder[PATH_SIZE];
  CopyPath(folder, ConfigurationBankFolder);
  int separator = -1;
  MemberKind kind = KindOfMemberPath(folder, &separator);
  if (kind == MemberKind::CONTAINER) {
    char container[PATH_SIZE];
    CopyPrefix(container, folder, separator);
    {
      TimerPause pause;
      OpenedFile f;
      if (OpenContainer(container, f, g_directory) && FindEntry(g_directory, bare, false) >= 0) {
        Compose(g_resolved, container, "\\", bare);
        return;
      }
    }
    char outer[PATH_SIZE];
    FolderOf(container, outer);
    Join(g_resolved, outer, bare);
  } else if (kind == MemberKind::TEXT_FORM) {
    char text_form[PATH_SIZE];
    CopyPrefix(text_form, folder, separator);
    if (TextFormListsMember(text_form, bare)) {
      Compose(g_resolved, text_form, "\\", bare);
      return;
    }
    char outer[PATH_SIZE];
    FolderOf(text_form, outer);
    Join(g_resolved, outer, bare);
  } else {
    Join(g_resolved, folder, bare);
  }
  if (!CanOpen(g_resolved)) {
    char programFolder[PATH_SIZE];
    ReadProgramFolderSetting(programFolder, sizeof programFolder);
    // A folder in Linux form is joined the Linux way, so that messages show
    // one form of path.
    Compose(g_resolved, programFolder, programFolder[0] == '/' ? "/" : "\\", bare);
  }
}

// Why a read that found too few bytes failed: a call that failed left its
// error number, a file that simply ended left none (errno is cleared before
// such reads). A file that ends early is cut short, not unreadable.
int ReadFailure() { return errno == 0 ? PART_ERROR_CUT_SHORT : PART_ERROR_READ_WRITE; }

// Reports `reason` for `path` and returns -1.
std::int32_t Fail(const char* path, const char* tag, int reason, std::uint8_t report) {
  ReportPartError(path, tag, reason, report);
  return -1;
}

// Fail, with the error number of the call that failed, taken before clean-up
// work could overwrite it: a full disk is reported as a full disk.
std::int32_t FailWithError(const char* path, const char* tag, int reason, std::uint8_t report,
                           int error) {
  errno = error;
  return Fail(path, tag, reason, report);
}

// Checks the first 256 bytes of entry `index` against `tag`; no tag needs no
// header (libraries and binary blocks are stored as they are).
bool CheckMemberHeader(FileHandle f, int index, const char* member, const char* tag,
                       std::uint8_t report) {
  if (tag == nullptr) return true;
  const ContainerEntry& e = g_directory.entries[index];
  std::uint8_t header[PART_HEADER_SIZE];
  if (EntrySize(e) < PART_HEADER_SIZE) {
    Fail(member, tag, PART_ERROR_SIGNATURE, report);
    return false;
  }
  errno = 0;
  if (!ReadAt(f, EntryOffset(e), header, PART_HEADER_SIZE)) {
    Fail(member, tag, ReadFailure(), report);
    return false;
  }
  return CheckPartHeader(member, header, tag, report) == 0;
}

// Opens a container and finds `member` in it, its header checked against
// `tag`: the container's header must be read whole and carry the container
// tag, its directory must be read whole, the member must be listed. The
// entry's index, or -1 (reported: the container's faults with its path, the
// member's with its name). The caller keeps the timer paused while `f` is open.
// Messages about the member name it by `shownName` when given (the whole
// path the caller asked for, so that they say which world holds it).
int OpenMember(const char* container, const char* member, const char* tag, OpenedFile& f,
               std::uint8_t report, const char* shownName = nullptr) {
  const char* shown = shownName != nullptr ? shownName : member;
  Directory& d = g_directory;
  f.handle = OpenFile(container, FILE_OPEN_READ);
  if (!f.IsOpen()) {
    Fail(container, tag, PART_ERROR_READ_WRITE, report);
    return -1;
  }
  errno = 0;
  if (ReadFile(f.handle, d.header, PART_HEADER_SIZE) != std::int32_t(PART_HEADER_SIZE)) {
    Fail(container, tag, ReadFailure(), report);
    return -1;
  }
  if (!TagMatches(d.header + PART_HEADER_TAG, CONTAINER_TAG)) {
    CheckPartHeader(container, d.header, CONTAINER_TAG, report);
    return -1;
  }
  errno = 0;
  if (!ReadDirectory(f.handle, d)) {
    Fail(container, tag, ReadFailure(), report);
    return -1;
  }
  int index = FindEntry(d, member, true);
  if (index < 0) {
    Fail(shown, tag, PART_ERROR_NOT_FOUND, report);
    return -1;
  }
  return CheckMemberHeader(f.handle, index, shown, tag, report) ? index : -1;
}

std::int32_t MeasureMember(const char* path, const char* tag, std::uint8_t report) {
  char container[PATH_SIZE], member[PATH_SIZE];
  if (!SplitMember(path, container, member)) return Fail(path, tag, PART_ERROR_NOT_FOUND, report);
  std::int32_t size = GetFileSize(container);
  if (size < 0) return Fail(container, tag, PART_ERROR_READ_WRITE, report);
  if (size < std::int32_t(PART_HEADER_SIZE)) {
    return Fail(container, CONTAINER_TAG, PART_ERROR_SIGNATURE, report);
  }
  TimerPause pause;
  OpenedFile f;
  // A member missing from its container is reported by the whole path the
  // caller asked for, so the message says which world lacks it.
  int index = OpenMember(container, member, tag, f, report, path);
  if (index < 0) return -1;
  const ContainerEntry& entry = g_directory.entries[index];
  std::uint32_t member_size = EntrySize(entry);
  if (member_size > INT32_MAX) return Fail(path, tag, PART_ERROR_INVALID, report);
  // A member said to run past the container's end is cut short: its size
  // would have the caller set aside memory for bytes that are not there.
  if (std::uint64_t(EntryOffset(entry)) + member_size > std::uint64_t(size)) {
    return Fail(path, tag, PART_ERROR_CUT_SHORT, report);
  }
  return std::int32_t(member_size);
}

std::int32_t MeasureLooseFile(const char* path, const char* tag, std::uint8_t report) {
  std::int32_t size = GetFileSize(path);
  if (size < 0) return Fail(path, tag, PART_ERROR_READ_WRITE, report);
  if (tag == nullptr) return size;  // no header to check, however small
  if (size < std::int32_t(PART_HEADER_SIZE)) {
    return Fail(path, tag, PART_ERROR_SIGNATURE, report == 1 ? 2 : report);
  }
  std::uint8_t header[PART_HEADER_SIZE];
  const std::int32_t got = ReadWholeFile(path, header, PART_HEADER_SIZE);
  if (got != std::int32_t(PART_HEADER_SIZE)) {
    return Fail(path, tag, got >= 0 ? PART_ERROR_CUT_SHORT : PART_ERROR_READ_WRITE, report);
  }
  return CheckPartHeader(path, header, tag, report) == 0 ? size : -1;
}

// Copies `n` bytes from `from` (at its current position) to `to` through
// `buffer`; false on any short read or write.
bool CopyBytes(FileHandle from, FileHandle to, std::uint32_t n, std::uint8_t* buffer) {
  while (n > 0) {
    std::int32_t piece = n < std::uint32_t(COPY_PIECE) ? std::int32_t(n) : COPY_PIECE;
    if (ReadFile(from, buffer, piece) != piece) return false;
    if (WriteFile(to, buffer, piece) != piece) return false;
    n -= std::uint32_t(piece);
  }
  return true;
}


// The container's header for a save: counter + 1, field 236 cleared and, for
// a version of 4.00 or older, version 4.00 with a new description one byte
// after the signature's NUL.
void UpdateContainerHeader(std::uint8_t* header, const char* containerName, bool fresh) {
  PartHeader& h = *AsPartHeader(header);
  if (fresh) {
    std::memset(header, 0, PART_HEADER_SIZE);
    std::memcpy(h.signature, PartSignature, PART_SIGNATURE_SIZE);
    TagBytes(CONTAINER_TAG, h.tag);
    SetPartVersion(h, 4, 0);
  } else {
    SetPartSaveCounter(h, PartSaveCounter(h) + 1);
  }
  SetPartSecondSectionOffset(h, 0);
  if (fresh || PartVersion(h) <= PART_VERSION_CURRENT) {
    SetPartVersion(h, 4, 0);
    char* description = reinterpret_cast<char*>(header) + PART_SIGNATURE_SIZE + 1;
    const std::size_t room = PART_HEADER_DESCRIPTION_END - PART_SIGNATURE_SIZE - 1;
    FormatSystemMessage(description, room, MESSAGE_HEADER_DESCRIPTION,
                        {TextArgument(PartKindExtension(PART_KIND_CONTAINER)),
                         TextArgument(containerName), IntegerArgument(std::int32_t(PartSaveCounter(h))),
                         IntegerArgument(4), IntegerArgument(0)});
  }
}

// Saving into a container (new or existing).
std::int32_t SaveMember(const char* path, std::uint8_t* buffer, std::int32_t size,
                        const char* tag, std::uint8_t report) {
  char container[PATH_SIZE], member[PATH_SIZE], folder[PATH_SIZE], name[PATH_SIZE];
  if (!SplitMember(path, container, member)) return Fail(path, tag, PART_ERROR_NOT_FOUND, report);
  FolderOf(container, folder);
  CopyPath(name, FileNameOf(container));

  Directory& d = g_directory;
  // A container that is there but cannot be read is not rewritten as a new
  // one holding only this member.
  const int state = ProbeSaveTarget(container);
  if (state < 0) return Fail(container, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
  const bool exists = state == 1;
  OpenedFile old;
  std::uint32_t old_offsets[CONTAINER_MAX_MEMBERS] = {};
  int replaced = -1;
  if (exists) {
    std::uint32_t attributes = 0;
    if (ReadFileAttributes(container, &attributes) == 0 && (attributes & FILE_ATTRIBUTE_READONLY_BIT)) {
      return Fail(container, CONTAINER_TAG, PART_ERROR_READ_ONLY, report);
    }
    FileOperations.pauseTimer();
    old.handle = OpenFile(container, FILE_OPEN_READ);
    bool read = old.IsOpen() && ReadDirectory(old.handle, d);
    int error = errno;
    FileOperations.resumeTimer();
    if (!read) return FailWithError(container, CONTAINER_TAG, PART_ERROR_READ_WRITE, report, error);
    // Another kind of file under a container's name is never rewritten as one.
    if (!TagMatches(d.header + PART_HEADER_TAG, CONTAINER_TAG)) {
      CheckPartHeader(container, d.header, CONTAINER_TAG, report);
      return -1;
    }
    for (int i = 0; i < d.count; ++i) old_offsets[i] = EntryOffset(d.entries[i]);
    replaced = FindEntry(d, member, true);
    if (replaced < 0) {
      if (d.count >= CONTAINER_MAX_MEMBERS) return Fail(name, CONTAINER_TAG, PART_ERROR_DIRECTORY_FULL, report);
      SetEntryName(d.entries[d.count++].name, member);
      replaced = d.count - 1;
    } else if (!ConfirmOverwrite(path)) {
      return -1;
    }
    WriteU32LE(d.entries[replaced].size, std::uint32_t(size));
  } else {
    d.count = 1;
    SetEntryName(d.entries[0].name, member);
    WriteU32LE(d.entries[0].size, std::uint32_t(size));
    replaced = 0;
  }

  std::uint64_t end = ContainerDataStart(d.count);
  for (int i = 0; i < d.count; ++i) {
    WriteU32LE(d.entries[i].offset, std::uint32_t(end));
    end += EntrySize(d.entries[i]);
  }
  if (end > INT32_MAX) return Fail(name, CONTAINER_TAG, PART_ERROR_INVALID, report);

  std::uint8_t* copy = static_cast<std::uint8_t*>(AllocateMemory(COPY_PIECE));
  if (copy == nullptr) return Fail(name, CONTAINER_TAG, PART_ERROR_OUT_OF_MEMORY, report);
  UpdateContainerHeader(d.header, name, !exists);

  const char* named = exists ? container : name;
  TimerPause pause;
  FileReplacement out;
  if (!BeginReplacingFile(container, exists, &out)) {
    int error = errno;
    FreeMemory(copy);
    return FailWithError(named, CONTAINER_TAG, PART_ERROR_READ_WRITE, report, error);
  }
  std::uint8_t count[2];
  WriteU16LE(count, std::uint16_t(d.count));
  bool ok = WriteFile(out.handle, d.header, PART_HEADER_SIZE) == std::int32_t(PART_HEADER_SIZE) &&
            WriteFile(out.handle, count, 2) == 2 &&
            WriteFile(out.handle, d.entries, std::int32_t(CONTAINER_ENTRY_SIZE) * d.count) ==
                std::int32_t(CONTAINER_ENTRY_SIZE) * d.count;
  for (int i = 0; ok && i < d.count; ++i) {
    if (i == replaced) {
      ok = WritePieces(out.handle, buffer, std::uint32_t(size));
    } else {
      ok = SeekFile(old.handle, old_offsets[i], FILE_SEEK_SET) == std::int64_t(old_offsets[i]) &&
           CopyBytes(old.handle, out.handle, EntrySize(d.entries[i]), copy);
    }
  }
  // A length other than planned with no failed call is no error of the
  // system's: it is reported as a plain read or write failure.
  int error = ok ? 0 : errno;
  std::int64_t written = ok ? SeekFile(out.handle, 0, FILE_SEEK_END) : -1;
  if (ok && written < 0) error = errno;
  FreeMemory(copy);
  old.Close();
  if (!ok || written != std::int64_t(end)) {
    AbandonFileReplacement(&out);
    return FailWithError(named, CONTAINER_TAG, PART_ERROR_READ_WRITE, report, error);
  }
  if (CommitFileReplacement(&out) != 0) return Fail(container, CONTAINER_TAG, PART_ERROR_READ_WRITE, report);
  return size;
}

std::int32_t SaveLooseFile(const char* path, std::uint8_t* buffer, std::int32_t size,
                           const char* tag, std::uint8_t report) {
  // A file that is there but cannot be read is not overwritten as if it were
  // not there, without its question and backups.
  const int state = ProbeSaveTarget(path);
  if (state < 0) return Fail(path, tag, PART_ERROR_READ_WRITE, report);
  const bool exists = state == 1;
  if (exists && report != 0) {
    std::uint32_t attributes = 0;
    if (ReadFileAttributes(path, &attributes) == 0 && (attributes & FILE_ATTRIBUTE_READONLY_BIT)) {
      // The user asked for this save, so the refusal is always shown.
      ShowPartErrorAlert(path, PART_ERROR_READ_ONLY);
      return -1;
    }
    if (!ConfirmOverwrite(path)) return -1;
  }
  TimerPause pause;
  FileReplacement out;
  if (!BeginReplacingFile(path, exists && report != 0, &out)) {
    return Fail(path, tag, PART_ERROR_READ_WRITE, report);
  }
  if (!WritePieces(out.handle, buffer, std::uint32_t(size))) {
    AbandonFileReplacement(&out);
    return Fail(path, tag, PART_ERROR_READ_WRITE, report);
  }
  if (CommitFileReplacement(&out) != 0) return Fail(path, tag, PART_ERROR_READ_WRITE, report);
  return size;
}

}  // namespace

void SetEntryName(char (&field)[CONTAINER_NAME_SIZE], const char* name) {
  std::memset(field, 0, CONTAINER_NAME_SIZE);
  std::size_t n = std::strlen(name);
  std::memcpy(field, name, n < CONTAINER_NAME_SIZE - 1 ? n : CONTAINER_NAME_SIZE - 1);
  UpperCase(field);
}

bool ReadContainerTable(FileHandle f, ContainerTable* table) {
  Directory d;
  if (!ReadDirectory(f, d) || !IsContainerHeader(d.header) || d.count < 1) return false;
  table->count = d.count;
  std::memcpy(table->entries, d.entries, sizeof table->entries);
  return true;
}

int FindContainerEntry(const ContainerTable& table, const char* name) {
  for (int i = 0; i < table.count; ++i) {
    if (SameNoCase(table.entries[i].name, name)) return i;
  }
  return -1;
}

// The program's own name: a world's message part could name the new file of
// every save as one of the user's.
const char* TemporaryContainerName() { return BuiltInSystemMessage(MESSAGE_TEMP_CONTAINER); }

bool WritePieces(FileHandle to, const std::uint8_t* data, std::uint32_t n) {
  while (n > 0) {
    std::int32_t piece = n < std::uint32_t(COPY_PIECE) ? std::int32_t(n) : COPY_PIECE;
    if (WriteFile(to, data, piece) != piece) return false;
    data += piece;
    n -= std::uint32_t(piece);
  }
  return true;
}

bool BackupName(const char* path, char c, char out[PATH_BUFFER_SIZE]) {
  std::size_t n = std::strlen(path);
  if (n == 0 || n > MAX_PATH_TEXT) return false;
  std::memcpy(out, path, n + 1);
  out[n - 1] = c;
  return true;
}

bool ConfirmOverwrite(const char* path, const char* keptAs) {
  std::string shown;
  if (path == nullptr || MapPath(path, &shown) != 0) shown = ShownPath(path != nullptr ? path : "");
  std::string question = shown + " exists. Replace it?";
  if (keptAs != nullptr) question += std::string(" The old one is kept as ") + keptAs + ".";
  return ShowAlert(question.c_str(), ALERT_CAPTION_TITLE, ALERT_STYLE_OK_CANCEL) != DIALOGUE_RESULT_CANCEL;
}

int ProbeSaveTarget(const char* path) {
  std::string mapped;
  int error = MapPath(path, &mapped);
  if (error != 0) {
    errno = error;
    return -1;
  }
  TimerPause pause;
  return ProbeReadableFile(mapped.c_str());
}

bool BeginReplacingFile(const char* target, bool keepBackups, FileReplacement* replacement) {
  std::string mapped, first, second;
  int error = MapPath(target, &mapped);
  if (error == 0 && keepBackups) {
    char one[PATH_SIZE], two[PATH_SIZE];
    if (!BackupName(target, '1', one) || !BackupName(target, '2', two)) {
      error = ENAMETOOLONG;
    } else if ((error = MapPath(one, &first)) == 0) {
      error = MapPath(two, &second);
    }
  }
  if (error != 0) {
    errno = error;
    return false;
  }
  return BeginFileReplacement(mapped.c_str(), TemporaryContainerName(), first.c_str(), second.c_str(),
                              replacement) == 0;
}

const char* ResolvePartPath(const char* name, const char* tag) {
  FileOperations.stopAllSounds();
  // A path with a folder keeps the spelling it was given: on Linux the
  // letters of a folder are part of its name, and messages show the path as
  // the user wrote it. A bare name is a part's 8.3 name, which containers
  // hold in capitals.
  CopyPath(g_resolved, name);
  bool bare = true;
  for (const char* c = g_resolved; *c; ++c) {
    if (IsSeparator(*c)) bare = false;
  }
  if (bare) UpperCase(g_resolved);
  if (tag == nullptr) tag = "";
  if (bare && PartSearchEnabled == 1 && !SameNoCase(tag, "CNFG")) {
    char kept[PATH_SIZE];
    CopyPath(kept, g_resolved);
    SearchBareName(kept);
  }
  ResolveContainerGivenWhole(tag);
  return g_resolved;
}

std::int32_t GetPartSize(const char* path, const char* tag, std::uint8_t report) {
  PartSearchEnabled = 1;
  char resolved[PATH_SIZE];
  CopyPath(resolved, ResolvePartPath(path, tag));
  PartSizeProbe = 1;
  std::int32_t size;
  switch (KindOfMemberPath(resolved, nullptr)) {
    case MemberKind::CONTAINER:
      size = MeasureMember(resolved, tag, report);
      break;
    case MemberKind::TEXT_FORM: {
      char text_form[PATH_SIZE], member[PATH_SIZE];
      size = SplitMember(resolved, text_form, member) ? MeasureTextFormMember(text_form, member)
                                                      : TEXT_FORM_MEMBER_ABSENT;
      if (size == TEXT_FORM_MEMBER_ABSENT) size = Fail(resolved, tag, PART_ERROR_NOT_FOUND, report);
      break;
    }
    default:
      size = MeasureLooseFile(resolved, tag, report);
  }
  PartSizeProbe = 0;
  return size;
}

std::int32_t LoadPart(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                      std::uint8_t report) {
  if (path != nullptr) FileOperations.showLoadingFile(path);
  PartSearchEnabled = 1;
  char resolved[PATH_SIZE];
  CopyPath(resolved, ResolvePartPath(path, tag));
  std::int32_t size = GetPartSize(resolved, tag, report);
  if (size < 0) return -1;
  if (size > capacity) return Fail(resolved, tag, PART_ERROR_TOO_LARGE, report);
  auto* out = static_cast<std::uint8_t*>(buffer);

  MemberKind kind = KindOfMemberPath(resolved, nullptr);
  if (kind == MemberKind::CONTAINER) {
    if (tag != nullptr && capacity < std::int32_t(PART_HEADER_SIZE)) {
      return Fail(resolved, tag, PART_ERROR_SIGNATURE, report);
    }
    char container[PATH_SIZE], member[PATH_SIZE];
    SplitMember(resolved, container, member);
    TimerPause pause;
    OpenedFile f;
    int index = OpenMember(container, member, tag, f, report);
    if (index < 0) return -1;
    const ContainerEntry& e = g_directory.entries[index];
    std::uint32_t n = EntrySize(e);
    if (n > std::uint32_t(capacity)) return Fail(member, tag, PART_ERROR_TOO_LARGE, report);
    if (SeekFile(f.handle, EntryOffset(e), FILE_SEEK_SET) != std::int64_t(EntryOffset(e))) {
      return Fail(member, tag, PART_ERROR_READ_WRITE, report);
    }
    std::uint32_t done = 0;
    errno = 0;
    while (done < n) {
      std::int32_t piece = n - done < std::uint32_t(COPY_PIECE) ? std::int32_t(n - done) : COPY_PIECE;
      if (ReadFile(f.handle, out + done, piece) != piece) break;
      done += std::uint32_t(piece);
    }
    if (done != n) return Fail(member, tag, ReadFailure(), report);
    return std::int32_t(n);
  }
  if (kind == MemberKind::TEXT_FORM) {
    // No file of that name exists: the text of a member is never a part.
    return Fail(resolved, tag, PART_ERROR_NOT_FOUND, report);
  }
  if (tag != nullptr) {
    if (capacity < std::int32_t(PART_HEADER_SIZE)) return Fail(resolved, tag, PART_ERROR_SIGNATURE, report);
    std::uint8_t header[PART_HEADER_SIZE];
    const std::int32_t got = ReadWholeFile(resolved, header, PART_HEADER_SIZE);
    if (got != std::int32_t(PART_HEADER_SIZE)) {
      return Fail(resolved, tag, got >= 0 ? PART_ERROR_CUT_SHORT : PART_ERROR_READ_WRITE, report);
    }
    if (CheckPartHeader(resolved, header, tag, report) != 0) return -1;
  }
  std::int32_t got = ReadWholeFile(resolved, out, capacity);
  if (got < 0) return Fail(resolved, tag, PART_ERROR_READ_WRITE, report);
  return got;
}

std::int32_t SavePart(const char* path, void* buffer, std::int32_t size, const char* tag,
                      std::uint8_t report) {
  PartSearchEnabled = 0;
  FileOperations.stopAllSounds();
  if (std::strstr(path, SystemMessage(MESSAGE_YVS)) != nullptr) {
    return Fail(path, tag, PART_ERROR_SAVE_YVS, report);
  }
  if (std::strstr(path, SystemMessage(MESSAGE_YAS)) != nullptr) {
    return Fail(path, tag, PART_ERROR_SAVE_YAS, report);
  }
  if (buffer == nullptr || size <= 0) return Fail(path, tag, PART_ERROR_NO_DATA, report);
  auto* bytes = static_cast<std::uint8_t*>(buffer);
  if (size >= std::int32_t(PART_HEADER_SIZE) && HasSignature(bytes)) {
    char name[PATH_SIZE];
    SplitPath(path, nullptr, name);
    PreparePartHeader(PartSignature, bytes, name, tag);
  }
  char resolved[PATH_SIZE];
  CopyPath(resolved, ResolvePartPath(path, tag));
  if (KindOfMemberPath(resolved, nullptr) == MemberKind::CONTAINER) {
    return SaveMember(resolved, bytes, size, tag, report);
  }
  return SaveLooseFile(resolved, bytes, size, tag, report);
}

std::int16_t ExtractMemberToTemp(const char* path, const char** outPath, std::uint8_t report) {
  if (KindOfMemberPath(path, nullptr) != MemberKind::CONTAINER) {
    *outPath = path;
    return 0;
  }
  char container[PATH_SIZE], member[PATH_SIZE];
  if (!SplitMember(path, container, member)) return std::int16_t(Fail(path, nullptr, PART_ERROR_NOT_FOUND, report));
  TimerPause pause;
  OpenedFile f;
  int index = OpenMember(container, member, nullptr, f, report);
  if (index < 0) return -1;
  std::uint8_t* copy = static_cast<std::uint8_t*>(AllocateMemory(COPY_PIECE));
  if (copy == nullptr) return std::int16_t(Fail(member, nullptr, PART_ERROR_OUT_OF_MEMORY, report));
  const ContainerEntry& e = g_directory.entries[index];
  OpenedFile out(CreateTemporaryFile("ZWD", g_temporary, sizeof g_temporary));
  bool ok = out.IsOpen() &&
            SeekFile(f.handle, EntryOffset(e), FILE_SEEK_SET) == std::int64_t(EntryOffset(e)) &&
            CopyBytes(f.handle, out.handle, EntrySize(e), copy);
  FreeMemory(copy);
  bool created = out.IsOpen();
  if (!out.Close()) ok = false;
  if (!ok) {
    if (created) RemoveFile(g_temporary);
    return std::int16_t(Fail(member, nullptr, PART_ERROR_READ_WRITE, report));
  }
  *outPath = g_temporary;
  return 0;
}

std::int16_t ReadFileAttributes(const char* path, std::uint32_t* attributes) {
  TimerPause pause;
  FileStatus status;
  if (StatFile(path, &status) != 0) return -1;
  *attributes = status.attributes;
  return 0;
}
