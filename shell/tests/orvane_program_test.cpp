// The viewer program itself: started as a person starts it, with a private
// Windows directory, it starts the engine and reports what it loaded; its
// message boxes are confirmed and its window closed as a person would, and it
// ends through the exit list with its exit text as the last line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "engine/tests/startup_test_support.h"
#include "object_records.h"
#include "script/compiler.h"
#include "world/tests/world_builder.h"
#include "shell/tests/viewer_run.h"

namespace {

using namespace startup_test;

// The viewer's window opens away from the corner where other tests read
// their windows back from the screen.
constexpr char kAwayFromOthers[] = "position=900,700,1100,900\n";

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
  // confirming its boxes and closing its window once it runs.
  ProgramRun Orvane(const std::string& arguments) {
    const viewer_run::ViewerRun run = viewer_run::RunViewer(
        "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
        "/orvane' " + arguments,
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

  testfiles::TempFolder folder;
  std::string program;
  std::string windows;
};

TEST_F(OrvaneProgramTest, WithoutAnInstallationStartUpFailsWithItsExitText) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const ProgramRun run = Orvane("");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.lastLine(), "ERROR: No system message data specifed (check environment variable)") << run.out;
}

TEST_F(OrvaneProgramTest, AWorldThatIsNotThereEndsWithItsPartError) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  Install();
  const ProgramRun run = Orvane("NOWHERE.CFG");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.lastLine().find("NOWHERE.CFG"), std::string::npos) << run.out;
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
  // The system's own installation: the driver and web-link libraries.
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n" + std::string(kAwayFromOthers));
  const auto compiled = [](const char* text) {
    std::uint8_t code[256];
    const std::int16_t n = CompileScriptInto(text, {code, sizeof code, nullptr, 0, nullptr, 0});
    EXPECT_GT(n, 0) << text;
    return Bytes(code, code + (n > 0 ? n : 0));
  };
  TestObject printing;
  printing.number = 1;
  printing.records = {ScriptRecord(SLOT_SCRIPT, compiled("printstr (\"Hello from a script\");"))};
  TestObject failing;
  failing.number = 2;
  failing.records = {ScriptRecord(SLOT_SCRIPT, compiled("long n; n = 1 / n;"))};
  TestObject root;
  root.children = {printing, failing};
  const Bytes image = PartImage("WRLD", {});
  Bytes world(image.begin(), image.begin() + PART_HEADER_SIZE);
  const Bytes records = WorldRecords({root});
  world.insert(world.end(), records.begin(), records.end());
  testfiles::WriteBytes(folder / "SCRIPTS.WLD", world);
  testfiles::WriteBytes(folder / "SCRIPTS.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder / "SCRIPTS.PAL", PartImage("PALT", {}));
  // The world's own main view (viewpoint 1), so that frames are drawn.
  Bytes view(119, 0);
  view[52] = 0x00, view[53] = 0x20;  // zoom
  view[91] = 3;
  view[93] = view[94] = view[95] = view[96] = view[105] = view[106] = view[117] = view[118] = 0xFF;
  testfiles::WriteBytes(folder / "SCRIPTS.CFG", PartImage("CNFG", {{8, Name("SCRIPTS.WLD")},
                                                                   {7, Name("SCRIPTS.SHP")},
                                                                   {1, Name("SCRIPTS.PAL")},
                                                                   {2, view}}));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' scripts.cfg",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  std::string seen;
  for (const std::string& name : run.otherWindows) seen += "[" + name + "]";
  EXPECT_NE(seen.find("[QTX Program Output]"), std::string::npos) << seen << "\n" << run.out;
  EXPECT_NE(seen.find("[QTX Errors]"), std::string::npos) << seen << "\n" << run.out;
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
