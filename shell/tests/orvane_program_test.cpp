// The viewer program itself: started as a person starts it, with a private
// Windows directory, it starts the engine, reports and ends through the exit
// list with its exit text as the last line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "engine/tests/startup_test_support.h"

namespace {

using namespace startup_test;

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

  // Runs the program in the test's folder with its own Windows directory.
  ProgramRun Orvane(const std::string& arguments, bool withDisplay) {
    std::string command = "cd '" + folder.path().string() + "' && env " +
                          (withDisplay ? "" : "-u DISPLAY ") + "ORVANE_WINDOWS_DIR='" + windows +
                          "' '" ORVANE_PROGRAM_DIR "/orvane' " + arguments + " 2>&1";
    ProgramRun run{-1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  // The installation the installer would leave: preferences that name the
  // driver library of the program folder and the system's parts.
  void Install() {
    testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\n");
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
  const ProgramRun run = Orvane("", false);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.lastLine(), "ERROR: No system message data specifed (check environment variable)") << run.out;
}

TEST_F(OrvaneProgramTest, AWorldThatIsNotThereEndsWithItsPartError) {
  Install();
  const ProgramRun run = Orvane("NOWHERE.CFG", false);
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_NE(run.lastLine().find("NOWHERE.CFG"), std::string::npos) << run.out;
}

TEST_F(OrvaneProgramTest, StartsOnTheDefaultWorldAndEndsNormally) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  Install();
  const ProgramRun run = Orvane("", true);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("the built-in default world"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("YIS.DEV"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

TEST_F(OrvaneProgramTest, StartsOnAWorldFile) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  Install();
  testfiles::WriteBytes(folder / "CASTLE.WLD", WorldPartImage());
  testfiles::WriteBytes(folder / "CASTLE.SHP", PartImage("SHAP", {}));
  testfiles::WriteBytes(folder / "CASTLE.PAL", PartImage("PALT", {}));
  testfiles::WriteBytes(folder / "CASTLE.CFG",
                        PartImage("CNFG", {{8, Name("CASTLE.WLD")}, {7, Name("CASTLE.SHP")}, {1, Name("CASTLE.PAL")}}));
  const ProgramRun run = Orvane("castle.cfg", true);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("CASTLE.WLD"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace

namespace {

// The system's own data files the build puts into the program folder.
TEST_F(OrvaneProgramTest, StartsOnTheInstalledSystemData) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display";
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n");
  const ProgramRun run = Orvane("", true);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("YIS.MSG"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("HOPWIRE.DLL"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

}  // namespace
