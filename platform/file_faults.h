// The test seam of the platform's file calls.
//
// Every call of the platform's file operations that opens, reads, writes,
// truncates, flushes, closes, renames, links, removes, locks or examines a
// file, or makes, lists or removes a folder, goes through one place (reading
// the names of a folder being listed aside). A test can make one of those
// calls fail with a chosen error number, make every call of a kind fail (a
// full disk: every "write" with ENOSPC), or stop the program's file work at
// a call as a crash would: that call and every later one then change nothing
// on the disk and fail with EIO, so the folder is left exactly as a crash at
// that moment would leave it.
// Calls are counted from 1 since the last ClearFileFaults.
#pragma once

#include <string>
#include <vector>

// The n-th call from now fails with `errorNumber` and does nothing.
void FailFileCall(int call, int errorNumber);

// Every call of the kind `call` ("open", "read", "write", "truncate", "seek",
// "sync", "close", "rename", "link", "remove", "status", "mode", "lock",
// "folder", "list", "access", "readlink", "realpath", "chdir", "watch")
// whose path contains `pathPart` (null: any path) fails with `errorNumber`
// and does nothing. Calls on an open file carry the path it was opened with.
void FailFileCalls(const char* call, const char* pathPart, int errorNumber);

// The n-th call from now and every later one change nothing and fail (EIO),
// as if the program had stopped there.
void CrashAtFileCall(int call);

// Removes every fault, starts the count and the log again.
void ClearFileFaults();

// Calls made since the last ClearFileFaults.
int FileCallsMade();

// Whether a crash set with CrashAtFileCall has been reached.
bool FileCrashReached();

// The calls made since the last ClearFileFaults, oldest first, each as its
// kind and path ("rename /w/___ZWD__.ZWD /w/CASTLE.ZWD", "sync /w/X.new"), so
// that tests can check their order.
std::vector<std::string> FileCallLog();
