// File versions and versioned installs. Our programs and libraries carry an
// OrvaneVersionRecord (libclient/version_record.h) in their data; the
// installer finds it by reading the file, never by loading it, so nothing of
// an installation source runs before it is installed.
#pragma once

#include <cstddef>
#include <cstdint>

// Results of FindInstalledFile.
constexpr std::uint32_t VFF_CURNEDEST = 0x1;    // the current version lies elsewhere
constexpr std::uint32_t VFF_FILEINUSE = 0x2;    // the current version is in use
constexpr std::uint32_t VFF_BUFFTOOSMALL = 0x4; // a directory did not fit its buffer

// Results of InstallVersionedFile.
constexpr std::uint32_t VIF_TEMPFILE = 0x1;
constexpr std::uint32_t VIF_SRCOLD = 0x4;
constexpr std::uint32_t VIF_WRITEPROT = 0x40;
constexpr std::uint32_t VIF_OUTOFSPACE = 0x100;
constexpr std::uint32_t VIF_ACCESSVIOLATION = 0x200;
constexpr std::uint32_t VIF_CANNOTCREATE = 0x800;
constexpr std::uint32_t VIF_CANNOTDELETE = 0x1000;
constexpr std::uint32_t VIF_CANNOTRENAME = 0x2000;
constexpr std::uint32_t VIF_CANNOTDELETECUR = 0x4000;
constexpr std::uint32_t VIF_OUTOFMEMORY = 0x8000;
constexpr std::uint32_t VIF_CANNOTREADSRC = 0x10000;
constexpr std::uint32_t VIF_CANNOTREADDST = 0x20000;
constexpr std::uint32_t VIF_BUFFTOOSMALL = 0x40000;

// The version of a file: high = major << 16 | minor, low = release << 16 |
// build. False when the file cannot be read or carries no version record.
bool ReadFileVersion(const char* path, std::uint32_t* high, std::uint32_t* low);

// Where a current version of `name` is installed: the first of the
// application, system and Windows directories that holds it (a shared file is
// recommended for the system directory, any other for the application
// directory). `currentDir` receives that directory, or "" when there is none.
std::uint32_t FindInstalledFile(bool shared, const char* name, const char* windowsDir,
                                const char* systemDir, const char* appDir, char* currentDir,
                                std::size_t currentSize);

// Installs srcDir\srcName as destDir\destName: the source is copied into a new
// temporary file in destDir, checked against the current version in
// currentDir\destName (an older source is not installed) and renamed into
// place; a current version in another folder than destDir and srcDir is then
// removed. The copy is made and put in place as platform/file_replace.h
// describes (flushed to the disk, the target's permission bits kept, what an
// interrupted installation of the same file left removed); a copy that is not
// installed is removed at once, and a result with VIF_TEMPFILE still names it
// in `temporary`.
std::uint32_t InstallVersionedFile(const char* srcName, const char* destName, const char* srcDir,
                                   const char* destDir, const char* currentDir, char* temporary,
                                   std::size_t temporarySize);
