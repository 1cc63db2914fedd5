/*
 * Turns a path pattern into a sorted, null-ended table of marked names. ListFiles splits the
 * pattern, tests the drive against ListDriveMask and picks one of three listers: a container's
 * directory, a text-form world or a plain folder. The lister fills a ListBuilder, which puts text
 * into the caller's buffer and pointers into the shared g_list. SortList then reorders the
 * pointers alone, so the table is good only while the caller keeps that buffer.
 */
#include "world/file_list.h"

#include <cstring>
#include <string>
#include <vector>

#include "world/timer_pause.h"
#include "engine/base/system_messages.h"
#include "platform/file_io.h"
#include "platform/text_case.h"
#include "world/file_names.h"
#include "world/part_format.h"
#include "world/text_form.h"

std::uint32_t ListDriveMask = 0xFFFFFFFFu;

namespace {

char* g_list[FILE_LIST_MAX_ENTRIES + 1];

constexpr std::size_t kNameLimit = 13;
// The directory of a container: a u16 count (at most 32 used) after the
// header, then 22-byte entries whose first 14 bytes are the name.
constexpr int kMaxMembers = 32;
constexpr std::size_t kEntrySize = 22;

std::string UpperText(const char* s) {
  std::string r;
  for (; *s != 0; ++s) r.push_back(AsciiUpper(*s));
  return r;
}

const char* MessageOr(MessageNumber number, const char* fallback) {
  const char* text = SystemMessage(number);
  return text[0] != 0 ? text : fallback;
}

// True when `text` contains the non-empty system message `number`, in any
// letter case (a folder keeps the spelling it was given).
bool ContainsMessage(const std::string& text, MessageNumber number) {
  const char* mark = SystemMessage(number);
  // The emptiness test comes first because find reports an empty text at position 0, which would
  // make every folder look like a container.
  return mark[0] != 0 && UpperText(text.c_str()).find(UpperText(mark)) != std::string::npos;
}


// Entries lie back to back in the buffer. Both methods silently drop an entry that does not fit,
// so what is added first wins the space.
struct ListBuilder {
  char* buffer;
  std::int32_t size;
  std::int32_t used = 0;
  int count = 0;

  // Adds marker + name + NUL while more than 16 bytes remain and fewer than
  // 199 entries exist. Names that do not fit the 8.3 form's 13 characters
  // are left out: no short name exists to open them by.
  void Add(char marker, const char* name) {
    std::size_t n = std::strlen(name);
    if (n == 0 || n > kNameLimit) return;
    // The longest entry takes 1 + 13 + 1 = 15 bytes, so with more than 16 left the writes below
    // stay inside the buffer.
    if (size - used <= 16 || count >= FILE_LIST_MAX_ENTRIES) return;
    char* entry = buffer + used;
    entry[0] = marker;
    for (std::size_t i = 0; i < n; ++i) entry[1 + i] = AsciiUpper(name[i]);
    entry[1 + n] = 0;
    g_list[count++] = entry;
    used += static_cast<std::int32_t>(n + 2);
  }

  // A fixed entry given whole (marker included).
  void AddRaw(const char* entry) {
    std::size_t n = std::strlen(entry);
    if (n == 0 || n > kNameLimit + 1) return;
    if (size - used <= 16 || count >= FILE_LIST_MAX_ENTRIES) return;
    std::memcpy(buffer + used, entry, n + 1);
    g_list[count++] = buffer + used;
    used += static_cast<std::int32_t>(n + 1);
  }
};

void ListContainer(const std::string& folder, const std::string& namePattern, ListBuilder& list) {
  list.AddRaw(SystemMessage(MESSAGE_CONTAINER_ENTRY_A));
  list.AddRaw(SystemMessage(MESSAGE_CONTAINER_ENTRY_B));
  const std::string mark = SystemMessage(MESSAGE_MARK_ZWD_MEMBER);
  std::size_t at = UpperText(folder.c_str()).find(UpperText(mark.c_str()));
  if (mark.empty() || at == std::string::npos) return;
  // Keeps the path up to the marker without its last character: in "C:\W\A.ZWD\" the marker is
  // found at 6 and is 5 long, so 10 characters remain, "C:\W\A.ZWD".
  std::string container = folder.substr(0, at + mark.size() - 1);
  FileHandle f = OpenFile(container.c_str(), FILE_OPEN_READ);
  if (f == NO_FILE) return;
  std::uint8_t header[PART_HEADER_SIZE + 2];
  if (ReadFile(f, header, sizeof header) == static_cast<std::int32_t>(sizeof header) &&
      TagMatches(header + PART_HEADER_TAG, ".ZWD")) {
    int members = ReadU16LE(header + PART_HEADER_SIZE);
    // The count comes from the file; without this limit a large one would make the read overrun
    // `directory`.
    if (members > kMaxMembers) members = kMaxMembers;
    std::uint8_t directory[kMaxMembers * kEntrySize];
    std::int32_t want = static_cast<std::int32_t>(members * kEntrySize);
    std::int32_t got = ReadFile(f, directory, want);
    // A short read keeps the whole entries only: 50 bytes give 50 / 22 = 2. A failed read gives
    // none.
    int whole = got > 0 ? got / static_cast<std::int32_t>(kEntrySize) : 0;
    for (int i = 0; i < whole; ++i) {
      // The zeroed 15th byte ends a name that fills all 14; Add then refuses it as longer than 13.
      char name[15] = {};
      std::memcpy(name, directory + i * kEntrySize, 14);
      if (name[0] == 0 || name[0] == '.') continue;
      if (MatchWildcard(name, namePattern.c_str()) == 0) list.Add(FILE_LIST_FILE, name);
    }
  }
  CloseFile(f);
}

// The members of a text-form world, read with the shared token reader: the
// keywords are system messages 315 ("Type:"), 316 ("NumFiles:") and 317
// ("File:").
void ListTextForm(const std::string& folder, const std::string& namePattern, ListBuilder& list) {
  const std::string mark = SystemMessage(MESSAGE_MARK_YVS_MEMBER);
  std::size_t at = UpperText(folder.c_str()).find(UpperText(mark.c_str()));
  if (mark.empty() || at == std::string::npos) return;
  std::string file = folder.substr(0, at + mark.size() - 1);
  if (!OpenTokenStream(file.c_str())) return;
  if (CompareNoCase(ReadToken(), SystemMessage(MESSAGE_LIST_TYPE)) &&
      CompareNoCase(ReadToken(), PartKindTag(PART_KIND_CONTAINER))) {
    bool counted = false;
    for (const char* t = ReadToken(); *t != 0; t = ReadToken()) {
      if (CompareNoCase(t, SystemMessage(MESSAGE_LIST_COUNT))) {
        counted = true;
        break;
      }
    }
    const std::int32_t count = counted ? ReadNumberToken() : 0;
    for (std::int32_t i = 0; i < count; ++i) {
      if (!CompareNoCase(ReadToken(), SystemMessage(MESSAGE_LIST_FILE))) break;
      const char* name = ReadToken();
      if (name[0] == 0 || name[0] == '.') continue;
      if (MatchWildcard(name, namePattern.c_str()) == 0) list.Add(FILE_LIST_FILE, name);
    }
  }
  CloseTokenStream();
}

struct FolderEntry {
  std::string name;
  std::uint32_t attributes;
};

// Callback for ListFolder; `context` is the vector. The entries are gathered first because
// ListPlainFolder goes over them up to four times.
void Collect(const char* name, std::uint32_t attributes, void* context) {
  static_cast<std::vector<FolderEntry>*>(context)->push_back({name, attributes});
}

void ListPlainFolder(const std::string& folder, const std::string& folderPattern,
                     const std::string& namePattern, ListBuilder& list) {
  std::vector<FolderEntry> entries;
  if (ListFolder(folder.empty() ? "." : folder.c_str(), Collect, &entries) != 0) return;
  // The listing of a folder holds "." and ".." too, except at a drive's root.
  bool root = folder.size() <= 3 && folder.size() >= 2 && folder[1] == ':';
  if (!root) {
    entries.insert(entries.begin(), {"..", FILE_ATTRIBUTE_FOLDER_BIT});
    entries.insert(entries.begin(), {".", FILE_ATTRIBUTE_FOLDER_BIT});
  }
  // Folders are added first, then worlds, then files, so a full buffer or table loses files before
  // folders.
  for (const FolderEntry& e : entries) {
    if ((e.attributes & FILE_ATTRIBUTE_FOLDER_BIT) != 0 &&
        MatchWildcard(e.name.c_str(), folderPattern.c_str()) == 0) {
      list.Add(FILE_LIST_FOLDER, e.name.c_str());
    }
  }
  // SplitPath has put the pattern in upper case, so a plain search is enough. A pattern that names
  // a world extension lists worlds as ordinary files only, not twice.
  if (namePattern.find(".ZWD") == std::string::npos && namePattern.find(".YVS") == std::string::npos) {
    for (int message : {311, 312}) {
      std::string worlds = UpperText(SystemMessage(message));
      if (worlds.empty()) continue;
      for (const FolderEntry& e : entries) {
        if ((e.attributes & FILE_ATTRIBUTE_FOLDER_BIT) == 0 &&
            MatchWildcard(e.name.c_str(), worlds.c_str()) == 0) {
          list.Add(FILE_LIST_WORLD, e.name.c_str());
        }
      }
    }
  }
  for (const FolderEntry& e : entries) {
    // Attributes are compared whole, not by bit: a file with a further bit set is left out here,
    // though the world loop above tests only the folder bit.
    if ((e.attributes == FILE_ATTRIBUTE_ARCHIVE_BIT || e.attributes == FILE_ATTRIBUTE_NORMAL_WORD) &&
        MatchWildcard(e.name.c_str(), namePattern.c_str()) == 0) {
      list.Add(FILE_LIST_FILE, e.name.c_str());
    }
  }
}

// Comb sort by byte comparison: the gap shrinks by 3/4 each pass (9 and 10
// become 11) and passes go on while the gap is above 1 or a pass swapped.
void SortList(int count) {
  // For 14 entries the gaps are 10 made 11, then 8, 6, 4, 3, 2 and 1; passes at 1 repeat until
  // nothing is swapped.
  int gap = count;
  bool swapped = true;
  while (gap > 1 || swapped) {
    gap = gap * 3 / 4;
    if (gap == 0) gap = 1;
    if (gap == 9 || gap == 10) gap = 11;
    swapped = false;
    for (int i = 0; i + gap < count; ++i) {
      if (std::strcmp(g_list[i], g_list[i + gap]) > 0) {
        std::swap(g_list[i], g_list[i + gap]);
        swapped = true;
      }
    }
  }
}

}  // namespace

void ResetFileListMask() { ListDriveMask = 0xFFFFFFFFu; }

char** ListFiles(const char* pattern, char* buffer, std::int32_t size) {
  // Emptied before any test, so that the early returns below give an empty list instead of the
  // last call's.
  g_list[0] = nullptr;
  if (pattern == nullptr || buffer == nullptr || size <= 0) return g_list;
  FileOperations.stopAllSounds();
  char folderText[PATH_BUFFER_SIZE], nameText[PATH_BUFFER_SIZE];
  SplitPath(pattern, folderText, nameText);
  const std::string folder = folderText;
  const std::string folderPattern = UpperText(MessageOr(MESSAGE_FOLDER_PATTERN, "*.*"));
  const std::string namePattern = nameText;

  if (folder.size() >= 2 && folder[1] == ':') {
    // With "A" as the first drive, "C:" gives bit 2 and mask 4. Bits outside 0 to 31 are refused
    // before the shift, which would be undefined for them.
    const int bit = AsciiUpper(folder[0]) - AsciiUpper(MessageOr(MESSAGE_FIRST_DRIVE, "A")[0]);
    if (bit < 0 || bit >= 32 || (ListDriveMask & (1u << bit)) == 0) return g_list;
  }

  // The early returns all lie above this line; one added between here and resumeTimer would leave
  // the timer paused.
  FileOperations.pauseTimer();
  ListBuilder list{buffer, size};
  if (ContainsMessage(folder, MESSAGE_MARK_ZWD_MEMBER)) {
    ListContainer(folder, namePattern, list);
  } else if (ContainsMessage(folder, MESSAGE_MARK_YVS_MEMBER)) {
    ListTextForm(folder, namePattern, list);
  } else {
    ListPlainFolder(folder, folderPattern, namePattern, list);
  }
  g_list[list.count] = nullptr;
  SortList(list.count);
  FileOperations.resumeTimer();
  return g_list;
}
