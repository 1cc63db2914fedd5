// Replacing a file so that its user never has less than its old or its new
// content, whatever happens during the save: a full disk, a failed write or
// close, a crash or a power cut at any moment.
//
// The new content goes to a new file beside the target, created afresh under
// the writer's temporary name (never an existing file or link: a name that is
// taken by anything this save did not leave behind is left alone and a
// numbered variant "NAME~1" .. "NAME~9" is used instead). The new file is
// flushed to the disk, given the permission bits of the file it replaces and
// renamed over the target; then the folder is flushed. With backups, the old
// target becomes the first backup and the old first backup the second, each
// made as a second link to the file it copies (a copy where the file system
// has no links) and renamed into place, so that at every moment the target's
// name holds the old or the new content and both backups exist. A save that
// finds the rotation half done (a crash: two generations holding the same
// bytes) finishes it instead of rotating again.
//
// Until it has the target's name the new file carries the sticky bit (which
// means nothing on a Linux file) and an advisory lock; a file under one of the
// temporary names with that bit and no lock is what a crashed save left
// behind, and the next save of the same target that finds its temporary name
// taken removes it (a crash leaves its file under that name, or under a
// numbered variant only while the name itself was taken); a save that keeps
// backups also removes a temporary name that is only a second link to the
// target or one of its backups (what its own rotation leaves when stopped).
// (Where the file system keeps no such bits, as on FAT, such a leftover stays
// and the next variant of the name is used.) A new target gets the
// permission bits of any new file under the process's creation mask.
//
// Paths here are Linux paths (map Windows-style ones with MapPath first). A
// link at the target's name is followed: the file it names is replaced.
// Failures return -1 with errno telling the first thing that went wrong.
//
// A target in a world's data folder (platform/data_folders.h), with its
// backups beside it, is different: its folder is opened from the data folder
// with no link followed at any component, every step works by name in that
// open folder, and a link at the target's name is refused (ELOOP). What the
// replacement changes there is booked in the folder's accounts, each step
// and its booking together under the accounts' lock: the new file before it
// is made (EDQUOT when there is no room), each write that makes it longer
// before the write (EDQUOT), what the backups' turn and the rename change in
// the target's names as it is found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/stat.h>

#include "platform/file_io.h"

struct FileReplacement {
  FileHandle handle = NO_FILE;  // the new file, open for reading and writing
  std::string target;           // the file replaced, links followed
  std::string temporary;        // the new file while it is written
  std::string temporaryName;    // the writer's own name for its new files
  std::string firstBackup;      // empty: no backups
  std::string secondBackup;     // empty: only one generation
  unsigned mode = 0;            // permission bits the new file gets
  bool placed = false;          // the new file has the target's name
  // In a data folder: the open folder the names above are relative to (bare
  // names) and the data folder's name. -1 and "" elsewhere.
  int folder = -1;
  std::string dataFolder;
};

// Whether the file `name` of the open folder `dir` (AT_FDCWD: a path), found
// as `st`, is a new file whose save never finished: it carries the writing
// mark, belongs to this user and nobody holds its lock.
bool IsAbandonedNewFile(int dir, const char* name, const struct stat& st);
// What is under a name that is about to be replaced: 1 a file that can be
// read, 0 nothing, -1 something that cannot be read (errno: EACCES, EIO,
// EISDIR, ...). A save must not take an unreadable target for an absent one.
int ProbeReadableFile(const char* path);

// Reads the whole file into *out: 1 read, 0 no such file (*out empty), -1 it
// exists but could not be read whole (errno).
int ReadFileText(const char* path, std::string* out);

// Starts replacing `target`: removes what crashed saves of it left behind and
// creates the new file in the target's folder under `temporaryName` (a bare
// file name; null: the target's name followed by ".new"). `firstBackup` and
// `secondBackup` (null or empty: none) name the backup generations that
// CommitFileReplacement makes of an existing target. 0, or -1.
int BeginFileReplacement(const char* target, const char* temporaryName, const char* firstBackup,
                         const char* secondBackup, FileReplacement* replacement);

// Writes all `n` bytes to the new file. 0, or -1.
int WriteReplacement(FileReplacement* replacement, const void* data, std::size_t n);

// Puts the new file in place as described above. 0, or -1: when the failure
// came before the rename the new file is removed and the target holds its old
// content, with its backups; after it (the permission bits, the close or the
// folder's flush failed) the target holds the new content.
int CommitFileReplacement(FileReplacement* replacement);

// Gives up: closes and removes the new file and nothing else; keeps errno.
void AbandonFileReplacement(FileReplacement* replacement);

// The whole replacement of `target` by `n` bytes at `data`, without backups.
// 0, or -1 (the target as it was).
int ReplaceFileContents(const char* target, const char* temporaryName, const void* data, std::size_t n);
