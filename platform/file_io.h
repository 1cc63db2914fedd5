// Files by Windows-style path (see platform/path_map.h).
//
// World code uses these instead of the C library's or POSIX's file calls.
// Every function maps its path first; failures leave errno set (ENOENT,
// EACCES, ENOSPC, ENAMETOOLONG, ...) so callers can tell why.
#pragma once

#include <cstddef>
#include <cstdint>

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

enum FileOpenMode : int {
  FILE_OPEN_READ = 0,       // existing file, reading
  FILE_OPEN_CREATE = 1,     // created or truncated, writing
  FILE_OPEN_READ_WRITE = 2, // existing file, reading and writing
};

enum FileSeekOrigin : int { FILE_SEEK_SET = 0, FILE_SEEK_CURRENT = 1, FILE_SEEK_END = 2 };

// File attribute bits as a Windows file search reports them.
constexpr std::uint32_t FILE_ATTRIBUTE_NORMAL_WORD = 0x00;
constexpr std::uint32_t FILE_ATTRIBUTE_READONLY_BIT = 0x01;
constexpr std::uint32_t FILE_ATTRIBUTE_HIDDEN_BIT = 0x02;
constexpr std::uint32_t FILE_ATTRIBUTE_SYSTEM_BIT = 0x04;
constexpr std::uint32_t FILE_ATTRIBUTE_FOLDER_BIT = 0x10;
constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE_BIT = 0x20;

// Opens an ordinary file only (EISDIR for a folder, EINVAL for a device,
// pipe or socket), never waiting for one.
FileHandle OpenFile(const char* path, FileOpenMode mode);
// Bytes read (0 at the end), or -1.
std::int32_t ReadFile(FileHandle file, void* buffer, std::int32_t n);
// Bytes written, or -1.
std::int32_t WriteFile(FileHandle file, const void* buffer, std::int32_t n);
// The new position, or -1.
std::int64_t SeekFile(FileHandle file, std::int64_t offset, FileSeekOrigin origin);
// 0, or -1.
int CloseFile(FileHandle file);

int RenameFile(const char* from, const char* to);  // 0 or -1
int RemoveFile(const char* path);                  // 0 or -1
int CreateFolder(const char* path);                // 0 or -1 (an existing folder is 0)

struct FileStatus {
  std::int64_t size;
  std::uint32_t attributes;  // FILE_ATTRIBUTE_* bits
};
// 0 with *status filled, or -1.
int StatFile(const char* path, FileStatus* status);
// True when both paths name one existing file (also through links), so
// that copying one onto the other would empty it.
bool SameFile(const char* a, const char* b);

// The bytes an unprivileged writer may still put on the file system that
// holds `folder`, or -1 when it cannot be asked.
std::int64_t FreeBytesAt(const char* folder);

// The attribute word of a Linux directory entry: a folder 0x10; a regular
// file "archive" (0x20), read-only when its owner's write permission is off
// (a flag of the file, whoever runs us); a name starting with "." hidden;
// devices, sockets and the like "system".
std::uint32_t AttributesOfMode(const char* name, unsigned mode, bool writable);

// Calls `visit` for every entry of a folder except "." and "..", in no
// particular order. 0, or -1 when the folder cannot be read.
using FolderVisitor = void (*)(const char* name, std::uint32_t attributes, void* context);
int ListFolder(const char* folder, FolderVisitor visit, void* context);

// Called with every read and write request (its size in bytes) before it is
// made; tests use it to watch how transfers are split. Null removes it.
using FileTransferObserver = void (*)(bool write, std::int32_t bytes);
void SetFileTransferObserver(FileTransferObserver observer);
