// The viewer program itself: started as a person starts it, with a private
// Windows directory, it starts the engine and reports what it loaded; its
// message boxes are confirmed and its window closed as a person would, and it
// ends through the exit list with its exit text as the last line.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>
#include <vector>

#include "engine/tests/startup_test_support.h"
#include "platform/world_read_answers.h"
#include "object_records.h"
#include "script/compiler.h"
#include "world/tests/world_builder.h"
#include "shell/tests/viewer_run.h"

namespace {

using namespace startup_test;

// The viewer's window opens away from the corner where other tests read
// their windows back from the screen.
constexpr char kAwayFromOthers[] = "position=900,700,1100,900\n";

std::string ReadLog(const std::string& path) {
  const Bytes bytes = testfiles::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

struct ProgramRun {
  int status;
  std::string out;
  std::string lastLine() const {
    std::string s = out;
    while (!s.empty() && s.back() == '\n') s.pop_back();
    const std::size_t at = s.rfind('\n');
    return at == std::string::npos ? s : s.substr(at + 1);
  }
};

class OrvaneProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = folder / "prog";
    windows = folder / "win";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(windows);
  }

  // Runs the program in the test's folder with its own Windows directory,
  // as the program of the folder `program` (which holds the installation
  // the test wrote, or nothing of the system's), confirming its boxes and
  // closing its window once it runs.
  ProgramRun Orvane(const std::string& arguments) {
    const viewer_run::ViewerRun run = viewer_run::RunViewer(
        "cd '" + folder.path().string() + "' && " + viewer_run::AsProgramFolder(program) + "ORVANE_WINDOWS_DIR='" +
            windows + "' exec '" ORVANE_PROGRAM_DIR "/orvane' " + arguments,
        std::chrono::milliseconds(300));
    return ProgramRun{run.status, run.out};
  }

  // The installation the installer would leave: preferences that name the
  // driver library of the program folder and the system's parts.
  void Install() {
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\n" + kAwayFromOthers);
    Records records = SystemPartRecords();
    records.insert(records.begin(), {6, Name("YIS.DEV")});
    testfiles::WriteBytes(program + "/YIS.CFG", PartImage("CNFG", records));
    testfiles::WriteBytes(program + "/SYSMSG.MSG", SystemMessagePart());
    testfiles::WriteBytes(program + "/SYSTEM.FNT", PartImage("FONT", {{0, Bytes(16, 1)}}));
    testfiles::WriteBytes(program + "/SYSTEM.RSC", PartImage("RESC", {}));
    testfiles::WriteBytes(program + "/SYSTEM.SPR", PartImage("SPRT", {}));
  }

  // The system's own installation of the program folder: the driver and
  // web-link libraries and the system's data.
  void InstallSystem() {
    testfiles::WriteText(windows + "/Orvane.INI",
                         "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n" + std::string(kAwayFromOthers));
  }

  // NAME.CFG with its world, shapes and palette parts and its own main view
  // (viewpoint 1), the world's objects 1, 2, ... each running one of the
  // scripts as its main script.
  void WriteScriptWorld(const std::string& name, const std::vector<std::string>& scripts) {
    TestObject root;
    for (std::size_t i = 0; i < scripts.size(); ++i) {
      std::uint8_t code[4096];
      const std::int16_t n = CompileScriptInto(scripts[i].c_str(), {code, sizeof code, nullptr, 0, nullptr, 0});
      ASSERT_GT(n, 0) << scripts[i] << ": " << CompileStatusText(n);
      TestObject object;
      object.number = static_cast<std::uint16_t>(i + 1);
      object.records = {ScriptRecord(SLOT_SCRIPT, Bytes(code, code + n))};
      root.children.push_back(object);
    }
    const Bytes image = PartImage("WRLD", {});
    Bytes world(image.begin(), image.begin() + PART_HEADER_SIZE);
    const Bytes records = WorldRecords({root});
    world.insert(world.end(), records.begin(), records.end());
    testfiles::WriteBytes(folder / (name + ".WLD"), world);
    testfiles::WriteBytes(folder / (name + ".SHP"), PartImage("SHAP", {}));
    testfiles::WriteBytes(folder / (name + ".PAL"), PartImage("PALT", {}));
    Bytes view(119, 0);
    view[53] = 0x20;  // zoom 8192
    view[91] = 3;     // the whole display
    for (int at : {93, 94, 95, 96, 105, 106, 117, 118}) view[static_cast<std::size_t>(at)] = 0xFF;
    testfiles::WriteBytes(folder / (name + ".CFG"),
                          PartImage("CNFG", {{8, Name(name + ".WLD")}, {7, Name(name + ".SHP")},
                                             {1, Name(name + ".PAL")}, {2, view}}));
  }

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
};

TEST_F(OrvaneProgramTest, AnInstallationFolderWithoutTheSystemFilesEndsStartUpWithItsExitText) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\n" + kAwayFromOthers);
  const ProgramRun run = Orvane("");
  EXPECT_EQ(run.status, 1) << run.out;
  // First the preferences file looked for, then the exit text.
  EXPECT_EQ(run.out.rfind("The preferences file " + program + "/YIS.CFG is not there.\n", 0), 0u) << run.out;
  EXPECT_EQ(run.lastLine(), "ERROR: No system message data specifed (check environment variable)") << run.out;
}

TEST_F(OrvaneProgramTest, AWorldThatIsNotThereEndsWithItsPartError) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Install();
  const ProgramRun run = Orvane("NOWHERE.CFG");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.lastLine().find("NOWHERE.CFG"), std::string::npos) << run.out;
}

// A world that cannot be opened ends with the reason, and the path as the
// user wrote it, however long it is.
TEST_F(OrvaneProgramTest, AStartUpErrorKeepsItsReasonAndThePathAsGiven) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Install();
  const std::string folderWorld = folder.path().string() + "/Worlds.ZWD";
  std::filesystem::create_directories(folderWorld);
  const std::string deep = folder.path().string() + "/" + std::string(60, 'd') + "/Castle.zwd";
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {folderWorld, "is a folder, not a file."},
      {deep, "not found."},
  };
  for (const auto& c : cases) {
    const ProgramRun run = Orvane("'" + c.path + "'");
    EXPECT_EQ(run.status, 1) << run.out;
    const std::string last = run.lastLine();
    EXPECT_NE(last.find(c.path + " "), std::string::npos) << last;
    EXPECT_TRUE(last.ends_with(c.reason)) << last;
  }
}

TEST_F(OrvaneProgramTest, HelpPrintsTheUsage) {
  const std::string out = viewer_run::ShellOutput("env -u DISPLAY '" ORVANE_PROGRAM_DIR "/orvane' --help 2>&1; echo \"exit=$?\"");
  EXPECT_EQ(out.rfind("Usage: orvane [WORLD]", 0), 0u) << out;
  EXPECT_NE(out.find("exit=0"), std::string::npos) << out;
}

// Without the web-link library the viewer says so and ends normally.
TEST_F(OrvaneProgramTest, StartsOnTheDefaultWorldAndEndsNormally) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Install();
  const ProgramRun run = Orvane("");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("the built-in default world"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("YIS.DEV"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// Started by hand, without the options the tests give the sanitizer build
// (which turn its leak check off), the viewer ends a normal close with its
// exit text and status 0: the allocations the desktop's libraries keep to
// the end are no leak report.
TEST_F(OrvaneProgramTest, ANormalCloseEndsWithoutALeakReport) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  InstallSystem();
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
          "' ORVANE_SOUND_DEVICE=null exec env -u ASAN_OPTIONS -u LSAN_OPTIONS '" ORVANE_PROGRAM_DIR "/orvane'",
      std::chrono::milliseconds(2000));
  const ProgramRun ended{run.status, run.out};
  EXPECT_EQ(ended.status, 0) << ended.out;
  EXPECT_EQ(ended.out.find("LeakSanitizer"), std::string::npos) << ended.out;
  EXPECT_EQ(ended.lastLine(), "Program terminated normally") << ended.out;
}

// The start-up report says what became of the sound: a device that did not
// open leaves the world silent, and the report names the device as the user
// set it and the system's reason; a device that opened is reported as before.
TEST_F(OrvaneProgramTest, TheStartUpReportSaysWhenTheWorldRunsSilentAndWhy) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  InstallSystem();
  const struct {
    const char* device;
    const char* line;
  } cases[] = {
      {"no-such-device",
       "  sound              Sound: silent, device \"no-such-device\" did not open (No such file or directory)\n"},
      {"null", "  sound              Sound\n"},
  };
  for (const auto& c : cases) {
    const viewer_run::ViewerRun run = viewer_run::RunViewer(
        "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' ORVANE_SOUND_DEVICE='" +
            c.device + "' exec '" ORVANE_PROGRAM_DIR "/orvane'",
        std::chrono::milliseconds(300));
    EXPECT_EQ(run.status, 0) << c.device << "\n" << run.out;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << c.device << "\n" << run.out;
    // Said once.
    EXPECT_EQ(run.out.find("silent"), run.out.rfind("silent")) << run.out;
  }
}

TEST_F(OrvaneProgramTest, StartsOnAWorldFile) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Install();
  testfiles::WriteBytes(folder / "CASTLE.WLD", WorldPartImage());
  testfiles::WriteBytes(folder / "CASTLE.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder / "CASTLE.PAL", PartImage("PALT", {}));
  testfiles::WriteBytes(folder / "CASTLE.CFG",
                        PartImage("CNFG", {{8, Name("CASTLE.WLD")}, {7, Name("CASTLE.SHP")}, {1, Name("CASTLE.PAL")}}));
  const ProgramRun run = Orvane("castle.cfg");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("CASTLE.WLD"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

// A world whose object 1 prints and whose object 2 fails each frame: the
// output window and the error window open over the view.
TEST_F(OrvaneProgramTest, AScriptThatPrintsOrFailsOpensTheScriptWindows) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  InstallSystem();
  WriteScriptWorld("SCRIPTS", {"printstr (\"Hello from a script\");", "long n; n = 1 / n;"});
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' scripts.cfg",
      std::chrono::milliseconds(20000), nullptr, [](const viewer_run::ViewerRun& r) {
        // The main window passes through untitled states while it opens, so
        // the run ends on the two script windows by name, not by count.
        const auto seen = [&r](const char* title) {
          return std::find(r.otherWindows.begin(), r.otherWindows.end(), title) != r.otherWindows.end();
        };
        return seen("QTX Program Output") && seen("QTX Errors");
      });
  EXPECT_EQ(run.status, 0) << run.out;
  std::string seen;
  for (const std::string& name : run.otherWindows) seen += "[" + name + "]";
  EXPECT_NE(seen.find("[QTX Program Output]"), std::string::npos) << seen << "\n" << run.out;
  EXPECT_NE(seen.find("[QTX Errors]"), std::string::npos) << seen << "\n" << run.out;
}

// A script of the viewer holds a DDE conversation with a server of ours: it
// requests an item, pokes back what it got, sets up a hot link and pokes the
// first advised data; a conversation with a server that does not exist stays
// initiating and refuses requests with -3.
TEST_F(OrvaneProgramTest, AScriptTalksWithADdeServer) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  InstallSystem();
  // The server's acknowledgement may come frames after `ddeopen`: until it
  // has, requests on the channel give -3.
  WriteScriptWorld("DDE", {R"(
    long ch, state, other, got;
    char buf[40], num[12];
    if (state == 0) {
      ch = ddeopen ("TESTSRV", "data");
      other = ddeopen ("NOBODY", "none");
      state = 1;
    } else if (state == 1) {
      got = ddeget (ch, "greeting", buf, 40);
      if (got != -3) {
        ddesend (ch, "result", buf, strlen (buf));
        ltoa (num, ddeget (other, "x", buf, 40));
        ddesend (ch, "missing", num, strlen (num));
        got = ddelink (ch, "clock", buf, 40);
        state = 2;
      }
    } else if (state == 2) {
      if (ddenew? (ch, "clock")) {
        ddesend (ch, "advised", buf, strlen (buf));
        ddeunlnk (ch, "clock");
        ddeclose (ch);
        state = 3;
      }
    })"});
  const std::string log = folder.path().string() + "/server.log";
  pid_t server = 0;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string path = ORVANE_DDE_TEST_SERVER;
  std::string seconds = "120";
  char* argv[] = {path.data(), seconds.data(), nullptr};
  ASSERT_EQ(posix_spawn(&server, path.c_str(), &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  for (int i = 0; i < 400 && ReadLog(log).find("ready") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

  // The run ends when the server has heard the termination; the time limit
  // only stops a run that went wrong.
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' dde.cfg",
      std::chrono::milliseconds(80000), nullptr,
      [&](const viewer_run::ViewerRun&) { return ReadLog(log).find("terminate") != std::string::npos; });
  int status = 0;
  for (int i = 0; i < 100 && waitpid(server, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (waitpid(server, &status, WNOHANG) == 0) {
    kill(server, SIGKILL);
    waitpid(server, &status, 0);
  }
  const std::string said = ReadLog(log);
  EXPECT_EQ(run.status, 0) << run.out;
  SCOPED_TRACE(run.out);
  EXPECT_NE(said.find("initiate TESTSRV data"), std::string::npos) << said;
  EXPECT_NE(said.find("request greeting"), std::string::npos) << said;
  EXPECT_NE(said.find("poke result=hello from the server"), std::string::npos) << said;
  EXPECT_NE(said.find("poke missing=-3"), std::string::npos) << said;
  EXPECT_NE(said.find("advise clock"), std::string::npos) << said;
  EXPECT_NE(said.find("poke advised=tick "), std::string::npos) << said;
  EXPECT_NE(said.find("unadvise clock"), std::string::npos) << said;
  EXPECT_NE(said.find("terminate"), std::string::npos) << said;
}

// A script replaces parts of its world by name: it loads a message part,
// reads a message of it and, when that is the text it expects, loads another
// world, whose own script then prints.
TEST_F(OrvaneProgramTest, AScriptLoadsAMessagePartAndThenAnotherWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  InstallSystem();
  WriteScriptWorld("SECOND", {"printstr (\"The second world runs\");"});
  testfiles::WriteBytes(folder / "TALK.MSG", PartImage("MESS", {{0, Bytes{'H', 'e', 'l', 'l', 'o', 0}}}));
  WriteScriptWorld("FIRST", {R"(
    if (loadmsg ("TALK.MSG") == 0) {
      if (strcmp (message (1), "Hello") == 0) loadzwd ("SECOND.CFG");
    })"});
  // The user let the first world read its loose files.
  SetWorldReadAnswer(std::filesystem::canonical(folder / "FIRST.CFG").string(), true);
  ForgetWorldReadAnswers();
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' first.cfg",
      std::chrono::milliseconds(20000), nullptr, [](const viewer_run::ViewerRun& r) {
        // The main window passes through untitled states while the second
        // world replaces the first, so the run ends on the output window.
        return std::find(r.otherWindows.begin(), r.otherWindows.end(), "QTX Program Output") != r.otherWindows.end();
      });
  EXPECT_EQ(run.status, 0) << run.out;
  // Only the second world prints.
  std::string seen;
  for (const std::string& name : run.otherWindows) seen += "[" + name + "]";
  EXPECT_NE(seen.find("[QTX Program Output]"), std::string::npos) << seen << "\n" << run.out;
}

TEST_F(OrvaneProgramTest, WithoutADisplayTheViewerSaysSo) {
  const std::string out = viewer_run::ShellOutput("cd '" + folder.path().string() + "' && env -u DISPLAY ORVANE_WINDOWS_DIR='" +
                                                  windows + "' '" ORVANE_PROGRAM_DIR "/orvane' 2>&1; echo \"exit=$?\"");
  EXPECT_NE(out.find("no display"), std::string::npos) << out;
  EXPECT_NE(out.find("exit=1"), std::string::npos) << out;
}

}  // namespace

namespace {

// The system's own data files the build puts into the program folder.
TEST_F(OrvaneProgramTest, StartsOnTheInstalledSystemData) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n" + std::string(kAwayFromOthers));
  const ProgramRun run = Orvane("");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("YIS.MSG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HOPWIRE.DLL"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
