#include "installer/file_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "installer/install_state.h"
#include "libclient/version_record.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "platform/plain_files.h"
#include "platform/regular_file.h"

namespace {

bool Exists(const std::string& path) { return IsExistingFile(path.c_str()); }

std::uint16_t Word(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

bool SameFolder(const char* a, const char* b) {
  std::string ma, mb;
  if (MapPath(a, &ma) != 0 || MapPath(b, &mb) != 0) return false;
  while (ma.size() > 1 && ma.back() == '/') ma.pop_back();
  while (mb.size() > 1 && mb.back() == '/') mb.pop_back();
  return ma == mb;
}

// A number that stands for a file name, the same for every spelling of it.
std::uint32_t NameNumber(const char* name) {
  std::uint32_t hash = 2166136261u;
  for (const char* c = name; *c != 0; ++c) {
    char upper = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    hash = (hash ^ static_cast<unsigned char>(upper)) * 16777619u;
  }
  return hash;
}

std::uint32_t ErrorBits(int error) {
  switch (error) {
    case ENOSPC: return VIF_OUTOFSPACE;
    case EROFS: return VIF_WRITEPROT;
    case EACCES:
    case EPERM: return VIF_ACCESSVIOLATION;
    default: return VIF_CANNOTCREATE;
  }
}

}  // namespace

bool ReadFileVersion(const char* path, std::uint32_t* high, std::uint32_t* low) {
  std::string mapped;
  if (MapPath(path, &mapped) != 0) return false;
  const FileHandle file = OpenRegularFile(mapped.c_str());
  if (file == NO_FILE) return false;
  // The record is found by its mark; the buffer keeps the last bytes of the
  // previous block so that a record across two blocks is still seen.
  unsigned char buffer[65536 + 16];
  std::size_t kept = 0;
  bool found = false;
  for (;;) {
    const std::int32_t got = ReadFile(file, buffer + kept, static_cast<std::int32_t>(sizeof buffer - kept));
    const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
    std::size_t have = kept + n;
    for (std::size_t i = 0; i + sizeof(OrvaneVersionRecord) <= have; ++i) {
      std::uint32_t mark = static_cast<std::uint32_t>(buffer[i] | buffer[i + 1] << 8 |
                                                      buffer[i + 2] << 16) |
                           static_cast<std::uint32_t>(buffer[i + 3]) << 24;
      if (mark != ORVANE_VERSION_MAGIC) continue;
      // The mark alone, as a program may hold the constant itself, is no
      // record: a version is never 0.0.0.0.
      if ((Word(buffer + i + 4) | Word(buffer + i + 6) | Word(buffer + i + 8) | Word(buffer + i + 10)) == 0) continue;
      *high = static_cast<std::uint32_t>(Word(buffer + i + 4)) << 16 | Word(buffer + i + 6);
      *low = static_cast<std::uint32_t>(Word(buffer + i + 8)) << 16 | Word(buffer + i + 10);
      found = true;
      break;
    }
    if (found || n == 0) break;
    kept = have < sizeof(OrvaneVersionRecord) ? have : sizeof(OrvaneVersionRecord) - 1;
    std::memmove(buffer, buffer + have - kept, kept);
  }
  CloseRegularFile(file);
  return found;
}

std::uint32_t FindInstalledFile(bool shared, const char* name, const char* windowsDir,
                                const char* systemDir, const char* appDir, char* currentDir,
                                std::size_t currentSize) {
  const char* recommended = shared ? systemDir : appDir;
  if (currentSize > 0) currentDir[0] = 0;
  for (const char* folder : {appDir, systemDir, windowsDir}) {
    if (folder[0] == 0 || !Exists(JoinInstallPath(folder, name))) continue;
    if (std::strlen(folder) + 1 > currentSize) return VFF_BUFFTOOSMALL;
    CopyText(currentDir, currentSize, folder);
    return SameFolder(folder, recommended) ? 0 : VFF_CURNEDEST;
  }
  return 0;
}

std::uint32_t InstallVersionedFile(const char* srcName, const char* destName, const char* srcDir,
                                   const char* destDir, const char* currentDir, char* temporary,
                                   std::size_t temporarySize) {
  if (temporarySize > 0) temporary[0] = 0;
  std::string source = JoinInstallPath(srcDir, srcName);
  std::string target = JoinInstallPath(destDir, destName);
  std::string mappedSource, mappedTarget;
  if (MapPath(source.c_str(), &mappedSource) != 0) return VIF_CANNOTREADSRC;
  if (MapPath(target.c_str(), &mappedTarget) != 0) return ErrorBits(ENAMETOOLONG);
  const FileHandle in = OpenRegularFile(mappedSource.c_str());
  if (in == NO_FILE) return VIF_CANNOTREADSRC;

  // A new file beside the target, never an existing file or link. Its name
  // follows from the target's, so that the next installation of the same file
  // removes what an interrupted one left there.
  char name[16];
  std::snprintf(name, sizeof name, "SET%05u.TMP", static_cast<unsigned>(NameNumber(destName) % 100000));
  FileReplacement copy;
  if (BeginFileReplacement(mappedTarget.c_str(), name, nullptr, nullptr, &copy) != 0) {
    const int error = errno;
    CloseRegularFile(in);
    return ErrorBits(error);
  }
  // A program stays a program: when the source may be run, so may the copy,
  // by whoever may read it. Other bits are the replaced file's, as they were.
  PathFacts sourceFacts;
  const bool runnable =
      LookAtPath(mappedSource.c_str(), true, &sourceFacts) == 0 && (sourceFacts.mode & OWNER_RUN_BIT) != 0;
  if (runnable) copy.mode |= (copy.mode & 0444u) >> 2;
  char block[16384];
  std::uint32_t result = 0;
  for (;;) {
    const std::int32_t n = ReadFile(in, block, sizeof block);
    if (n <= 0) {
      if (n < 0) result = VIF_CANNOTREADSRC;
      break;
    }
    if (WriteReplacement(&copy, block, static_cast<std::size_t>(n)) != 0) {
      result = ErrorBits(errno);
      break;
    }
  }
  CloseRegularFile(in);
  if (result != 0) {
    AbandonFileReplacement(&copy);
    return result;
  }
  std::string tempName = JoinInstallPath(destDir, copy.temporary.substr(copy.temporary.find_last_of('/') + 1).c_str());
  if (tempName.size() + 1 > temporarySize) {
    AbandonFileReplacement(&copy);
    return VIF_BUFFTOOSMALL;
  }
  CopyText(temporary, temporarySize, tempName.c_str());

  // The current version decides whether the source may replace it.
  std::string current = JoinInstallPath(currentDir[0] != 0 ? currentDir : destDir, destName);
  if (Exists(current)) {
    std::uint32_t srcHigh = 0, srcLow = 0, curHigh = 0, curLow = 0;
    // The copy that is not installed goes at once; the result still says a
    // temporary file was made, as the log expects.
    if (MappedPath(current.c_str()).empty()) {
      AbandonFileReplacement(&copy);
      return VIF_TEMPFILE | VIF_CANNOTREADDST;
    }
    bool sourceVersioned = ReadFileVersion(tempName.c_str(), &srcHigh, &srcLow);
    bool currentVersioned = ReadFileVersion(current.c_str(), &curHigh, &curLow);
    if (sourceVersioned && currentVersioned &&
        (srcHigh < curHigh || (srcHigh == curHigh && srcLow < curLow))) {
      AbandonFileReplacement(&copy);
      return VIF_TEMPFILE | VIF_SRCOLD;
    }
  }
  if (IsReadOnlyFile(target.c_str())) {
    AbandonFileReplacement(&copy);
    return VIF_TEMPFILE | VIF_WRITEPROT;
  }
  // Flushed to the disk, renamed over the target (keeping its permission
  // bits), the folder flushed.
  if (CommitFileReplacement(&copy) != 0) {
    if (!copy.placed) return VIF_TEMPFILE | VIF_CANNOTRENAME;
    temporary[0] = 0;
    return ErrorBits(errno);
  }
  temporary[0] = 0;
  if (currentDir[0] != 0 && !SameFolder(currentDir, destDir) && !SameFolder(currentDir, srcDir) &&
      Exists(current) && !RemoveInstallFile(current.c_str())) {
    return VIF_CANNOTDELETECUR;
  }
  return 0;
}
