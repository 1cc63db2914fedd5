// Frame timers, the scripts' file streams and `setdrive`. The streams reach
// only the world's folder and the viewer's data folder (and the file the user
// chose in the file selector), and a file written by a script takes its new
// bytes only when the stream closes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/engine_startup.h"
#include "engine/frame_cycle.h"
#include "engine/object_motion.h"
#include "platform/file_chooser.h"
#include "platform/file_faults.h"
#include "script/script_files.h"
#include "script/script_memory.h"
#include "script/tests/attribute_world.h"
#include "world/world_load.h"

namespace {

constexpr std::uint16_t FIRST = 0x17B, TIMERA = 0x17C, TIMERD = 0x17F, FOPEN = 0x180, FCLOSE = 0x181,
                        FREAD = 0x182, FSEEK = 0x184, FTELL = 0x185, FPUTC = 0x186,
                        FGETC = 0x187, FPUTS = 0x188, FSEL = 0x189, REMOVE = 0x18A, RENAME = 0x18B,
                        SETDRIVE = 0x18C;

Asm& Text(Asm& code, const std::string& text) {
  code.Op(OP_TEXT).U16(static_cast<std::uint16_t>(text.size() + 1));
  for (char c : text) code.Op(static_cast<std::uint8_t>(c));
  return code.Op(0);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A private folder under /tmp (short, so that every path stays within the
// platform's path length).
std::string MakeFolder() {
  char name[] = "/tmp/orvsfXXXXXX";
  return mkdtemp(name) != nullptr ? name : "";
}

class FileBuiltins : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    world_ = MakeFolder();
    data_ = MakeFolder();
    outside_ = MakeFolder();
    ASSERT_FALSE(world_.empty() || data_.empty() || outside_.empty());
    std::snprintf(savedWorld_, sizeof savedWorld_, "%s", CurrentWorldPath);
    std::snprintf(savedProgram_, sizeof savedProgram_, "%s", ProgramFolder);
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s/W.ZWD", world_.c_str());
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", data_.c_str());
    CloseScriptFiles();
  }
  void TearDown() override {
    CloseScriptFiles();
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", savedWorld_);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedProgram_);
    SetFileChooserHook(nullptr);
    for (const std::string& folder : {world_, data_, outside_}) std::system(("rm -rf " + folder).c_str());
    AttributeBuiltins::TearDown();
  }

  // Runs `code` and gives the integer it leaves.
  std::int32_t Value(Asm& code) {
    code.Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    EXPECT_EQ(ScriptMachine.valueDepth, 1);
    return static_cast<std::int32_t>(Top());
  }
  std::int32_t Open(const std::string& name, const std::string& mode) {
    Asm code;
    Text(Text(code, name), mode);
    Call(code, FOPEN);
    return Value(code);
  }
  std::int32_t OnHandle(std::uint16_t opcode, std::int32_t handle) {
    Asm code;
    code.Int(handle);
    Call(code, opcode);
    return Value(code);
  }
  std::int32_t Puts(const std::string& text, std::int32_t handle) {
    Asm code;
    Text(code, text).Int(handle);
    Call(code, FPUTS);
    return Value(code);
  }
  std::int32_t Names(std::uint16_t opcode, std::initializer_list<std::string> names) {
    Asm code;
    for (const std::string& n : names) Text(code, n);
    Call(code, opcode);
    return Value(code);
  }

  std::string world_, data_, outside_;
  char savedWorld_[WORLD_PATH_SIZE];
  char savedProgram_[PROGRAM_FOLDER_SIZE];
};

TEST_F(FileBuiltins, TimerBitsOfTheFrame) {
  const std::uint32_t saved = FrameTimerFlags;
  FrameTimerFlags = 0x1 | 0x10;
  EXPECT_EQ(Result(FIRST, {}), Entry(0, 0xFFFFFFFFu));
  EXPECT_EQ(Result(TIMERA, {}), Entry(0, 0));
  EXPECT_EQ(Result(TIMERD, {}), Entry(0, 0xFFFFFFFFu));
  FrameTimerFlags = 0x2;
  EXPECT_EQ(Result(FIRST, {}), Entry(0, 0));
  EXPECT_EQ(Result(TIMERA, {}), Entry(0, 0xFFFFFFFFu));
  FrameTimerFlags = saved;
}

TEST_F(FileBuiltins, AWrittenFileTakesItsBytesAtTheClose) {
  WriteWhole(world_ + "/T.TXT", "old");
  const std::int32_t h = Open("T.TXT", "w");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(Puts("new text", h), 0);
  Asm putc;
  putc.Int('!').Int(h);
  Call(putc, FPUTC);
  EXPECT_EQ(Value(putc), '!');
  // Until the close the target is as it was.
  EXPECT_EQ(ReadWhole(world_ + "/T.TXT"), "old");
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(world_ + "/T.TXT"), "new text!");
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
  // Nothing is left beside it.
  std::system(("ls " + world_ + " > " + outside_ + "/list").c_str());
  EXPECT_EQ(ReadWhole(outside_ + "/list"), "T.TXT\n");
}

TEST_F(FileBuiltins, ReadingSeekingAndTheBufferBound) {
  WriteWhole(world_ + "/R.BIN", std::string(1000, 'x').replace(0, 3, "abc"));
  const std::int32_t h = Open("r.bin", "rb");  // names are matched ignoring case
  ASSERT_EQ(h, 0);
  EXPECT_EQ(OnHandle(FGETC, h), 'a');
  EXPECT_EQ(OnHandle(FTELL, h), 1);
  Asm seek;
  seek.Int(h).Int(-1).Int(2);
  Call(seek, FSEEK);
  EXPECT_EQ(Value(seek), 0);
  EXPECT_EQ(OnHandle(FTELL, h), 999);
  Asm rewind;
  rewind.Int(h).Int(0).Int(0);
  Call(rewind, FSEEK);
  EXPECT_EQ(Value(rewind), 0);
  // A buffer of script memory takes what fits in it and no more: a block of
  // 64 bytes of which scripts were handed 16.
  std::uint8_t* buffer = PlaceOutside(std::vector<std::uint8_t>(64, 0));
  ASSERT_TRUE(HandScriptBlock(buffer, 16, true));
  const std::size_t room = ScriptBufferRoom(Address32(buffer));
  ASSERT_EQ(room, 16u);
  Asm read;
  read.Op(0x4A).Int(1).Int(1000).Int(h);  // a null buffer first: nothing
  Call(read, FREAD);
  EXPECT_EQ(Value(read), 0);
  Asm placed;
  placed.Int(static_cast<std::int32_t>(Address32(buffer))).Int(1).Int(1000).Int(h);
  Call(placed, FREAD);
  EXPECT_EQ(Value(placed), static_cast<std::int32_t>(room));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "abc");
  EXPECT_EQ(buffer[15], 'x');
  EXPECT_EQ(buffer[16], 0);
  // Writing to a stream opened for reading fails.
  EXPECT_EQ(Puts("no", h), -1);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
}

TEST_F(FileBuiltins, EightStreamsAndBadHandles) {
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Open("F" + std::to_string(i), "w"), i);
  EXPECT_EQ(Open("F8", "w"), -1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(OnHandle(FCLOSE, i), 0);
  for (std::int32_t bad : {-1, 8, 3}) EXPECT_EQ(OnHandle(FTELL, bad), -1);
  EXPECT_EQ(Open("F9", "q"), -1);  // no such mode
  // A mode that is not a text ends the run and opens nothing.
  Asm code;
  Text(code, "F0").Int(1);
  Call(code, FOPEN).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_TYPE_MISMATCH);
  EXPECT_EQ(Open("F1", "r"), 0);
}

TEST_F(FileBuiltins, AppendingAndUpdatingKeepTheOldBytes) {
  WriteWhole(world_ + "/A.TXT", "one");
  std::int32_t h = Open("A.TXT", "a");
  EXPECT_EQ(Puts("two", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(world_ + "/A.TXT"), "onetwo");
  h = Open("A.TXT", "r+");
  EXPECT_EQ(Puts("ON", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(world_ + "/A.TXT"), "ONetwo");
  EXPECT_EQ(Open("MISSING.TXT", "r+"), -1);
  EXPECT_FALSE(Exists(world_ + "/MISSING.TXT"));
}

// A file that is there but cannot be read is not an empty one: appending to
// it or updating it would put the few new bytes in place of the user's.
TEST_F(FileBuiltins, AFileThatCannotBeReadIsNeitherAppendedToNorUpdated) {
  WriteWhole(world_ + "/NOTES.TXT", "the user's notes");
  for (const char* mode : {"a", "r+", "a+"}) {
    SCOPED_TRACE(mode);
    ClearFileFaults();
    FailFileCalls("open", "NOTES.TXT", EIO);
    EXPECT_EQ(Open("NOTES.TXT", mode), -1);
    ClearFileFaults();
    EXPECT_EQ(ReadWhole(world_ + "/NOTES.TXT"), "the user's notes");
  }
  std::system(("ls " + world_ + " > " + outside_ + "/list").c_str());
  EXPECT_EQ(ReadWhole(outside_ + "/list"), "NOTES.TXT\n");
}

// A written file reaches the disk before it takes the target's name, and the
// file it replaces keeps its permission bits (a private file stays private).
TEST_F(FileBuiltins, AWrittenFileIsFlushedBeforeItsNameAndKeepsTheTargetsMode) {
  WriteWhole(world_ + "/P.TXT", "old");
  chmod((world_ + "/P.TXT").c_str(), 0600);
  const std::int32_t h = Open("P.TXT", "w");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(Puts("new", h), 0);
  ClearFileFaults();
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  int sync = -1, rename = -1, n = 0;
  for (const std::string& call : FileCallLog()) {
    if (call.rfind("sync", 0) == 0 && sync < 0) sync = n;
    if (call.rfind("rename ", 0) == 0) rename = n;
    ++n;
  }
  EXPECT_GE(sync, 0);
  EXPECT_LT(sync, rename);
  EXPECT_EQ(ReadWhole(world_ + "/P.TXT"), "new");
  struct stat st;
  ASSERT_EQ(stat((world_ + "/P.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A full disk while a stream writes: the close reports the failure and the
// target keeps its old bytes.
TEST_F(FileBuiltins, AFullDiskLeavesTheOldFileAndTheCloseSaysSo) {
  WriteWhole(world_ + "/F.TXT", "old bytes");
  const std::int32_t h = Open("F.TXT", "w");
  ASSERT_EQ(h, 0);
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_EQ(Puts("new bytes", h), -1);
  ClearFileFaults();
  EXPECT_EQ(Puts("more", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
  ClearFileFaults();
  EXPECT_EQ(ReadWhole(world_ + "/F.TXT"), "old bytes");
  std::system(("ls " + world_ + " > " + outside_ + "/list").c_str());
  EXPECT_EQ(ReadWhole(outside_ + "/list"), "F.TXT\n");
}

TEST_F(FileBuiltins, NamesThatLeaveTheAllowedFoldersAreRefused) {
  WriteWhole(outside_ + "/SECRET", "secret");
  ASSERT_EQ(symlink((outside_ + "/SECRET").c_str(), (world_ + "/LINK").c_str()), 0);
  ASSERT_EQ(symlink(outside_.c_str(), (world_ + "/DIR").c_str()), 0);
  const std::string escape = "..\\" + outside_.substr(5) + "\\SECRET";
  for (const std::string& name : {outside_ + "/SECRET", escape, std::string("LINK"), std::string("DIR\\SECRET"),
                                  std::string("DIR\\NEW"), std::string("..\\X"), std::string("\\etc\\passwd"),
                                  std::string("C:\\etc\\hostname")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Open(name, "r"), -1);
    EXPECT_EQ(Open(name, "w"), -1);
    EXPECT_EQ(Names(REMOVE, {name}), -1);
  }
  EXPECT_EQ(ReadWhole(outside_ + "/SECRET"), "secret");
  EXPECT_FALSE(Exists(outside_ + "/NEW"));
  EXPECT_EQ(Names(RENAME, {"X.TXT", outside_ + "/STOLEN"}), -1);
  // The data folder is open to scripts by its full name.
  const std::int32_t h = Open(data_ + "/D.TXT", "w");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_TRUE(Exists(data_ + "/D.TXT"));
}

TEST_F(FileBuiltins, RemoveAndRenameInsideTheWorldsFolder) {
  WriteWhole(world_ + "/OLD.TXT", "x");
  EXPECT_EQ(Names(RENAME, {"OLD.TXT", "NEW.TXT"}), 0);
  EXPECT_FALSE(Exists(world_ + "/OLD.TXT"));
  EXPECT_EQ(ReadWhole(world_ + "/NEW.TXT"), "x");
  EXPECT_EQ(Names(REMOVE, {"NEW.TXT"}), 0);
  EXPECT_FALSE(Exists(world_ + "/NEW.TXT"));
  EXPECT_EQ(Names(REMOVE, {"NEW.TXT"}), -1);
}

TEST_F(FileBuiltins, TheFileTheUserChoseMayBeOpenedWhereverItLies) {
  static std::string chosen;
  chosen = outside_ + "/PICKED.TXT";
  WriteWhole(chosen, "picked");
  SetFileChooserHook([](const FileChooserRequest&, char* out, std::size_t size) {
    std::snprintf(out, size, "%s", chosen.c_str());
    return true;
  });
  Asm select;
  Text(Text(Text(select, "*.TXT"), "T"), "Pick");
  Call(select, FSEL).Op(OP_END);
  ASSERT_EQ(Run(select), SCRIPT_STOPPED);
  ASSERT_EQ(TopType(), SCRIPT_TYPE_TEXT);
  const std::string text = static_cast<const char*>(PointerFrom32(Top()));
  EXPECT_EQ(text.substr(text.size() - 10), "PICKED.TXT");
  const std::int32_t h = Open(text, "r");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(OnHandle(FGETC, h), 'p');
  EXPECT_EQ(Open(outside_ + "/OTHER.TXT", "w"), -1);
  // Cancelled: the null text.
  SetFileChooserHook([](const FileChooserRequest&, char*, std::size_t) { return false; });
  Asm cancelled;
  Text(Text(Text(cancelled, "*.TXT"), "T"), "Pick");
  Call(cancelled, FSEL).Op(OP_END);
  ASSERT_EQ(Run(cancelled), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0x60, 0}}));
}

TEST_F(FileBuiltins, WorldSetUpClosesTheStreamsAndKeepsWhatWasWritten) {
  const std::int32_t h = Open("S.TXT", "w");
  Puts("kept", h);
  CloseScriptFiles();
  EXPECT_EQ(ReadWhole(world_ + "/S.TXT"), "kept");
  EXPECT_EQ(ScriptFileTable[0], 0u);
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
}

TEST_F(FileBuiltins, SetdriveWritesTheDriveVector) {
  Asm code;
  code.Int(5).Int(-6).Int(7).Object(1);
  Call(code, SETDRIVE).Op(OP_END);
  EXPECT_EQ(Run(code), SCRIPT_STOPPED);
  EXPECT_EQ(W().M32(1, MOTION_DRIVE), 5);
  EXPECT_EQ(W().M32(1, MOTION_DRIVE + 4), -6);
  EXPECT_EQ(W().M32(1, MOTION_DRIVE + 8), 7);
  EXPECT_EQ(Run(CallWith(SETDRIVE, {Num(1), Num(2), Num(3), Obj(2)})), SCRIPT_STOPPED);
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  Asm fixed;
  fixed.Fixed(1.5).Int(2).Int(3).Object(2);
  Call(fixed, SETDRIVE).Op(OP_END);
  EXPECT_EQ(Run(fixed), SCRIPT_TYPE_MISMATCH);
}

}  // namespace
