// Run-time libraries: opening shared library files, finding their exports,
// and the folders they may come from.
//
// The system names its libraries as "NAME.DLL" (or "YIS.DEV"); such a bare
// name means the file of that name in the program folder, matched without
// regard to case. A name with a folder is looked up in that folder the same
// way; backslashes count as folder separators.
#pragma once

#include <cstddef>

// Opens a library file with all its symbols bound at once; null on failure,
// with the reason in LibraryErrorText.
void* OpenLibraryFile(const char* file);

// The address of an exported symbol, or null.
void* FindLibraryExport(void* module, const char* name);

// Closes a library opened by OpenLibraryFile.
void CloseLibraryFile(void* module);

// Why the last OpenLibraryFile failed ("" when it did not).
const char* LibraryErrorText();

// The folder of the running program, without a trailing separator. The
// environment variable ORVANE_PROGRAM_FOLDER overrides it (the test programs
// run outside the program folder).
const char* ProgramFolderPath();

// The one folder the system's own files and libraries come from. Start-up
// chooses it (the program's own folder, or the installation that the
// preference "path" names) and hands it here, so that a bare library name
// is found beside the data the viewer already took: never the data of one
// installation with the libraries of another. A Linux path; null or ""
// forgets the choice.
void SetSystemFolder(const char* folder);
// The folder start-up chose, without a trailing separator; before a choice
// (or after one was forgotten) the running program's own folder.
const char* SystemFolderPath();
// True once start-up has chosen the system folder.
bool SystemFolderChosen();

// True when the name has a folder part ('/' or '\\').
bool HasFolderPart(const char* name);

// Finds a library: a bare name in the system folder, the file name matched
// exactly or else without regard to case; a name with a folder as the path
// mapping finds it (drive letters, backslashes, any letter case).
// Writes the file's path into `out` and the folder it lies in into `folder`
// (either may be null). False when there is no such file or a result does not
// fit its buffer.
bool ResolveLibraryFile(const char* name, char* out, std::size_t out_size, char* folder,
                        std::size_t folder_size);

// True when both folders exist and are the same folder once links are
// followed.
bool IsSameFolder(const char* a, const char* b);
