// The part file store: single parts read and written wherever they live, as
// loose part files, as members of a world container (".ZWD", also ".YCA") or,
// for their size only, inside a text-form world.
//
// A world container is a 256-byte PartHeader with tag ".ZWD", a u16 member
// count (1 to 32) and a directory of ContainerEntry records, followed by the
// members back to back in directory order. A member path is the container's
// path, a backslash and the member name: C:\WORLDS\CASTLE.ZWD\CASTLE.WLD.
//
// `tag` is a four-character part kind tag or null (no header check);
// `report` is 0 (errors become the exit text), 1 (alerts and the newer-version
// question) or another nonzero value (alerts only). None of these functions is
// re-entrant: they share one header and one directory scratch buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"

// ---- Container layout ------------------------------------------------------

constexpr std::size_t CONTAINER_COUNT_OFFSET = 256;
constexpr std::size_t CONTAINER_DIRECTORY_OFFSET = 258;
constexpr std::size_t CONTAINER_ENTRY_SIZE = 22;
constexpr int CONTAINER_MAX_MEMBERS = 32;
constexpr std::size_t CONTAINER_NAME_SIZE = 14;  // at most 13 characters and a NUL

// One directory entry as it is stored: name (NUL-padded), u32 offset of the
// member's first byte from the start of the container, u32 size.
struct ContainerEntry {
  char name[CONTAINER_NAME_SIZE];
  std::uint8_t offset[4];
  std::uint8_t size[4];
};
static_assert(sizeof(ContainerEntry) == CONTAINER_ENTRY_SIZE);

// Stores `name` cut to 13 characters, upper-cased and NUL-padded, in an
// entry's name field.
void SetEntryName(char (&field)[CONTAINER_NAME_SIZE], const char* name);

// The offset of the first member's data in a container of `count` members.
constexpr std::uint32_t ContainerDataStart(int count) {
  return std::uint32_t(CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * std::size_t(count));
}

// A container's table as every load reads it: the member count (at most 32)
// and the entries, each name NUL-ended.
struct ContainerTable {
  int count;
  ContainerEntry entries[CONTAINER_MAX_MEMBERS];
};

// Reads the table of the container open as `f` from its start. False when it
// holds no whole container header and table or lists no member.
bool ReadContainerTable(FileHandle f, ContainerTable* table);

// The entry named `name` (letter case ignored), or -1.
int FindContainerEntry(const ContainerTable& table, const char* name);

// The temporary container every rewrite goes through, in the target's folder.
// The target is replaced by renaming it only once it is complete.
const char* TemporaryContainerName();

// ---- Operations ------------------------------------------------------------

// The full path of a part: a bare name (no folder) is upper-cased and searched
// in the loaded configuration's container or folder and then in the
// preference folder; a path with a folder keeps its spelling; a container
// given as a whole with a tag resolves to its first member of that kind.
// Never fails. Returns one static buffer (PATH_BUFFER_SIZE bytes) that the
// next call overwrites.
const char* ResolvePartPath(const char* name, const char* tag);

// The part's size in bytes once its header was checked, or -1 (reported).
std::int32_t GetPartSize(const char* path, const char* tag, std::uint8_t report);

// Reads the part (header included) into `buffer`; the bytes read, or -1
// (reported).
std::int32_t LoadPart(const char* path, void* buffer, std::int32_t capacity, const char* tag,
                      std::uint8_t report);

// Saves `size` bytes as a loose file or a container member; a buffer that
// starts with the part signature gets its header brought up to date first.
// Every save is written beside its target and renamed into place only when
// complete and on the disk; the previous file becomes the "1" backup and the
// "1" backup the "2" backup (CASTLE.WLD, CASTLE.WL1, CASTLE.WL2). A failure
// or a crash at any moment leaves the target with its old or its new content
// and both backups in place. A target that is there but cannot be read is an
// error, reported, and nothing is written. Returns `size`, or -1 (reported,
// or the user cancelled).
std::int32_t SavePart(const char* path, void* buffer, std::int32_t size, const char* tag,
                      std::uint8_t report);

// For code that needs a real file: a member path is copied to a new temporary
// file, whose path *outPath receives (a static buffer; the caller deletes the
// file when done); any other path is passed through. 0, or -1 (reported).
std::int16_t ExtractMemberToTemp(const char* path, const char** outPath, std::uint8_t report);

// The file's attribute word (bit 0 read-only) in *attributes; 0, or -1 when
// the file cannot be found.
std::int16_t ReadFileAttributes(const char* path, std::uint32_t* attributes);

// ---- Shared with the whole-world writer ------------------------------------

// Writes `n` bytes in pieces of at most 65000; false when any piece fell short.
bool WritePieces(FileHandle to, const std::uint8_t* data, std::uint32_t n);

// What is under the name a save is about to replace: 1 a file that can be
// read, 0 nothing, -1 something that cannot be read (errno says why). A save
// takes -1 for an error, never for "not there".
int ProbeSaveTarget(const char* path);

// Starts replacing `target` (a Windows-style path) through the temporary
// container name in its folder (see platform/file_replace.h). With
// `keepBackups` the commit makes the old target its "1" backup and the old
// "1" backup the "2" (CASTLE.WLD, CASTLE.WL1, CASTLE.WL2), each step made so
// that a crash at any moment leaves the target and both backups in place.
// False with errno on failure.
bool BeginReplacingFile(const char* target, bool keepBackups, FileReplacement* replacement);

// `path` with its last character replaced by `c` (the backup names) in a
// PATH_BUFFER_SIZE buffer; false when it is longer than a path may be.
bool BackupName(const char* path, char c, char out[PATH_BUFFER_SIZE]);

// Asks whether the file at `path` (Windows-style or Linux; a member path for
// a member) is replaced, naming it whole, in the program's own words: a
// world's message part could word the question into another. With `keptAs`
// (the backup's file name) the question says the old file is kept under it.
// True for OK.
bool ConfirmOverwrite(const char* path, const char* keptAs = nullptr);
