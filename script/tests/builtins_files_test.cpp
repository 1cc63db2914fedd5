// Frame timers, the scripts' file streams and `setdrive`. A world's streams
// read its data folder and the files of a world's kinds in its own folder
// and the program folder, and write only in its data folder; the file the user chose for it serves one use; a
// file written by a script takes its new bytes only when the stream closes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/alert_box.h"
#include "engine/engine_startup.h"
#include "engine/frame_cycle.h"
#include "engine/object_motion.h"
#include "engine/world_file_access.h"
#include "platform/dialog.h"
#include "platform/file_chooser.h"
#include "platform/file_faults.h"
#include "platform/world_read_answers.h"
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

std::string Listing(const std::string& folder) {
  std::string out;
  FILE* pipe = popen(("ls -A " + folder + " 2>/dev/null").c_str(), "r");
  char line[256];
  while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) out += line;
  if (pipe != nullptr) pclose(pipe);
  return out;
}

class FileBuiltins : public AttributeBuiltins {
 protected:
  void SetUp() override {
    AttributeBuiltins::SetUp();
    world_ = MakeFolder();
    program_ = MakeFolder();
    users_ = MakeFolder();
    outside_ = MakeFolder();
    ASSERT_FALSE(world_.empty() || program_.empty() || users_.empty() || outside_.empty());
    const char* before = std::getenv("ORVANE_DATA_DIR");
    savedUsers_ = before != nullptr ? before : "";
    setenv("ORVANE_DATA_DIR", users_.c_str(), 1);
    std::snprintf(savedWorld_, sizeof savedWorld_, "%s", CurrentWorldPath);
    std::snprintf(savedProgram_, sizeof savedProgram_, "%s", ProgramFolder);
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s/W.ZWD", world_.c_str());
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", program_.c_str());
    data_ = RunningWorldDataFolder();
    GrantChosenFile(nullptr, WorldFileUse::READ);
    CloseScriptFiles();
    // The user let the world read the files beside it.
    SetWorldReadAnswer(RealWorldFile(CurrentWorldPath), true);
    LetWorldAskAgain();
    Questions().clear();
    previousAnswer_ = SetDialogAutoAnswer(AnswerQuestion);
  }
  void TearDown() override {
    CloseScriptFiles();
    ForgetWorldReadAnswers();
    GrantChosenFile(nullptr, WorldFileUse::READ);
    std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s", savedWorld_);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedProgram_);
    setenv("ORVANE_DATA_DIR", savedUsers_.c_str(), 1);
    SetFileChooserHook(nullptr);
    SetDialogAutoAnswer(previousAnswer_);
    LetWorldAskAgain();
    for (const std::string& folder : {world_, program_, users_, outside_}) std::system(("rm -rf " + folder).c_str());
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
  // The whole text of the world's file `name` as a script reads it; "" when
  // it cannot open it.
  std::string ReadBack(const std::string& name) {
    const std::int32_t h = Open(name, "r");
    if (h < 0) return "";
    std::string text;
    for (std::int32_t c = OnHandle(FGETC, h); c >= 0; c = OnHandle(FGETC, h)) text.push_back(static_cast<char>(c));
    OnHandle(FCLOSE, h);
    return text;
  }
  // Runs `fsel` with the title given, the chooser answering `chosen`; the
  // text the script gets.
  std::string Select(const std::string& title, const std::string& chosen) {
    static std::string answer;
    answer = chosen;
    SetFileChooserHook([](const FileChooserRequest&, char* out, std::size_t size) {
      std::snprintf(out, size, "%s", answer.c_str());
      return true;
    });
    Asm select;
    Text(Text(Text(select, "*.TXT"), "T"), title);
    Call(select, FSEL).Op(OP_END);
    EXPECT_EQ(Run(select), SCRIPT_STOPPED);
    EXPECT_EQ(TopType(), SCRIPT_TYPE_TEXT);
    return static_cast<const char*>(PointerFrom32(Top()));
  }

  // The questions the viewer asked the user, and the answer each gets
  // (Cancel unless a test says otherwise).
  static std::vector<std::string>& Questions() {
    static std::vector<std::string> asked;
    return asked;
  }
  static int& Answer() {
    static int answer = DIALOG_ID_CANCEL;
    return answer;
  }
  static int AnswerQuestion(int templateId, Dialog& dialog) {
    if (templateId != ALERT_TEMPLATE_ID) return 0;
    Questions().push_back(DialogItemText(dialog, ALERT_MESSAGE_ITEM));
    return Answer();
  }

  std::string world_, program_, users_, outside_, data_;
  std::string savedUsers_;
  DialogAutoAnswer previousAnswer_ = nullptr;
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

// A world writes into its data folder; the file it came with stays as it
// was, and the world reads back what it wrote.
TEST_F(FileBuiltins, AWrittenFileTakesItsBytesAtTheClose) {
  WriteWhole(world_ + "/T.TXT", "as shipped");
  std::int32_t h = Open("T.TXT", "w");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(Puts("old", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  h = Open("T.TXT", "w");
  ASSERT_EQ(h, 0);
  EXPECT_EQ(Puts("new text", h), 0);
  Asm putc;
  putc.Int('!').Int(h);
  Call(putc, FPUTC);
  EXPECT_EQ(Value(putc), '!');
  // Until the close the target is as it was.
  EXPECT_EQ(ReadWhole(data_ + "/T.TXT"), "old");
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(data_ + "/T.TXT"), "new text!");
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
  EXPECT_EQ(ReadBack("T.TXT"), "new text!");
  EXPECT_EQ(ReadWhole(world_ + "/T.TXT"), "as shipped");
  // Nothing is left beside either; the data folder is the user's alone.
  EXPECT_EQ(Listing(data_), "T.TXT\n");
  EXPECT_EQ(Listing(world_), "T.TXT\n");
  struct stat st;
  ASSERT_EQ(stat(data_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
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

// Appending and updating start from the bytes the world reads under the
// name: the file it came with the first time, its own copy after that. A
// file beside the world that is no world's file is none the world reads:
// it starts its own.
TEST_F(FileBuiltins, AppendingAndUpdatingKeepTheOldBytes) {
  WriteWhole(world_ + "/A.BIN", "one");
  std::int32_t h = Open("A.BIN", "a");
  EXPECT_EQ(Puts("two", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(data_ + "/A.BIN"), "onetwo");
  h = Open("A.BIN", "r+");
  EXPECT_EQ(Puts("ON", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(data_ + "/A.BIN"), "ONetwo");
  EXPECT_EQ(ReadWhole(world_ + "/A.BIN"), "one");
  // The world lies in a folder of its own: its notes there are its own too.
  WriteWhole(world_ + "/NOTES.TXT", "notes ");
  h = Open("NOTES.TXT", "a");
  EXPECT_EQ(Puts("mine", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(data_ + "/NOTES.TXT"), "notes mine");
  EXPECT_EQ(ReadWhole(world_ + "/NOTES.TXT"), "notes ");
  EXPECT_EQ(Open("MISSING.TXT", "r+"), -1);
  EXPECT_FALSE(Exists(data_ + "/MISSING.TXT"));
  h = Open("NEW.TXT", "a");
  EXPECT_EQ(Puts("first", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(data_ + "/NEW.TXT"), "first");
}

// A file that is there but cannot be read is not an empty one: appending to
// it or updating it would put the few new bytes in place of the user's.
TEST_F(FileBuiltins, AFileThatCannotBeReadIsNeitherAppendedToNorUpdated) {
  ASSERT_EQ(Puts("the user's notes", Open("NOTES.TXT", "w")), 0);
  ASSERT_EQ(OnHandle(FCLOSE, 0), 0);
  for (const char* mode : {"a", "r+", "a+"}) {
    SCOPED_TRACE(mode);
    ClearFileFaults();
    FailFileCalls("open", "NOTES.TXT", EIO);
    EXPECT_EQ(Open("NOTES.TXT", mode), -1);
    ClearFileFaults();
    EXPECT_EQ(ReadWhole(data_ + "/NOTES.TXT"), "the user's notes");
  }
  EXPECT_EQ(Listing(data_), "NOTES.TXT\n");
}

// A written file reaches the disk before it takes the target's name, and the
// file it replaces keeps its permission bits (a private file stays private).
TEST_F(FileBuiltins, AWrittenFileIsFlushedBeforeItsNameAndKeepsTheTargetsMode) {
  ASSERT_EQ(OnHandle(FCLOSE, Open("P.TXT", "w")), 0);
  chmod((data_ + "/P.TXT").c_str(), 0640);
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
  EXPECT_EQ(ReadWhole(data_ + "/P.TXT"), "new");
  struct stat st;
  ASSERT_EQ(stat((data_ + "/P.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A full disk while a stream writes: the close reports the failure and the
// target keeps its old bytes.
TEST_F(FileBuiltins, AFullDiskLeavesTheOldFileAndTheCloseSaysSo) {
  ASSERT_EQ(Puts("old bytes", Open("F.TXT", "w")), 0);
  ASSERT_EQ(OnHandle(FCLOSE, 0), 0);
  const std::int32_t h = Open("F.TXT", "w");
  ASSERT_EQ(h, 0);
  ClearFileFaults();
  FailFileCalls("write", nullptr, ENOSPC);
  EXPECT_EQ(Puts("new bytes", h), -1);
  ClearFileFaults();
  EXPECT_EQ(Puts("more", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
  ClearFileFaults();
  EXPECT_EQ(ReadWhole(data_ + "/F.TXT"), "old bytes");
  EXPECT_EQ(Listing(data_), "F.TXT\n");
}

// Where each kind of name leads, and what a script may do there.
TEST_F(FileBuiltins, AWorldWritesOnlyInItsDataFolderAndReadsOnlyWhatIsItsOwn) {
  WriteWhole(outside_ + "/SECRET", "secret");
  WriteWhole(world_ + "/SIBLING.WLD", "sibling");
  WriteWhole(world_ + "/NOTES.TXT", "the world's notes");
  WriteWhole(program_ + "/HOPWIRE.DLL", "library");
  WriteWhole(program_ + "/YIS.MSG", "messages");
  ASSERT_EQ(symlink((outside_ + "/SECRET").c_str(), (world_ + "/LINK").c_str()), 0);
  ASSERT_EQ(symlink(outside_.c_str(), (world_ + "/DIR").c_str()), 0);
  const std::string escape = "..\\" + outside_.substr(5) + "\\SECRET";
  struct Case {
    std::string name;
    bool read;   // fopen "r" succeeds
    bool write;  // fopen "w" succeeds, in the data folder
  };
  // A name in the world's own tree (a link or folder of it included) is
  // written at the same place below the data folder, whatever lies in the
  // world's folder under it. The user let the world read beside it: every
  // file beside it is read, but no link; of the program folder only a
  // world's kinds.
  const Case cases[] = {
      {"SIBLING.WLD", true, true},
      {world_ + "/SIBLING.WLD", true, true},
      {"NOTES.TXT", true, true},
      {world_ + "/NOTES.TXT", true, true},
      {"LINK", false, true},
      {"DIR\\SECRET", false, true},
      {"DIR\\NEW", false, true},
      {program_ + "/YIS.MSG", true, false},
      {"..\\" + program_.substr(5) + "\\YIS.MSG", true, false},
      {program_ + "/HOPWIRE.DLL", false, false},
      {outside_ + "/SECRET", false, false},
      {escape, false, false},
      {"..\\X", false, false},
      {"\\etc\\passwd", false, false},
      {"C:\\etc\\hostname", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t r = Open(c.name, "r");
    EXPECT_EQ(r >= 0, c.read);
    if (r >= 0) OnHandle(FCLOSE, r);
    const std::int32_t w = Open(c.name, "w");
    EXPECT_EQ(w >= 0, c.write);
    if (w >= 0) {
      Puts("written", w);
      OnHandle(FCLOSE, w);
      EXPECT_EQ(ReadBack(c.name), "written");
    }
    EXPECT_EQ(Names(REMOVE, {c.name}), c.write ? 0 : -1);
  }
  // After the user's no the files beside it are not there for it.
  SetWorldReadAnswer(RealWorldFile(CurrentWorldPath), false);
  for (const std::string& name : {std::string("SIBLING.WLD"), world_ + "/NOTES.TXT"}) {
    EXPECT_EQ(Open(name, "r"), -1) << name;
  }
  EXPECT_EQ(ReadWhole(outside_ + "/SECRET"), "secret");
  EXPECT_EQ(ReadWhole(world_ + "/SIBLING.WLD"), "sibling");
  EXPECT_EQ(ReadWhole(world_ + "/NOTES.TXT"), "the world's notes");
  EXPECT_EQ(ReadWhole(program_ + "/HOPWIRE.DLL"), "library");
  EXPECT_EQ(Listing(program_), "HOPWIRE.DLL\nYIS.MSG\n");
  EXPECT_EQ(Listing(outside_), "SECRET\n");
  EXPECT_EQ(Listing(world_), "DIR\nLINK\nNOTES.TXT\nSIBLING.WLD\n");
  EXPECT_EQ(Names(RENAME, {"SIBLING.WLD", outside_ + "/STOLEN"}), -1);
  EXPECT_EQ(Names(RENAME, {"SIBLING.WLD", program_ + "/HOPWIRE.DLL"}), -1);
  EXPECT_EQ(ReadWhole(program_ + "/HOPWIRE.DLL"), "library");
  // The data folder is open to scripts by its full name too.
  const std::int32_t h = Open(data_ + "/D.TXT", "w");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_TRUE(Exists(data_ + "/D.TXT"));
  // A plain name with folders makes them in the data folder, never beside the world.
  ASSERT_EQ(OnHandle(FCLOSE, Open("SAVES\\GAME1.DAT", "w")), 0);
  EXPECT_TRUE(Exists(data_ + "/SAVES/GAME1.DAT"));
  EXPECT_FALSE(Exists(world_ + "/SAVES"));
}

// Devices, pipes and files larger than any world's are no world's files,
// whatever kind their names claim: refused at once, never waited on.
TEST_F(FileBuiltins, OnlyRegularFilesOfBoundedSizeAreRead) {
  ASSERT_EQ(mkfifo((world_ + "/PIPE.SND").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/dev/zero", (program_ + "/ZERO.PCX").c_str()), 0);
  {
    std::ofstream big(world_ + "/BIG.BIN");
  }
  ASSERT_EQ(truncate((world_ + "/BIG.BIN").c_str(), WORLD_FILE_BYTES_LIMIT + 1), 0);
  for (const char* name : {"PIPE.SND", "BIG.BIN", "\\dev\\zero"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Open(name, "r"), -1);
    EXPECT_EQ(Open(name, "a"), -1);
  }
  EXPECT_EQ(Open(program_ + "/ZERO.PCX", "r"), -1);
}

// A world's file never grows past the bound on what worlds read.
TEST_F(FileBuiltins, AStreamStopsAtTheBoundAndLeavesTheOldFile) {
  const std::int32_t h = Open("GROWN.BIN", "w");
  ASSERT_EQ(h, 0);
  Asm seek;
  seek.Int(h).Int(static_cast<std::int32_t>(WORLD_FILE_BYTES_LIMIT) - 2).Int(0);
  Call(seek, FSEEK);
  EXPECT_EQ(Value(seek), 0);
  EXPECT_EQ(Puts("ab", h), 0);
  EXPECT_EQ(Puts("c", h), -1);
  EXPECT_EQ(OnHandle(FCLOSE, h), -1);
  EXPECT_FALSE(Exists(data_ + "/GROWN.BIN"));
}

// Other worlds' data and the viewer's own stay closed to a world kept in a
// folder above them (the home folder).
TEST_F(FileBuiltins, AWorldAboveTheDataFoldersReadsNoneButItsOwn) {
  const std::string home = users_ + "-home";
  const std::string users = home + "/share/orvane";
  setenv("ORVANE_DATA_DIR", users.c_str(), 1);
  std::snprintf(CurrentWorldPath, sizeof CurrentWorldPath, "%s/W.ZWD", home.c_str());
  std::system(("mkdir -p " + users + "/viewer " + users + "/worlds/OTHER-1").c_str());
  WriteWhole(users + "/viewer/COMMANDS.TXT", "viewer's");
  WriteWhole(users + "/worlds/OTHER-1/SAVE.DAT", "other world's");
  for (const std::string& name : {std::string("share\\orvane\\viewer\\COMMANDS.TXT"),
                                  users + "/worlds/OTHER-1/SAVE.DAT", std::string("share/orvane/worlds/OTHER-1/SAVE.DAT")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Open(name, "r"), -1);
  }
  ASSERT_EQ(Puts("mine", Open("MINE.TXT", "w")), 0);
  ASSERT_EQ(OnHandle(FCLOSE, 0), 0);
  EXPECT_EQ(ReadBack("MINE.TXT"), "mine");
  EXPECT_EQ(ReadBack(RunningWorldDataFolder() + "/MINE.TXT"), "mine");
  std::system(("rm -rf " + home).c_str());
}

TEST_F(FileBuiltins, RemoveAndRenameOnlyInTheDataFolder) {
  WriteWhole(world_ + "/OLD.WLD", "shipped");
  EXPECT_EQ(Names(RENAME, {"OLD.WLD", "NEW.WLD"}), -1);
  EXPECT_EQ(Names(REMOVE, {"OLD.WLD"}), -1);
  EXPECT_EQ(ReadWhole(world_ + "/OLD.WLD"), "shipped");
  ASSERT_EQ(Puts("x", Open("OLD.WLD", "w")), 0);
  ASSERT_EQ(OnHandle(FCLOSE, 0), 0);
  EXPECT_EQ(Names(RENAME, {"OLD.WLD", "NEW.WLD"}), 0);
  EXPECT_FALSE(Exists(data_ + "/OLD.WLD"));
  EXPECT_EQ(ReadWhole(data_ + "/NEW.WLD"), "x");
  // The world's own file shows again under the name it moved away from.
  EXPECT_EQ(ReadBack("OLD.WLD"), "shipped");
  EXPECT_EQ(Names(REMOVE, {"NEW.WLD"}), 0);
  EXPECT_FALSE(Exists(data_ + "/NEW.WLD"));
  EXPECT_EQ(Names(REMOVE, {"NEW.WLD"}), -1);
  EXPECT_EQ(ReadWhole(world_ + "/OLD.WLD"), "shipped");
}

// The file the user picks in an open dialogue a world opened is the world's
// to read once; never to write, remove or rename.
TEST_F(FileBuiltins, TheFileTheUserOpenedIsReadOnceAndNeverWritten) {
  const std::string chosen = outside_ + "/PICKED.TXT";
  WriteWhole(chosen, "picked");
  const std::string text = Select("Pick", chosen);
  EXPECT_EQ(text.substr(text.size() - 10), "PICKED.TXT");
  for (const char* mode : {"w", "a", "r+"}) EXPECT_EQ(Open(text, mode), -1) << mode;
  EXPECT_EQ(Names(REMOVE, {text}), -1);
  EXPECT_EQ(Names(RENAME, {text, "MINE.TXT"}), -1);
  EXPECT_EQ(Names(RENAME, {"X.TXT", text}), -1);
  const std::int32_t h = Open(text, "r");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(OnHandle(FGETC, h), 'p');
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(Open(text, "r"), -1);  // the one use is spent
  EXPECT_EQ(ReadWhole(chosen), "picked");
  // Cancelled: the null text, and nothing chosen.
  SetFileChooserHook([](const FileChooserRequest&, char*, std::size_t) { return false; });
  Asm cancelled;
  Text(Text(Text(cancelled, "*.TXT"), "T"), "Pick");
  Call(cancelled, FSEL).Op(OP_END);
  ASSERT_EQ(Run(cancelled), SCRIPT_STOPPED);
  EXPECT_EQ(Stack(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{0x60, 0}}));
}

// A save dialogue the user confirmed lets the world write that one file once.
TEST_F(FileBuiltins, TheFileTheUserSavedToIsWrittenOnce) {
  const std::string chosen = outside_ + "/SAVED.TXT";
  const std::string text = Select("Save the game", chosen);
  const std::int32_t h = Open(text, "w");
  EXPECT_EQ(h, 0);
  EXPECT_EQ(Puts("saved", h), 0);
  EXPECT_EQ(OnHandle(FCLOSE, h), 0);
  EXPECT_EQ(ReadWhole(chosen), "saved");
  EXPECT_EQ(Open(text, "w"), -1);
  EXPECT_EQ(Open(text, "r"), -1);
  // An open dialogue that follows takes the save's grant away.
  Select("Save again", chosen);
  Select("Open", outside_ + "/SAVED.TXT");
  EXPECT_EQ(Open(text, "a"), -1);
  EXPECT_EQ(ReadWhole(chosen), "saved");
}

// A file of the user's that is there, handed to the world, is written only
// as the user says when the world opens it: "a" adds to it after "Add to",
// and the world reads none of it; another mode ("a+" too) replaces it
// after the question the viewer's own saves ask; "r+" on a file picked to be read
// changes it after the user let the world. A new name typed in a dialogue
// of any title is written where it was typed. A Cancel leaves the file.
TEST_F(FileBuiltins, AFileOfTheUsersIsWrittenAsTheUserSays) {
  const std::string file = outside_ + "/USER.TXT";
  struct Case {
    const char* title;
    bool there;
    const char* mode;
    int answer;
    std::int32_t opened;
    const char* question;  // its start, "" for none
    const char* after;
  };
  const Case cases[] = {
      {"Save the scores", true, "a", DIALOG_ID_OK, 0, "Add to ", "old;new;"},
      {"Save the scores", true, "a", DIALOG_ID_CANCEL, -1, "Add to ", "old;"},
      {"Save the scores", true, "w", DIALOG_ID_OK, 0, "", "new;"},
      {"Save the scores", true, "a+", DIALOG_ID_OK, 0, "", "new;"},
      {"Save the scores", true, "w", DIALOG_ID_CANCEL, -1, "", "old;"},
      {"Open the notes", true, "r+", DIALOG_ID_OK, 0, "Let W.ZWD change ", "new;"},
      {"Open the notes", true, "r+", DIALOG_ID_CANCEL, -1, "Let W.ZWD change ", "old;"},
      {"Spielstand speichern", false, "w", DIALOG_ID_OK, 0, nullptr, "new;"},
      {"Spielstand speichern", false, "a", DIALOG_ID_OK, 0, nullptr, "new;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.mode);
    std::remove(file.c_str());
    if (c.there) WriteWhole(file, "old;");
    Questions().clear();
    Answer() = c.answer;
    const std::string text = Select(c.title, file);
    ASSERT_FALSE(text.empty());
    const std::int32_t h = Open(text, c.mode);
    EXPECT_EQ(h, c.opened);
    if (h >= 0) {
      // Only "r+" reads: the world reads nothing of a file it adds to.
      if (std::string(c.mode) != "r+") {
        EXPECT_EQ(OnHandle(FGETC, h), -1);
      }
      EXPECT_EQ(Puts("new;", h), 0);
      EXPECT_EQ(OnHandle(FCLOSE, h), 0);
    }
    EXPECT_EQ(ReadWhole(file), c.after);
    if (c.question == nullptr) {
      EXPECT_TRUE(Questions().empty());
    } else {
      ASSERT_EQ(Questions().size(), 1u);
      const std::string expected = *c.question != 0 ? c.question + file + "?" : file + " exists. Replace it?";
      EXPECT_EQ(Questions()[0], expected);
    }
  }
  // The file the user would not let the world change is still the world's
  // to read, once.
  WriteWhole(file, "old;");
  Answer() = DIALOG_ID_CANCEL;
  const std::string text = Select("Open the notes", file);
  EXPECT_EQ(Open(text, "r+"), -1);
  EXPECT_EQ(Open(text, "r"), 0);
}

// The user's Cancel in a world's file selector ends its asking: the next
// selectors give the null text without a dialogue, until the user acts in
// the view. The dialogue names the world that asks.
TEST_F(FileBuiltins, TheUsersCancelEndsTheWorldsAsking) {
  static int shown;
  static std::string askedBy;
  shown = 0;
  SetFileChooserHook([](const FileChooserRequest& request, char*, std::size_t) {
    ++shown;
    askedBy = request.askedBy != nullptr ? request.askedBy : "(none)";
    return false;
  });
  auto select = [&] {
    Asm code;
    Text(Text(Text(code, "*.TXT"), ""), "Pick");
    Call(code, FSEL).Op(OP_END);
    EXPECT_EQ(Run(code), SCRIPT_STOPPED);
    return Top();
  };
  EXPECT_EQ(select(), 0u);
  EXPECT_EQ(select(), 0u);
  EXPECT_EQ(select(), 0u);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(askedBy, "W.ZWD");
  LetWorldAskAgain();
  EXPECT_EQ(select(), 0u);
  EXPECT_EQ(shown, 2);
}

TEST_F(FileBuiltins, WorldSetUpClosesTheStreamsAndKeepsWhatWasWritten) {
  const std::int32_t h = Open("S.TXT", "w");
  Puts("kept", h);
  CloseScriptFiles();
  EXPECT_EQ(ReadWhole(data_ + "/S.TXT"), "kept");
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
