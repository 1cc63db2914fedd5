#include "installer/install_folder.h"

#include <algorithm>

#include "platform/file_replace.h"
#include "platform/message_auth.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/plain_files.h"
#include "platform/profile.h"
#include "platform/text_case.h"

namespace {

// Whether the real path `real` is one this run put in place or lies in a
// folder it made.
bool Ours(const InstallState& state, const std::string& real) {
  if (std::find(state.installedFiles.begin(), state.installedFiles.end(), real) != state.installedFiles.end()) {
    return true;
  }
  return std::any_of(state.createdFolders.begin(), state.createdFolders.end(),
                     [&](const std::string& folder) { return FolderInside(real, folder); });
}

// Renames every entry that is `from` or lies below it; with `to` empty the
// entries go.
void Rename(std::vector<std::string>& entries, const std::string& from, const std::string& to) {
  for (auto it = entries.begin(); it != entries.end();) {
    if (!FolderInside(*it, from)) {
      ++it;
    } else if (to.empty()) {
      it = entries.erase(it);
    } else {
      *it = to + it->substr(from.size());
      ++it;
    }
  }
}

// The real path of the chosen folder; "" when it is not there.
std::string ChosenFolder(const InstallState& state) {
  const std::string mapped = MappedPath(state.installDir);
  return mapped.empty() ? std::string() : RealFolder(mapped);
}

// `real` relative to `folder`, or "" when it does not lie below it.
std::string Below(const std::string& real, const std::string& folder) {
  if (folder.empty() || real.size() <= folder.size() + 1 || !FolderInside(real, folder)) return {};
  return real.substr(folder == "/" ? 1 : folder.size() + 1);
}

// Whether `text` is a hash as the list writes it: SHA-256 in lower-case
// hexadecimal.
bool IsHash(const std::string& text) {
  return text.size() == 2 * SHA256_SIZE && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// One line of the list: a name alone, as lists were first written, or a
// name, a tab and the hash of what was installed under it, and a tab and the
// hash of what a replacement under way puts there.
ListedFile ListLine(std::string line) {
  std::vector<std::string> hashes;
  for (std::size_t tab = line.rfind('\t'); hashes.size() < 2 && tab != std::string::npos; tab = line.rfind('\t')) {
    if (!IsHash(line.substr(tab + 1))) break;
    hashes.insert(hashes.begin(), line.substr(tab + 1));
    line.resize(tab);
  }
  ListedFile file{line, std::string(), std::string()};
  if (!hashes.empty()) file.hash = hashes[0];
  if (hashes.size() > 1) file.pending = hashes[1];
  return file;
}

// The chosen folder's list, read once; an entry that is not a plain path
// below the folder names nothing.
std::vector<ListedFile>& EarlierFiles(InstallState& state) {
  if (state.earlierListRead) return state.earlierFiles;
  state.earlierListRead = true;
  const std::string folder = ChosenFolder(state);
  std::string text;
  if (folder.empty() || ReadFileText((folder + "/" + INSTALLED_LIST_NAME).c_str(), &text) != 1) {
    return state.earlierFiles;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    ListedFile entry = ListLine(text.substr(at, end - at));
    at = end + 1;
    if (IsPlainRelativePath(entry.name.c_str()) && entry.name.find('\\') == std::string::npos) {
      state.earlierFiles.push_back(std::move(entry));
    }
  }
  return state.earlierFiles;
}

// Writes the chosen folder's list as the record holds it. Written beside it
// and renamed over it: the list is never cut short.
void WriteList(const InstallState& state, const std::string& folder) {
  std::string text;
  for (const ListedFile& file : state.earlierFiles) {
    text += file.name + (file.hash.empty() ? "" : "\t" + file.hash) + (file.pending.empty() ? "" : "\t" + file.pending) +
            "\n";
  }
  ReplaceFileContents((folder + "/" + INSTALLED_LIST_NAME).c_str(), nullptr, text.data(), text.size());
}

// Renames the list's entries that are `from` or lie below it (relative
// names; `to` empty: they go). True when one changed.
bool RenameListed(std::vector<ListedFile>& listed, const std::string& from, const std::string& to) {
  bool changed = false;
  for (auto it = listed.begin(); it != listed.end();) {
    const bool below = it->name.size() > from.size() && it->name[from.size()] == '/';
    if (it->name.compare(0, from.size(), from) != 0 || (it->name.size() != from.size() && !below)) {
      ++it;
    } else if (to.empty()) {
      it = listed.erase(it);
      changed = true;
    } else {
      it->name = to + it->name.substr(from.size());
      ++it;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

bool IsInstalledList(const std::string& real) {
  const std::size_t slash = real.find_last_of('/');
  return EqualIgnoringCase(real.c_str() + (slash == std::string::npos ? 0 : slash + 1), INSTALLED_LIST_NAME);
}

const ListedFile* ListedFileAt(InstallState& state, const std::string& real) {
  const std::string entry = Below(real, ChosenFolder(state));
  if (entry.empty()) return nullptr;
  for (const ListedFile& file : EarlierFiles(state)) {
    if (file.name == entry) return &file;
  }
  return nullptr;
}

bool MayReplaceFile(InstallState& state, const std::string& real) {
  if (IsInstalledList(real)) return false;
  return MayChangeFile(state, real) || ListedFileAt(state, real) != nullptr;
}

std::string FileHash(const std::string& real) {
  std::string bytes;
  if (ReadFileText(real.c_str(), &bytes) != 1) return {};
  Sha256 digest;
  digest.Add(bytes.data(), bytes.size());
  std::uint8_t sum[SHA256_SIZE];
  digest.Finish(sum);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t byte : sum) {
    hex.push_back(kDigits[byte >> 4]);
    hex.push_back(kDigits[byte & 15]);
  }
  return hex;
}

void RecordInstalledFile(InstallState& state, const std::string& real) {
  NoteInstalledFile(state, real);
  const std::string folder = ChosenFolder(state);
  const std::string entry = Below(real, folder);
  if (entry.empty()) return;
  std::vector<ListedFile>& listed = EarlierFiles(state);
  const std::string hash = FileHash(real);
  auto it = std::find_if(listed.begin(), listed.end(), [&](const ListedFile& file) { return file.name == entry; });
  if (it == listed.end()) {
    listed.push_back({entry, hash, std::string()});
  } else if (it->hash != hash || !it->pending.empty()) {
    it->hash = hash;
    it->pending.clear();
  } else {
    return;
  }
  WriteList(state, folder);
}

namespace {

// The list's entry for the real path `real` and the chosen folder, or null
// for a path outside it (*entryName then empty).
ListedFile* EntryAt(InstallState& state, const std::string& real, std::string* folder, std::string* entryName) {
  *folder = ChosenFolder(state);
  *entryName = Below(real, *folder);
  if (entryName->empty()) return nullptr;
  std::vector<ListedFile>& listed = EarlierFiles(state);
  auto it = std::find_if(listed.begin(), listed.end(), [&](const ListedFile& file) { return file.name == *entryName; });
  return it == listed.end() ? nullptr : &*it;
}

}  // namespace

void ListBeforeReplacing(InstallState& state, const std::string& real, const std::string& hash) {
  std::string folder, entry;
  ListedFile* listed = EntryAt(state, real, &folder, &entry);
  if (entry.empty() || hash.empty()) return;
  if (listed == nullptr) {
    // Nothing of an installation's is there yet: the list may name what is
    // to come before it comes.
    EarlierFiles(state).push_back({entry, hash, std::string()});
  } else if (listed->hash.empty()) {
    listed->hash = hash;
  } else if (listed->hash != hash && listed->pending != hash) {
    listed->pending = hash;
  } else {
    return;
  }
  WriteList(state, folder);
}

void ListBeforeMoving(InstallState& state, const std::string& from, const std::string& to) {
  std::string folder, fromEntry, toEntry;
  const ListedFile* moving = EntryAt(state, from, &folder, &fromEntry);
  if (moving == nullptr || moving->hash.empty()) return;
  ListBeforeReplacing(state, to, moving->hash);
}

void SettleListedFile(InstallState& state, const std::string& real) {
  std::string folder, entry;
  ListedFile* listed = EntryAt(state, real, &folder, &entry);
  if (listed == nullptr) return;
  PathFacts facts;
  if (LookAtPath(real.c_str(), false, &facts) == 0 && facts.kind == PathKind::NONE) {
    RenameListed(EarlierFiles(state), entry, std::string());
  } else {
    const std::string hash = facts.kind == PathKind::FILE ? FileHash(real) : std::string();
    if (hash == listed->hash && listed->pending.empty()) return;
    listed->hash = hash;
    listed->pending.clear();
  }
  WriteList(state, folder);
}

std::string SafeInstallFolder(const InstallState& state) {
  if (state.dataDir[0] != '/') return {};
  std::string folder = JoinInstallPath(state.dataDir, "program");
  return InstallFolderProblem(folder.c_str()).empty() ? folder : std::string();
}

// The real path `folder` (Windows-style or Linux, relative to the current
// folder) would have: the part that is there judged by where its links
// lead, "." and ".." in the rest taken as written. "" when it cannot be
// told.
std::string WouldBeRealFolder(const char* folder) {
  std::string mapped;
  if (folder == nullptr || MapPath(folder, &mapped) != 0) return {};
  std::string real = WouldBeRealPath(mapped.c_str());
  if (real.empty()) return {};
  while (real.size() > 1 && real.back() == '/') real.pop_back();
  return real;
}

std::string InstallFolderProblem(const char* folder) {
  const std::string real = WouldBeRealFolder(folder);
  if (real.empty()) return {};
  if (real == "/") return "is the root of the file system";
  if (HoldsHome(real)) return "holds your home folder";
  const std::string settings = RealFolder(WindowsDirectory());
  if (FolderInside(settings, real)) return "holds the viewer's settings";
  if (FolderInside(real, settings)) return "lies in the folder of the viewer's settings";
  return {};
}

std::string ProposedFolderProblem(const InstallState& state, const char* folder) {
  if (std::string problem = InstallFolderProblem(folder); !problem.empty()) return problem;
  const std::string real = WouldBeRealFolder(folder);
  const std::string data = WouldBeRealFolder(state.dataDir);
  if (real.empty() || (!data.empty() && FolderInside(real, data))) return {};
  for (const std::string& home : HomeFolders()) {
    if (!FolderInside(real, home) || real.size() <= home.size()) continue;
    const std::string below = real.substr(home == "/" ? 0 : home.size());
    if (below.find("/.") != std::string::npos) {
      return "lies in a hidden folder of your home, where programs keep their settings";
    }
  }
  return {};
}

bool IsChosenFolder(const InstallState& state, const char* path) {
  const std::string chosen = ChosenFolder(state);
  return !chosen.empty() && WouldBeRealFolder(path) == chosen;
}

std::string RealFilePath(const char* path) {
  std::string mapped;
  if (path == nullptr || MapPath(path, &mapped) != 0) return {};
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
  char current[PATH_BUFFER_SIZE];
  if (mapped[0] != '/') {
    if (!GetCurrentFolderPath(current, sizeof current)) return {};
    mapped = current + mapped;
  }
  const std::size_t slash = mapped.find_last_of('/');
  const std::string name = mapped.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  const std::string folder = RealFolder(slash == 0 ? "/" : mapped.substr(0, slash));
  if (folder.empty()) return {};
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool MayChangeFile(const InstallState& state, const std::string& real) {
  if (real.empty()) return true;
  PathFacts facts;
  if (LookAtPath(real.c_str(), false, &facts) == 0 && facts.kind == PathKind::NONE) return true;
  return Ours(state, real);
}

void NoteInstalledFile(InstallState& state, const std::string& real) {
  if (!real.empty() && !Ours(state, real)) state.installedFiles.push_back(real);
}

void NoteCreatedFolder(InstallState& state, const std::string& real) {
  if (!real.empty() && !Ours(state, real)) state.createdFolders.push_back(real);
}

void NoteMovedFile(InstallState& state, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  Rename(state.installedFiles, from, to);
  Rename(state.createdFolders, from, to);
  NoteInstalledFile(state, to);
  // The list follows: a name that no longer holds what was installed is no
  // installation's, and the new name is.
  const std::string folder = ChosenFolder(state);
  const std::string before = Below(from, folder);
  if (before.empty()) return;
  std::vector<ListedFile>& listed = EarlierFiles(state);
  const std::string after = Below(to, folder);
  if (before == after) return;
  bool changed = !after.empty() && RenameListed(listed, after, std::string());
  changed = RenameListed(listed, before, after) || changed;
  if (changed) WriteList(state, folder);
}
