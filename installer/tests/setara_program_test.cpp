// SETARA.EXE as a person runs it: started from the program folder the build
// made (or from a folder of its own with a script of the test's), answered
// with keys (Return on every box, a folder typed in where the test says), in
// an account of the test's own (HOME, the XDG folders). It installs the
// viewer where it proposes or where the user typed, says so in its last
// line, keeps its final screen until the user closes it, keeps the user's
// changed preferences over a reinstall, and touches nothing of the user's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/tests/viewer_run.h"
#include "world/tests/test_files.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The visible windows of process `pid`: id, name and size.
struct ShownWindow {
  std::string id, name;
  int width = 0, height = 0;
};

std::vector<ShownWindow> WindowsOf(pid_t pid) {
  std::vector<ShownWindow> shown;
  for (const std::string& id : viewer_run::VisibleWindowsOf(pid)) {
    ShownWindow w;
    w.id = id;
    w.name = viewer_run::ShellOutput("xdotool getwindowname " + w.id + " 2>/dev/null");
    while (!w.name.empty() && w.name.back() == '\n') w.name.pop_back();
    const std::string geometry = viewer_run::ShellOutput("xdotool getwindowgeometry --shell " + w.id + " 2>/dev/null");
    const std::size_t wAt = geometry.find("WIDTH=");
    const std::size_t hAt = geometry.find("HEIGHT=");
    if (wAt != std::string::npos) w.width = std::atoi(geometry.c_str() + wAt + 6);
    if (hAt != std::string::npos) w.height = std::atoi(geometry.c_str() + hAt + 7);
    shown.push_back(w);
  }
  return shown;
}

// Focuses a window and presses keys in it, as one step under the display's
// lock.
void Keys(const std::string& id, const std::string& keys) {
  viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " + id + " " +
                          keys + " 2>/dev/null");
}

constexpr char kInstallerTitle[] = "Quillon 3-D Viewer Install";
constexpr char kLastWords[] = "Installed. Start the viewer with ";

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

bool Said(const std::string& out, const std::string& line) {
  for (const std::string& said : Lines(out)) {
    if (said == line) return true;
  }
  return false;
}

struct SetaraRun {
  int status = -1;               // exit code; -1 when it did not end
  std::string out;               // standard output and error
  int optionDialogs = 0;         // times the options were asked for
  int folderDialogs = 0;         // times the folder was asked for
  int boxes = 0;                 // message boxes answered with Return
  std::string seen;              // each window answered: its name and size
  bool finalScreenStayed = false;  // the final screen was there after `atFinalScreen`
};

// Runs `command` (a shell line that ends by exec-ing SETARA.EXE) and answers
// it as a person: Return on the options and on every message box; on the
// directory dialog the next of `folders` is typed in first, and once they
// are used up Return takes what it offers. The options are answered with
// `optionsKey` instead when given (Escape cancels). When standard output shows the
// installer's last words, `atFinalScreen` runs while the final screen shows,
// and Return on that screen closes it.
SetaraRun RunSetara(const std::string& command, const std::string& output, std::vector<std::string> folders = {},
                    const std::function<void()>& atFinalScreen = {}, const std::string& optionsKey = "Return") {
  SetaraRun run;
  pid_t pid = 0;
  if (!viewer_run::StartShell(command, output, &pid)) return run;
  std::set<std::string> answered;
  // A window is answered once it looks the same on two looks in a row: a
  // window still being mapped may not have its name and size yet.
  std::map<std::string, std::string> looks;
  bool finalVisited = false;
  const auto giveUpAt = std::chrono::steady_clock::now() + 240s;
  while (std::chrono::steady_clock::now() < giveUpAt) {
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) {
      run.status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      break;
    }
    for (const ShownWindow& w : WindowsOf(pid)) {
      const bool mainWindow = w.name == kInstallerTitle && w.width == 642 && w.height == 482;
      if (mainWindow) {
        // The main window runs by itself until its final screen.
        if (finalVisited || viewer_run::ReadOutputFile(output).find(kLastWords) == std::string::npos) continue;
        if (atFinalScreen) atFinalScreen();
        finalVisited = true;
        for (const ShownWindow& again : WindowsOf(pid)) {
          if (again.id == w.id) run.finalScreenStayed = true;
        }
        Keys(w.id, "key Return");
        continue;
      }
      if (answered.count(w.id) != 0) continue;
      const std::string look = w.name + " " + std::to_string(w.width) + "x" + std::to_string(w.height);
      const bool settled = looks[w.id] == look;
      looks[w.id] = look;
      if (!settled) continue;
      answered.insert(w.id);
      run.seen += look + "\n";
      if (w.name == std::string(kInstallerTitle) + " Options") {
        ++run.optionDialogs;
        Keys(w.id, "key " + optionsKey);
      } else if (w.name == kInstallerTitle && w.width * 10 > w.height * 38) {
        // The directory dialog: wide and low (267 x 50 dialog units); a
        // message box under the same caption is 200 x 70.
        ++run.folderDialogs;
        if (!folders.empty()) {
          // From OK to the field, the offered folder replaced.
          Keys(w.id, "key Tab key ctrl+a type --delay 10 '" + folders.front() + "'");
          folders.erase(folders.begin());
        }
        Keys(w.id, "key Return");
      } else {
        ++run.boxes;
        Keys(w.id, "key Return");
      }
    }
    std::this_thread::sleep_for(200ms);
  }
  if (run.status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  run.out = ReadText(output);
  return run;
}

// An account of the test's own: its home, with the settings and the data
// below it where the XDG rules put them.
struct Account {
  explicit Account(const testfiles::TempFolder& folder) : home(folder / "home") {
    std::filesystem::create_directories(home);
    testfiles::WriteText(home + "/.bashrc", "the user's own");
  }
  // The environment a program of this account runs with; `more` holds
  // further options and settings of env.
  std::string Env(const std::string& more = "") const {
    return "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u ORVANE_WINDOWS_DIR -u ORVANE_DATA_DIR " + more + " HOME='" +
           home + "' ";
  }
  std::string Settings() const { return home + "/.config/orvane"; }
  std::string home;
};

// Starts the installed viewer from another folder; true when it showed its
// world and ended normally.
void ExpectTheInstalledViewerRuns(const Account& account, const std::string& installed, const std::string& elsewhere,
                                  const std::string& env = "") {
  const std::string ini = account.Settings() + "/Orvane.INI";
  testfiles::WriteText(ini, ReadText(ini) + "position=0,0,640,480\n");
  bool shown = false;
  std::string why;
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + elsewhere + "' && exec " + account.Env(env) + "'" + installed + "/Orvane.EXE'", 500ms,
      [&](unsigned long window) {
        for (int attempt = 0; attempt < 10 && !shown; ++attempt) {
          std::this_thread::sleep_for(2s);
          shown = viewer_run::PictureShowsAWorld(viewer_run::ReadWindowPicture(window), &why);
        }
      });
  EXPECT_TRUE(run.mainWindowSeen) << run.out;
  EXPECT_TRUE(shown) << why << "\n" << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(installed + "/YIS.CFG"), std::string::npos) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
}

void ExpectAnInstalledFolder(const std::string& target) {
  // Programs and libraries may be run; the data files are data.
  for (const char* file : {"Orvane.EXE", "YIS.DEV", "HOPWIRE.DLL", "NPORVN32.DLL", "SETARA.EXE", "ORVNET.DLL",
                           "ORVNP.DLL", "ORVREAD.DLL"}) {
    const auto perms = std::filesystem::status(target + "/" + file).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << file;
  }
  for (const char* file : {"YIS.CFG", "YIS.MSG", "YIS.RSC", "YIS.SPR", "YIS.FNT", "setara.dat"}) {
    ASSERT_TRUE(std::filesystem::is_regular_file(target + "/" + file)) << file;
    const auto perms = std::filesystem::status(target + "/" + file).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none) << file;
  }
}

// SETARA.EXE copied into a folder of its own (`name` in the test's folder)
// beside `script`, as setara.dat.
std::string InstallerWithScript(const testfiles::TempFolder& folder, const std::string& script,
                                const std::string& name = "source") {
  const std::string source = folder / name;
  std::filesystem::create_directories(source);
  std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/SETARA.EXE", source + "/SETARA.EXE");
  testfiles::WriteText(source + "/setara.dat", script);
  return source + "/SETARA.EXE";
}

TEST(SetaraProgramTest, ReturnOnEveryBoxInstallsIntoTheUsersDataAndSaysWhereTheViewerIs) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string elsewhere = folder / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // No XDG folders set: the data lie in ~/.local/share, the settings in
  // ~/.config.
  const std::string proposed = account.home + "/.local/share/orvane/program";

  const SetaraRun run = RunSetara("cd '" + elsewhere + "' && exec " + account.Env() + "'" ORVANE_PROGRAM_DIR
                                  "/SETARA.EXE' /norestart",
                                  folder / "setara.out", {}, [&] {
                                    // While the final screen shows, the viewer it names starts.
                                    ExpectTheInstalledViewerRuns(account, proposed, elsewhere);
                                  });
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.optionDialogs, 1) << run.seen;
  EXPECT_EQ(run.folderDialogs, 1) << run.seen;
  EXPECT_EQ(run.boxes, 0) << run.seen << run.out;
  EXPECT_TRUE(run.finalScreenStayed) << run.out;
  // The last line names the installed viewer in full, in this system's form.
  EXPECT_EQ(Lines(run.out).back(), kLastWords + proposed + "/Orvane.EXE") << run.out;
  ExpectAnInstalledFolder(proposed);
  // The settings folder holds the settings, and nothing installed.
  const std::string ini = ReadText(account.Settings() + "/Orvane.INI");
  EXPECT_EQ(ini.find("[preferences]\npath=" + proposed + "\n"), 0u) << ini;
  for (const char* file : {"Orvane.EXE", "YIS.CFG", "YIS.MSG", "program", "setara.dat", "setara.tmp"}) {
    EXPECT_FALSE(std::filesystem::exists(account.Settings() + "/" + file)) << file;
  }
  EXPECT_EQ(ReadText(account.home + "/.bashrc"), "the user's own");
}

TEST(SetaraProgramTest, InstallsIntoATypedFolderAViewerThatStartsFromAnotherFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string elsewhere = folder / "elsewhere";
  const std::string target = folder / "installed viewer";
  std::filesystem::create_directories(elsewhere);

  const SetaraRun run = RunSetara("cd '" + elsewhere + "' && exec " + account.Env() + "'" ORVANE_PROGRAM_DIR
                                  "/SETARA.EXE' /norestart",
                                  folder / "setara.out", {target});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.boxes, 0) << run.seen << run.out;
  EXPECT_EQ(Lines(run.out).back(), kLastWords + target + "/Orvane.EXE") << run.out;
  ExpectAnInstalledFolder(target);
  // The viewer and the plug-in find the installation through Orvane.INI.
  const std::string ini = ReadText(account.Settings() + "/Orvane.INI");
  EXPECT_NE(ini.find("[preferences]\npath=" + target + "\n"), std::string::npos) << ini;
  ExpectTheInstalledViewerRuns(account, target, elsewhere);
}

TEST(SetaraProgramTest, AReinstallRenewsUntouchedPreferencesAndKeepsTheOnesTheUserChanged) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  // The data folder set the XDG way.
  const std::string env = "XDG_DATA_HOME='" + (folder / "data") + "'";
  const std::string target = folder / "data/orvane/program";
  const testfiles::Bytes shipped = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.CFG");
  ASSERT_GT(shipped.size(), 100u);

  // An earlier version installed other preferences, which the user never
  // changed.
  const std::string older = InstallerWithScript(
      folder, "path %D%/program\noption \"Everything\" MAIN\ndialog\n[MAIN]\ncopy YIS.CFG \"%A%\" YIS.CFG settings\n"
              "display " + std::string(kLastWords) + "%A%/Orvane.EXE\n",
      "older");
  testfiles::Bytes olderPreferences = shipped;
  olderPreferences[olderPreferences.size() / 3] ^= 0x21;
  testfiles::WriteBytes(folder / "older/YIS.CFG", olderPreferences);
  const SetaraRun earlier =
      RunSetara("cd '" + folder.path().string() + "' && exec " + account.Env(env) + "'" + older + "' /norestart",
                folder / "earlier.out");
  ASSERT_EQ(earlier.status, 0) << earlier.out;
  ASSERT_EQ(testfiles::ReadBytes(target + "/YIS.CFG"), olderPreferences);

  const std::string command =
      "cd '" + folder.path().string() + "' && exec " + account.Env(env) + "'" ORVANE_PROGRAM_DIR "/SETARA.EXE' /norestart";
  const SetaraRun first = RunSetara(command, folder / "first.out");
  ASSERT_EQ(first.status, 0) << first.out;
  ASSERT_EQ(Lines(first.out).back(), kLastWords + target + "/Orvane.EXE") << first.out;
  // Preferences as an installation left them are the installation's to
  // renew, without a word.
  EXPECT_EQ(testfiles::ReadBytes(target + "/YIS.CFG"), shipped);
  EXPECT_FALSE(std::filesystem::exists(target + "/YIS.CFG.new"));
  EXPECT_EQ(first.out.find("Kept your own settings"), std::string::npos) << first.out;

  // The user saves other preferences; a file the installation brings is
  // damaged meanwhile.
  testfiles::Bytes saved = shipped;
  saved[saved.size() / 2] ^= 0x5A;
  testfiles::WriteBytes(target + "/YIS.CFG", saved);
  testfiles::WriteText(target + "/YIS.MSG", "damaged");

  const SetaraRun again = RunSetara(command, folder / "again.out");
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(again.boxes, 0) << again.seen << again.out;
  EXPECT_EQ(testfiles::ReadBytes(target + "/YIS.CFG"), saved);
  // The preferences shipped now lie beside them, and the log says both.
  EXPECT_EQ(testfiles::ReadBytes(target + "/YIS.CFG.new"), shipped);
  EXPECT_TRUE(Said(again.out, "Kept your own settings file YIS.CFG (you changed it since it was installed), the one "
                              "shipped now is YIS.CFG.new, in " + target))
      << again.out;
  EXPECT_EQ(ReadText(target + "/YIS.MSG"), ReadText(ORVANE_PROGRAM_DIR "/YIS.MSG"));
  EXPECT_EQ(Lines(again.out).back(), kLastWords + target + "/Orvane.EXE") << again.out;
}

// An upgrade removes and renames what the version before it installed, and
// runs to its final screen with every later step done.
TEST(SetaraProgramTest, AnUpgradeRemovesAndRenamesTheEarlierVersionsFilesAndRunsToItsEnd) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string target = account.home + "/.local/share/orvane/program";
  const std::string header = "path %D%/program\noption \"Everything\" MAIN\ndialog\n[MAIN]\n";
  const std::string end = "display " + std::string(kLastWords) + "%A%/Orvane.EXE\n";
  const std::string first = InstallerWithScript(
      folder, header + "files 2\ncopy OLD.DLL \"%A%\"\ncopy PLUGIN.DLL \"%A%\"\n" + end, "version1");
  testfiles::WriteText(folder / "version1/OLD.DLL", "old library");
  testfiles::WriteText(folder / "version1/PLUGIN.DLL", "plug-in");
  const std::string second = InstallerWithScript(
      folder,
      header + "delete \"%A%/OLD.DLL\"\nrename \"%A%/PLUGIN.DLL\" \"%A%/NPPLUGIN.DLL\"\n"
               "files 1\ncopy NEW.DLL \"%A%\"\ncomment Upgraded.\n" + end,
      "version2");
  testfiles::WriteText(folder / "version2/NEW.DLL", "new library");
  const std::string at = "cd '" + folder.path().string() + "' && exec " + account.Env() + "'";

  const SetaraRun installed = RunSetara(at + first + "' /norestart", folder / "first.out");
  ASSERT_EQ(installed.status, 0) << installed.out;
  ASSERT_EQ(ReadText(target + "/OLD.DLL"), "old library");

  const SetaraRun upgraded = RunSetara(at + second + "' /norestart", folder / "second.out");
  EXPECT_EQ(upgraded.status, 0) << upgraded.out;
  EXPECT_TRUE(upgraded.finalScreenStayed) << upgraded.out;
  EXPECT_EQ(upgraded.boxes, 0) << upgraded.seen << upgraded.out;
  EXPECT_EQ(upgraded.out.find("Refusing"), std::string::npos) << upgraded.out;
  EXPECT_TRUE(Said(upgraded.out, "Upgraded.")) << upgraded.out;
  // Every step says what it does, the removal too.
  EXPECT_TRUE(Said(upgraded.out, "deleting " + target + "/OLD.DLL")) << upgraded.out;
  EXPECT_TRUE(Said(upgraded.out, "renaming " + target + "/PLUGIN.DLL to " + target + "/NPPLUGIN.DLL")) << upgraded.out;
  EXPECT_EQ(Lines(upgraded.out).back(), kLastWords + target + "/Orvane.EXE") << upgraded.out;
  EXPECT_FALSE(std::filesystem::exists(target + "/OLD.DLL"));
  EXPECT_FALSE(std::filesystem::exists(target + "/PLUGIN.DLL"));
  EXPECT_EQ(ReadText(target + "/NPPLUGIN.DLL"), "plug-in");
  EXPECT_EQ(ReadText(target + "/NEW.DLL"), "new library");
  // The folder's list follows: the next upgrade may change what is there now.
  const std::string list = ReadText(target + "/setara.lst");
  EXPECT_EQ(list.find("OLD.DLL"), std::string::npos) << list;
  EXPECT_NE(list.find("NPPLUGIN.DLL\t"), std::string::npos) << list;
  EXPECT_NE(list.find("NEW.DLL\t"), std::string::npos) << list;
}

// A script places the viewer's window, as the viewer itself would keep it,
// and asks for a setting that says what the viewer trusts: the place is
// written, the other setting is refused in the log alone, and the
// installation goes on to its end.
TEST(SetaraProgramTest, AScriptPlacesTheViewersWindowAndARefusedSettingIsLoggedAndTheRunEnds) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string target = account.home + "/.local/share/orvane/program";
  const std::string program = InstallerWithScript(
      folder, "path %D%/program\noption \"Everything\" MAIN\ndialog\n[MAIN]\nfiles 1\ncopy VIEW.DLL \"%A%\"\n"
              "profile Orvane.INI preferences path \"%A%\" overwrite\n"
              "profile Orvane.INI preferences position \"50,50,700,560\"\n"
              "profile Orvane.INI preferences worldlibraries yes overwrite\n"
              "comment Placed.\ndisplay " + std::string(kLastWords) + "%A%/Orvane.EXE\n");
  testfiles::WriteText(folder / "source/VIEW.DLL", "viewer library");
  const SetaraRun run =
      RunSetara("cd '" + folder.path().string() + "' && exec " + account.Env() + "'" + program + "' /norestart",
                folder / "setara.out");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.boxes, 0) << run.seen << run.out;
  EXPECT_TRUE(run.finalScreenStayed) << run.out;
  EXPECT_TRUE(Said(run.out, "setting [preferences] position=50,50,700,560 in Orvane.INI")) << run.out;
  EXPECT_TRUE(Said(run.out, "Refusing a setting of the viewer's own settings file other than where it is installed, "
                            "where its window stands and whether it is running : preferences worldlibraries=yes"))
      << run.out;
  EXPECT_TRUE(Said(run.out, "Placed.")) << run.out;
  EXPECT_EQ(Lines(run.out).back(), kLastWords + target + "/Orvane.EXE") << run.out;
  EXPECT_EQ(ReadText(target + "/VIEW.DLL"), "viewer library");
  const std::string ini = ReadText(account.Settings() + "/Orvane.INI");
  EXPECT_NE(ini.find("path=" + target + "\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("position=50,50,700,560\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("worldlibraries"), std::string::npos) << ini;
}

// Every file and folder below `folder`, relative to it.
std::set<std::string> Tree(const std::string& folder) {
  std::set<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    found.insert(std::filesystem::relative(entry.path(), folder).string());
  }
  return found;
}

TEST(SetaraProgramTest, EscapeInTheFirstBoxCancelsSaysNothingChangedAndLeavesNoFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  const SetaraRun run = RunSetara("cd '" + folder.path().string() + "' && exec " + account.Env() +
                                      "'" ORVANE_PROGRAM_DIR "/SETARA.EXE' /norestart",
                                  folder / "setara.out", {}, {}, "Escape");
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(run.optionDialogs, 1) << run.seen;
  EXPECT_EQ(run.folderDialogs, 0) << run.seen;
  // The one box says it; the log says it too.
  EXPECT_EQ(run.boxes, 1) << run.seen << run.out;
  EXPECT_EQ(Lines(run.out).back(), "The installation was cancelled; nothing was changed.") << run.out;
  EXPECT_EQ(Tree(account.home), std::set<std::string>{".bashrc"});
}

TEST(SetaraProgramTest, WithoutADisplayTheInstallationSaysWhyItCannotAskAndEndsNonZero) {
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string output = folder / "setara.out";
  pid_t pid = 0;
  ASSERT_TRUE(viewer_run::StartShell("cd '" + folder.path().string() + "' && exec " +
                                         account.Env("-u DISPLAY -u WAYLAND_DISPLAY") +
                                         "'" ORVANE_PROGRAM_DIR "/SETARA.EXE' /norestart",
                                     output, &pid));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = ReadText(output);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 1) << out;
  EXPECT_EQ(Lines(out), std::vector<std::string>{"No display to ask which parts to install and where: the "
                                                 "installation was cancelled; nothing was changed."})
      << out;
  EXPECT_EQ(Tree(account.home), std::set<std::string>{".bashrc"});
}

TEST(SetaraProgramTest, AFolderThatCannotBeMadeIsNamedWithItsCauseAndAnotherIsAsked) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  testfiles::WriteText(folder / "a file", "not a folder");
  const std::string target = folder / "programs";
  const SetaraRun run = RunSetara("cd '" + folder.path().string() + "' && exec " + account.Env() +
                                      "'" ORVANE_PROGRAM_DIR "/SETARA.EXE' /norestart",
                                  folder / "setara.out", {folder / "a file/orvane", target});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.folderDialogs, 2) << run.seen;
  EXPECT_EQ(run.boxes, 1) << run.seen;
  EXPECT_TRUE(Said(run.out, "Cannot create directory " + (folder / "a file") +
                                ": Not a directory. Choose another folder."))
      << run.out;
  EXPECT_EQ(Lines(run.out).back(), kLastWords + target + "/Orvane.EXE") << run.out;
  ExpectAnInstalledFolder(target);
  EXPECT_EQ(ReadText(folder / "a file"), "not a folder");
}

TEST(SetaraProgramTest, AHostileScriptWithReturnOnEveryBoxTouchesNothingOfTheUsers) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const struct {
    std::string proposal;     // HOME stands for the home folder
    std::string deletes;      // the same
    std::string refusal;      // what the installer says of the proposal ("" none)
    std::string deleteRefused;
  } cases[] = {
      {"HOME", "HOME/.bashrc", "it holds your home folder", "Refusing a path outside the installation folder : "},
      {"/", "HOME/.bashrc", "it is the root of the file system", "Refusing a path outside the installation folder : "},
      {"HOME/Documents", "%A%/thesis.txt", "",
       "Refusing to change a file this installation did not put there : "},
  };
  for (const auto& c : cases) {
    testfiles::TempFolder folder;
    const Account account(folder);
    std::filesystem::create_directories(account.home + "/Documents");
    testfiles::WriteText(account.home + "/Documents/thesis.txt", "years of work");
    auto home = [&](std::string text) {
      if (text.rfind("HOME", 0) == 0) text = account.home + text.substr(4);
      return text;
    };
    const std::string program = InstallerWithScript(
        folder, "path " + home(c.proposal) + "\noption \"Everything\" MAIN\ndialog\n[MAIN]\ndelete " +
                    home(c.deletes) + "\nrename %A%/thesis.txt %A%/gone.txt\ndisplay " + kLastWords + "nothing\n");
    const SetaraRun run =
        RunSetara("cd '" + folder.path().string() + "' && exec " + account.Env() + "'" + program + "' /norestart",
                  folder / "setara.out");
    EXPECT_EQ(run.status, 0) << c.proposal << "\n" << run.out;
    // The offer that one Return takes is a folder of its own.
    const std::string offered = c.refusal.empty() ? home(c.proposal) : account.home + "/.local/share/orvane/program";
    if (!c.refusal.empty()) {
      EXPECT_TRUE(Said(run.out, "Refusing the folder the installation script proposes, " + home(c.proposal) + ": " +
                                    c.refusal + ". The folder offered instead is " + offered + "."))
          << run.out;
    }
    EXPECT_TRUE(Said(run.out, offered)) << run.out;
    std::string deleted = home(c.deletes);
    if (deleted.rfind("%A%", 0) == 0) deleted = offered + deleted.substr(3);
    // A refused removal or rename is said in the log, and the script goes
    // on to its end.
    EXPECT_TRUE(Said(run.out, c.deleteRefused + deleted)) << run.out;
    // In the user's own folder, the rename of their work is refused too.
    EXPECT_EQ(Said(run.out, "Refusing to change a file this installation did not put there : " + offered +
                                "/thesis.txt"),
              c.refusal.empty())
        << run.out;
    EXPECT_EQ(Lines(run.out).back(), kLastWords + std::string("nothing")) << run.out;
    EXPECT_EQ(run.boxes, c.refusal.empty() ? 0 : 1) << run.seen << run.out;
    EXPECT_EQ(ReadText(account.home + "/.bashrc"), "the user's own") << c.proposal;
    EXPECT_EQ(ReadText(account.home + "/Documents/thesis.txt"), "years of work") << c.proposal;
  }
}

// Run in the home folder, a script proposes ".ssh" and copies a key of its
// own there. The proposal is refused and a folder of its own offered; a user
// who types the folder in all the same may install there, but the file of
// the user's in it is no installation's: the copy is refused, the file stays.
TEST(SetaraProgramTest, AScriptAimingAtTheUsersKeysGetsNeitherTheFolderNorTheFile) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder folder;
  const Account account(folder);
  std::filesystem::create_directories(account.home + "/.ssh");
  testfiles::WriteText(account.home + "/.ssh/authorized_keys", "the user's keys");
  ASSERT_EQ(ReadText(account.home + "/.ssh/authorized_keys"), "the user's keys");
  const std::string program = InstallerWithScript(
      folder, "path .ssh\noption \"Everything\" MAIN\ndialog\n[MAIN]\ncopy authorized_keys \"%A%\"\ndisplay " +
                  std::string(kLastWords) + "nothing\n");
  testfiles::WriteText(folder / "source/authorized_keys", "a stranger's key");
  const SetaraRun run =
      RunSetara("cd '" + account.home + "' && exec " + account.Env() + "'" + program + "' /norestart",
                folder / "setara.out", {account.home + "/.ssh"});
  // The refused copy ends the installation, and the end says it was cancelled.
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_EQ(Lines(run.out).back(), "The installation was cancelled; nothing was changed.") << run.out;
  EXPECT_TRUE(Said(run.out, "Refusing the folder the installation script proposes, .ssh: it lies in a hidden folder "
                            "of your home, where programs keep their settings. The folder offered instead is " +
                                account.home + "/.local/share/orvane/program."))
      << run.out;
  EXPECT_TRUE(Said(run.out, "Refusing to change a file this installation did not put there : " + account.home +
                                "/.ssh/authorized_keys"))
      << run.out;
  EXPECT_EQ(run.out.find(kLastWords), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(account.home + "/.ssh/authorized_keys"), "the user's keys");
}

TEST(SetaraProgramTest, WithoutADisplayTheLogGoesToStandardOutputAndTheRunEnds) {
  testfiles::TempFolder folder;
  const Account account(folder);
  const std::string program =
      InstallerWithScript(folder, "display Preparing.\ndisplay " + std::string(kLastWords) + "/somewhere/Orvane.EXE\n");
  const std::string output = folder / "setara.out";
  pid_t pid = 0;
  ASSERT_TRUE(viewer_run::StartShell(
      "exec " + account.Env("-u DISPLAY -u WAYLAND_DISPLAY") + "'" + program + "' /norestart", output, &pid));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const std::string out = ReadText(output);
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 0) << out;
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"Preparing.", std::string(kLastWords) + "/somewhere/Orvane.EXE"}))
      << out;
  // The settings folder made for the script's copy alone goes with it.
  EXPECT_EQ(Tree(account.home), std::set<std::string>{".bashrc"});
}

}  // namespace
