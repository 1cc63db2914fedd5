// Frame timers and script file I/O.
//
// The timer keywords read the bits the engine's timer requests set for this
// frame. The file keywords give scripts eight file streams. A world comes
// from anywhere, so its scripts read only what engine/world_file_access.h
// lets the world read (its data folder and its own file; the other files
// beside it and below it once the user said yes to that world; in the
// program folder only the files a world is made of: parts, containers,
// pictures, sounds; the file the user chose for it) and write, rename and
// remove only in its data folder, but for the one file the user named to be
// written in a file selector the world opened (a save dialogue's pick, or a
// new name; a file of the user's that is there is replaced, added to or
// changed only once the user says so as the world opens it). The data
// folder is the one of the chain of worlds the user opened, whichever world
// of the chain runs now. There no link is followed, and the folder's bounds
// hold for all its streams together: every write of each is booked in the
// folder's accounts before it is made (platform/data_folders.h), so eight
// streams written side by side share one room. A world's dialogues propose
// only a bare name in a folder of its own (its data folder for a save), so
// a file elsewhere is one the user went to. Nothing a script writes replaces a file until the stream is
// closed: writes go to a new file beside the target, which takes the
// target's name at the close, so a world that stops half-way leaves the old
// file whole.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/base/alert_box.h"
#include "engine/data_bound_notice.h"
#include "engine/driver_control.h"
#include "engine/engine_startup.h"
#include "engine/frame_cycle.h"
#include "engine/object_motion.h"
#include "engine/world_file_access.h"
#include "include/little_endian.h"
#include "platform/address_space.h"
#include "platform/data_folders.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "script/builtin_handlers.h"
#include "script/builtin_support.h"
#include "script/builtins_object_support.h"
#include "script/reference_types.h"
#include "script/script_files.h"
#include "script/script_memory.h"
#include "script/value_stack.h"
#include "world/file_selector.h"
#include "world/part_store.h"

std::uint32_t ScriptFileTable[SCRIPT_FILE_COUNT];
char ChosenFileName[CHOSEN_FILE_NAME_SIZE];

namespace {

constexpr std::uint32_t TIMER_FIRST_FRAME = 0x1;
constexpr std::uint32_t TIMER_A = 0x2;
constexpr std::uint32_t TIMER_B = 0x4;
constexpr std::uint32_t TIMER_C = 0x8;
constexpr std::uint32_t TIMER_D = 0x10;
constexpr std::uint32_t FILE_SELECT_FLAGS = 0x4FFFFFFF;
constexpr int NAME_LIMIT = static_cast<int>(MAX_PATH_TEXT);
constexpr int MODE_LIMIT = 15;
constexpr std::int32_t COPY_PIECE = 65000;

struct ScriptFile {
  FileHandle file = NO_FILE;
  bool reading = false;
  bool writing = false;
  bool append = false;
  // A write that failed (a full disk, a full data folder): the close then
  // leaves the target as it was rather than put a file cut short in its
  // place.
  bool failed = false;
  std::string target;
  // Writes go to the replacement's new file, which becomes `target` at the
  // close; `file` is its handle.
  bool replacing = false;
  FileReplacement replacement;
};
ScriptFile g_files[SCRIPT_FILE_COUNT];

// The file the user picked in the world's last file selector (a Linux
// path): whether the world may write it (a save dialogue's pick, or a new
// name typed in any) or only read it, and whether it was there already.
// What the world may do to a file of the user's that is there is asked
// when it opens it, once the mode says what: replace it, add to it, or
// change it.
struct UserPick {
  std::string path;
  bool write = false;
  bool existed = false;
};
UserPick g_pick;

// Set when the user ended one of the world's file selectors (Cancel,
// Escape, the close button, a Return with nothing chosen): the world's next
// selectors give nothing at once, so that a world asking in every frame
// cannot keep the user in its dialogue. The user's next key or click in
// the view lets it ask again (LetWorldAskAgain).
bool g_askingEnded = false;

void PushNumber(std::int32_t v) { PushEntry(SCRIPT_TYPE_INTEGER, static_cast<std::uint32_t>(v)); }

void TimerTest(std::uint32_t bit) { PushEntry(SCRIPT_TYPE_INTEGER, (FrameTimerFlags & bit) != 0 ? 0xFFFFFFFFu : 0); }

// A blocking file operation: the sounds stop and the timer driver pauses
// around it. One that met a full bound of the data folders is said to the
// user, so that a world's saves never fail unseen.
template <typename Operation>
auto OnDisk(Operation operation) {
  StopAllSounds();
  PauseTimerDriver(0);
  auto result = operation();
  TellDataBoundMet();
  ResumeTimerDriver(0);
  return result;
}

// A text argument popped as a string and copied out; false (nothing copied)
// for a null text or one outside script memory.
bool PopName(char* out, int limit) {
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (address == 0) return false;
  return CopyScriptText(address, out, limit);
}

ScriptFile* PopFile() {
  const std::uint32_t handle = PopInteger();
  if (handle >= static_cast<std::uint32_t>(SCRIPT_FILE_COUNT) || g_files[handle].file == NO_FILE) return nullptr;
  return &g_files[handle];
}

bool Failed() { return ScriptMachine.status <= 0; }

bool CopyInto(FileHandle from, FileHandle to) {
  static std::uint8_t buffer[COPY_PIECE];
  for (;;) {
    const std::int32_t n = ReadFile(from, buffer, COPY_PIECE);
    if (n < 0) return false;
    if (n == 0) return true;
    if (WriteFile(to, buffer, n) != n) return false;
  }
}

// A new file beside `target` for the stream's writes, holding the bytes of
// `keepFrom` first when it names a file. A file there that cannot be read is
// refused: taken for an empty one, the target would be replaced by only the
// bytes the script adds.
bool OpenBeside(ScriptFile& f, const std::string& keepFrom) {
  const bool keep = !keepFrom.empty();
  if (keep && ProbeReadableFile(keepFrom.c_str()) < 0) return false;
  if (BeginFileReplacement(f.target.c_str(), nullptr, nullptr, nullptr, &f.replacement) != 0) return false;
  f.replacing = true;
  f.file = f.replacement.handle;
  bool ok = true;
  if (keep) {
    const FileHandle old = OpenFile(keepFrom.c_str(), FILE_OPEN_READ);
    if (old != NO_FILE) {
      ok = CopyInto(old, f.file);
      CloseFile(old);
    } else {
      ok = ProbeReadableFile(keepFrom.c_str()) == 0;
    }
    if (ok) ok = SeekFile(f.file, 0, FILE_SEEK_SET) == 0;
  }
  if (!ok) {
    AbandonFileReplacement(&f.replacement);
    f = ScriptFile{};
  }
  return ok;
}

// Asks the user `question` about a file of theirs the world picked: true
// for OK. Without a display the answer is Cancel.
bool UserSaysYes(const std::string& question) {
  return ShowAlert(question.c_str(), ALERT_CAPTION_TITLE, ALERT_STYLE_OK_CANCEL) != DIALOGUE_RESULT_CANCEL;
}

// The stream on the file the user picked to be read (`name`), for a world
// that opens it to change it ("r+"): the user is asked first, naming the
// world and the file whole; the file then takes the stream's bytes at the
// close, as any the world writes.
bool OpenPickToChange(ScriptFile& f, const char* name) {
  std::string mapped, path;
  bool chosen = false;
  if (g_pick.write || g_pick.path.empty() || MapPath(name, &mapped) != 0 || mapped != g_pick.path) return false;
  // Asked before the pick is taken: a world the user would not let change
  // the file may still read it.
  if (!UserSaysYes("Let " + AskingWorldName() + " change " + g_pick.path + "?")) return false;
  if (WorldFilePath(name, WorldFileUse::READ, &path, &chosen) != 0 || !chosen) return false;
  g_pick = UserPick{};
  f.target = path;
  f.reading = true;
  f.writing = true;
  return OpenBeside(f, path);
}

// Opens the world's file `name` with a C stream mode ("r", "w", "a", each
// with "+", "b" or "t" after it): false for a mode it does not know, a name
// the world may not use so, or a failed open. A stream that writes goes to
// the world's data folder; one that appends or updates starts from the
// bytes the world reads under that name (what it wrote before, else the
// file it came with). A file of the user's the world was handed to write
// is only written once the user said so, if it was there: "a" adds to it
// (the world reads none of it); every other mode, "a+" too, replaces it
// and starts empty, after the question that says so (the user let the
// world write it, not read it). A file the user
// handed over to be read is changed in place ("r+") once the user said so.
bool OpenScriptFile(ScriptFile& f, const char* name, const char* mode) {
  const char kind = mode[0];
  bool plus = false;
  for (const char* m = mode + 1; *m != 0; ++m) {
    if (*m == '+') plus = true;
    else if (*m != 'b' && *m != 't') return false;
  }
  if (kind != 'r' && kind != 'w' && kind != 'a') return false;
  f = ScriptFile{};
  if (kind == 'r' && !plus) {
    f.reading = true;
    std::string path;
    bool chosen = false;
    if (WorldFilePath(name, WorldFileUse::READ, &path, &chosen) != 0) return false;
    if (chosen) g_pick = UserPick{};
    f.target = path;
    f.file = OpenFile(path.c_str(), FILE_OPEN_READ);
    return f.file != NO_FILE;
  }
  bool chosen = false;
  if (WorldFilePath(name, WorldFileUse::WRITE, &f.target, &chosen) != 0)
    return kind == 'r' && OpenPickToChange(f, name);
  f.writing = true;
  f.reading = plus || kind == 'r';
  f.append = kind == 'a';
  std::string keepFrom;
  if (chosen) {
    const bool existed = g_pick.existed;
    g_pick = UserPick{};
    if (existed && kind == 'a' && !plus) {
      if (!UserSaysYes("Add to " + f.target + "?")) return false;
      keepFrom = f.target;
      f.reading = false;
    } else if (existed && !ConfirmOverwrite(f.target.c_str())) {
      return false;
    }
  } else if (kind != 'w') {
    const int error = WorldFilePath(name, WorldFileUse::READ, &keepFrom);
    // Updating needs a file to update; appending starts a new one.
    if (error == ENOENT && kind == 'a') {
      keepFrom.clear();
    } else if (error != 0) {
      return false;
    }
  }
  if (!OpenBeside(f, keepFrom)) return false;
  return !f.append || SeekFile(f.file, 0, FILE_SEEK_END) >= 0;
}

std::int32_t CloseScriptFile(ScriptFile& f) {
  std::int32_t result;
  if (!f.replacing) {
    result = CloseFile(f.file) == 0 ? 0 : -1;
  } else if (f.failed) {
    AbandonFileReplacement(&f.replacement);
    result = -1;
  } else {
    result = CommitFileReplacement(&f.replacement) == 0 ? 0 : -1;
  }
  f = ScriptFile{};
  return result;
}

void RefreshFileTable() {
  for (int i = 0; i < SCRIPT_FILE_COUNT; ++i)
    ScriptFileTable[i] = g_files[i].file == NO_FILE ? 0 : static_cast<std::uint32_t>(g_files[i].file) + 1;
}

std::int32_t WriteBytes(ScriptFile& f, const void* data, std::int32_t n) {
  if (!f.writing) return -1;
  if (f.append && SeekFile(f.file, 0, FILE_SEEK_END) < 0) return -1;
  // No world's file grows past what any world reads back; the data
  // folder's share is booked by the write itself.
  const std::int64_t at = SeekFile(f.file, 0, FILE_SEEK_CURRENT);
  if (at < 0 || at + n > WORLD_FILE_BYTES_LIMIT) {
    f.failed = true;
    return -1;
  }
  const std::int32_t done = WriteFile(f.file, data, n);
  if (done != n) f.failed = true;
  return done;
}

// fread and fwrite: the elements of `size` bytes that fit the buffer's
// storage, read or written as whole elements.
void TransferElements(bool write) {
  ScriptFile* f = PopFile();
  const std::uint32_t count = PopInteger() & 0xFFFF;
  const std::uint32_t size = PopInteger() & 0xFFFF;
  const std::uint32_t buffer = PopScriptValue(SCRIPT_REQUEST_ANY);
  if (f == nullptr || Failed()) return PushNumber(-1);
  if (size == 0 || count == 0) return PushNumber(0);
  const std::size_t room = ScriptBufferRoom(buffer);
  const std::uint32_t fits = static_cast<std::uint32_t>(std::min<std::size_t>(count, room / size));
  if (fits == 0) return PushNumber(0);
  std::uint8_t* bytes = ScriptReferenceTarget(buffer, static_cast<std::size_t>(fits) * size);
  if (bytes == nullptr) return PushNumber(-1);
  const auto n = static_cast<std::int32_t>(fits * size);
  const std::int32_t done = OnDisk([&] { return write ? WriteBytes(*f, bytes, n) : (f->reading ? ReadFile(f->file, bytes, n) : -1); });
  PushNumber(done < 0 ? 0 : done / static_cast<std::int32_t>(size));
}

// Where a file selector the world opens starts: the pattern handed to the
// selector ("<folder>\\*.<ext>"), the folder it shows (a Linux path) and
// the bare name it proposes there.
struct SelectorStart {
  std::string pattern;
  std::string folder;
  std::string other;  // the world's other folder, one click away ("" for none)
  std::string name;
};

// The world names the folder, the file and the title of its selector, and
// must not aim it at a private file of the user's that one Return would
// hand over or replace: a save dialogue starts in the world's data folder,
// an open dialogue in its data folder when it saved a file there that the
// dialogue names, else in a folder of the world's own
// (engine/world_file_access.h); the name is cut to its last component, and
// an open dialogue preselects only a file the world may read anyway. An
// empty folder: no selector.
SelectorStart AimedAtTheWorld(const char* pattern, const char* offered, bool save) {
  const std::string text = pattern;
  const std::size_t dot = text.rfind('.');
  const std::size_t star = text.rfind('*', dot == std::string::npos ? std::string::npos : dot);
  const bool foldered = star != std::string::npos && star > 0 && (text[star - 1] == '\\' || text[star - 1] == '/');
  SelectorStart start;
  // The files part as the selector filters by it.
  const std::string filter = star != std::string::npos ? text.substr(star) : std::string("*.*");
  const SelectorFolders folders =
      WorldSelectorFolders(foldered ? text.substr(0, star - 1).c_str() : "", filter.c_str(), offered, save);
  start.folder = folders.shown;
  start.other = folders.other;
  char unmapped[PATH_BUFFER_SIZE];
  if (!SelectorFolderForm(start.folder, unmapped, sizeof unmapped)) return {};
  // The selector takes its folder as the text before the last "*" at or
  // before the last dot: the files part keeps that shape, or the folder
  // would be lost and the selector would show another.
  std::string files = star != std::string::npos ? text.substr(star) : std::string();
  if (files.find_first_of("\\/:") != std::string::npos || files.find('.') == std::string::npos) files = "*.*";
  start.pattern = std::string(unmapped) + "\\" + files;
  start.name = BareFileName(offered);
  if (!save && !start.name.empty() && !WorldMayReadUnasked((start.folder + "/" + start.name).c_str()))
    start.name.clear();
  return start;
}

// The file the user chose in a selector the world opened (`chosen`, as the
// selector gave it; `path`, its Linux path) may be handed to the world:
// a file that is there, picked in an open dialogue, to be read; a new name,
// typed in any dialogue, to be written exactly there; a save dialogue's
// pick only where the world may save, and, for a file there already, to be
// written once the user says so when the world opens it. Into *pick what
// the world may do with it.
bool MayHandOver(const char* chosen, const std::string& path, const SelectorStart& start, bool save, UserPick* pick) {
  const int there = ProbeSaveTarget(chosen);
  *pick = UserPick{path, save || there == 0, there != 0};
  if (!pick->write) return CheckWorldReadable(path) == 0;
  if (!save) return true;
  const int refused = CheckWorldSavePick(path, start.folder + "/" + start.name);
  if (refused != 0) std::fprintf(stderr, "Orvane: the world may not save to %s (%s)\n", path.c_str(), std::strerror(refused));
  return refused == 0;
}

}  // namespace

void CloseScriptFiles() {
  for (ScriptFile& f : g_files) {
    if (f.file != NO_FILE) CloseScriptFile(f);
  }
  RefreshFileTable();
}

void HandleFirstFrame() { TimerTest(TIMER_FIRST_FRAME); }
void HandleTimerA() { TimerTest(TIMER_A); }
void HandleTimerB() { TimerTest(TIMER_B); }
void HandleTimerC() { TimerTest(TIMER_C); }
void HandleTimerD() { TimerTest(TIMER_D); }

void HandleFileOpen() {
  char mode[MODE_LIMIT + 1];
  char name[NAME_LIMIT + 1];
  const bool haveMode = PopName(mode, MODE_LIMIT);
  const bool haveName = PopName(name, NAME_LIMIT);
  if (Failed() || !haveMode || !haveName) return PushNumber(-1);
  int entry = 0;
  while (entry < SCRIPT_FILE_COUNT && g_files[entry].file != NO_FILE) ++entry;
  if (entry == SCRIPT_FILE_COUNT) return PushNumber(-1);
  const bool opened = OnDisk([&] { return OpenScriptFile(g_files[entry], name, mode); });
  if (!opened) g_files[entry] = ScriptFile{};
  RefreshFileTable();
  PushNumber(opened ? entry : -1);
}

void HandleFileClose() {
  ScriptFile* f = PopFile();
  if (f == nullptr || Failed()) return PushNumber(-1);
  const std::int32_t result = OnDisk([&] { return CloseScriptFile(*f); });
  RefreshFileTable();
  PushNumber(result);
}

void HandleFileRead() { TransferElements(false); }
void HandleFileWrite() { TransferElements(true); }

void HandleFileSeek() {
  const std::int32_t whence = static_cast<std::int32_t>(PopInteger());
  const std::int32_t offset = static_cast<std::int32_t>(PopInteger());
  ScriptFile* f = PopFile();
  if (f == nullptr || Failed() || whence < 0 || whence > 2) return PushNumber(-1);
  StopAllSounds();
  PushNumber(SeekFile(f->file, offset, static_cast<FileSeekOrigin>(whence)) < 0 ? -1 : 0);
}

void HandleFileTell() {
  ScriptFile* f = PopFile();
  if (f == nullptr || Failed()) return PushNumber(-1);
  const std::int64_t at = OnDisk([&] { return SeekFile(f->file, 0, FILE_SEEK_CURRENT); });
  PushNumber(at < 0 || at > 0x7FFFFFFF ? -1 : static_cast<std::int32_t>(at));
}

void HandleFilePutCharacter() {
  ScriptFile* f = PopFile();
  const auto c = static_cast<std::uint8_t>(PopInteger());
  if (f == nullptr || Failed()) return PushNumber(-1);
  const std::int32_t n = OnDisk([&] { return WriteBytes(*f, &c, 1); });
  PushNumber(n == 1 ? c : -1);
}

void HandleFileGetCharacter() {
  ScriptFile* f = PopFile();
  if (f == nullptr || Failed() || !f->reading) return PushNumber(-1);
  std::uint8_t c = 0;
  const std::int32_t n = OnDisk([&] { return ReadFile(f->file, &c, 1); });
  PushNumber(n == 1 ? c : -1);
}

void HandleFilePutText() {
  ScriptFile* f = PopFile();
  const std::uint32_t address = PopScriptString(SCRIPT_TYPE_TEXT);
  if (f == nullptr || Failed() || address == 0) return PushNumber(-1);
  // The text up to its NUL or the end of its storage.
  const std::size_t room = ScriptBufferRoom(address, SCRIPT_ACCESS_READ);
  const std::uint8_t* text = room == 0 ? nullptr : ScriptReferenceTarget(address, room, SCRIPT_ACCESS_READ);
  if (text == nullptr) return PushNumber(-1);
  const void* nul = std::memchr(text, 0, room);
  const auto length = static_cast<std::int32_t>(nul != nullptr ? static_cast<const std::uint8_t*>(nul) - text
                                                                : static_cast<std::ptrdiff_t>(room));
  const std::int32_t n = OnDisk([&] { return length == 0 ? 0 : WriteBytes(*f, text, length); });
  PushNumber(n == length ? 0 : -1);
}

void LetWorldAskAgain() { g_askingEnded = false; }

void HandleFileSelect() {
  char title[NAME_LIMIT + 1] = "";
  char offered[NAME_LIMIT + 1] = "";
  char pattern[NAME_LIMIT + 1] = "";
  PopName(title, NAME_LIMIT);
  PopName(offered, NAME_LIMIT);
  PopName(pattern, NAME_LIMIT);
  if (Failed()) return PushEntry(REF_WRITABLE_CHAR, 0);
  GrantChosenFile(nullptr, WorldFileUse::READ);
  g_pick = UserPick{};
  if (g_askingEnded) return PushEntry(REF_WRITABLE_CHAR, 0);
  const bool save = IsSaveSelectorTitle(title);
  const SelectorStart start = AimedAtTheWorld(pattern, offered, save);
  if (start.folder.empty()) return PushEntry(REF_WRITABLE_CHAR, 0);
  const std::string world = AskingWorldName();
  const char* chosen = RunFileSelector(start.pattern.c_str(), start.name.c_str(), title,
                                       start.other.empty() ? nullptr : start.other.c_str(), nullptr, nullptr,
                                       world.c_str());
  if (chosen == nullptr) g_askingEnded = true;
  std::string path;
  if (chosen == nullptr || std::strlen(chosen) >= sizeof ChosenFileName || MapPath(chosen, &path) != 0)
    return PushEntry(REF_WRITABLE_CHAR, 0);
  // The user named this file for the world, for one use: a read when the
  // dialogue asked what to open, a write when it asked where to save or
  // the user typed a new name, and only where the user put it: the world's
  // proposal taken with one Return lands in its data folder.
  UserPick pick;
  if (!MayHandOver(chosen, path, start, save, &pick)) return PushEntry(REF_WRITABLE_CHAR, 0);
  g_pick = pick;
  std::snprintf(ChosenFileName, sizeof ChosenFileName, "%s", chosen);
  GrantChosenFile(ChosenFileName, pick.write ? WorldFileUse::WRITE : WorldFileUse::READ);
  PushReferenceTo(SCRIPT_TYPE_TEXT, ChosenFileName);
}

void HandleFileRemove() {
  char name[NAME_LIMIT + 1];
  const bool haveName = PopName(name, NAME_LIMIT);
  std::string path;
  if (Failed() || !haveName || WorldFilePath(name, WorldFileUse::CHANGE, &path) != 0) return PushNumber(-1);
  PushNumber(OnDisk([&] { return RemoveDataFile(path); }));
}

void HandleFileRename() {
  char to[NAME_LIMIT + 1];
  char from[NAME_LIMIT + 1];
  const bool haveTo = PopName(to, NAME_LIMIT);
  const bool haveFrom = PopName(from, NAME_LIMIT);
  std::string fromPath, toPath;
  bool chosen = false;
  if (Failed() || !haveTo || !haveFrom || WorldFilePath(from, WorldFileUse::CHANGE, &fromPath) != 0 ||
      WorldFilePath(to, WorldFileUse::WRITE, &toPath, &chosen) != 0)
    return PushNumber(-1);
  // A file of the user's the world was handed to write is replaced by a
  // rename only once the user says so, as by a stream.
  if (chosen) {
    const bool existed = g_pick.existed;
    g_pick = UserPick{};
    if (existed && !ConfirmOverwrite(toPath.c_str())) return PushNumber(-1);
  }
  PushNumber(OnDisk([&] { return RenameDataFile(fromPath, toPath); }));
}

void HandleSetDrive() {
  const std::uint16_t n = PopObjectNumber();
  std::uint8_t* motion = n == 0xFFFF ? nullptr : MotionRecordOf(n);
  if (motion == nullptr) return DiscardIntegerArguments(3);
  for (int i = 2; i >= 0; --i) WriteU32LE(motion + MOTION_DRIVE + 4 * i, PopInteger());
}
