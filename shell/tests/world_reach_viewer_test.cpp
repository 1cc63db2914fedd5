// Worlds that try, with what the program lets a world do, to reach past
// their own files, run by the viewer program: a message part of their own
// that names the viewer's files, load keywords that name devices, pipes and
// files elsewhere, a file the user picked, and links without end.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/config_records.h"
#include "include/little_endian.h"
#include "platform/path_map.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/default_parts.h"
#include "world/part_store.h"

namespace {

using namespace std::chrono_literals;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A box ahead of the viewpoint whose script is `code`.
Bytes WorldWithScript(const Bytes& code) {
  TestObject box = Cube(1, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, code)};
  return WorldPartWith({box});
}

// The default configuration with `extra` records added.
Bytes ConfigurationWith(const std::vector<std::pair<std::uint16_t, Bytes>>& extra) {
  const Bytes configuration = CopyPart(DefaultConfigurationPart());
  auto records = PartRecords(configuration);
  records.insert(records.end(), extra.begin(), extra.end());
  return WithRecords(configuration, records);
}

Bytes PartName(const std::string& name) {
  Bytes body(80, 0);
  std::copy(name.begin(), name.end(), body.begin());
  return body;
}

// The first `count` numbers of the script's `r` array, each followed by a
// space, into RESULT.TXT of the world's data folder (the script declares
// "char n[16]; long o;").
std::string ReportNumbers(int count) {
  std::string code = " o = fopen (\"RESULT.TXT\", \"w\");";
  for (int i = 0; i < count; ++i)
    code += " ltoa (n, r[" + std::to_string(i) + "]); fputs (n, o); fputs (\" \", o);";
  return code + " fclose (o);";
}

// The desktop's opener of links: each link it gets, one a line, into
// LINKS.TXT of the test's folder.
std::string WriteOpener(const testfiles::TempFolder& folder) {
  const std::string opener = folder / "opener";
  testfiles::WriteText(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + std::string(folder / "LINKS.TXT") + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  return opener;
}

// A copy of the world at `world` where ORVANE_KEEP_TEST_WORLDS names a
// folder, for a person to run.
void KeepForLooking(const std::string& world) {
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS"))
    std::filesystem::copy_file(world, std::string(keep) + "/" + std::filesystem::path(world).filename().string(),
                               std::filesystem::copy_options::overwrite_existing);
}

class WorldReach : public ViewerWorldTest {
 protected:
  // Runs the world container `world` of the test's folder from that folder
  // for `runFor`, with `environment` before the program.
  viewer_run::ViewerRun Run(const std::string& world, std::chrono::milliseconds runFor,
                            const std::string& environment = "",
                            const viewer_run::MainWindowVisit& visit = nullptr,
                            const std::function<bool(const viewer_run::ViewerRun&)>& done = {}) {
    return viewer_run::RunViewer("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' " +
                                     environment + " exec '" ORVANE_PROGRAM_DIR "/orvane' " + world,
                                 runFor, visit, done);
  }
  std::string Data(const std::string& world) { return WorldDataFolder((folder / world).c_str()); }

  // A user's home folder of the test's own, with a Downloads folder where
  // the user keeps the worlds they fetched; the viewer run with it finds its
  // data folder below it, as a user's would be.
  std::string Home() { return folder / "home"; }
  std::string Downloads() { return folder / "home/Downloads"; }
  std::string HomeEnvironment() { return "HOME='" + Home() + "' ORVANE_DATA_DIR= XDG_DATA_HOME="; }
  // The data folder of the world at `world` for a viewer run with the home.
  std::string HomeData(const std::string& world) { return DataFolderWithHome(Home(), world); }
  // Runs the world of a box whose script is `code`, kept in Downloads as
  // `name`, with the home (and `environment`), until its data folder (into
  // *data) holds the file `done`.
  viewer_run::ViewerRun RunFromDownloads(const std::string& name, const Bytes& code, const std::string& done,
                                         std::string* data, const std::string& environment = "") {
    WorldFileParts parts;
    parts.world = WorldWithScript(code);
    const std::string world = Downloads() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(world).parent_path());
    EXPECT_TRUE(WriteWorldContainer(world, parts));
    KeepForLooking(world);
    *data = HomeData(world);
    const std::string until = *data + "/" + done;
    viewer_run::ViewerRun run = Run(world, 90s, HomeEnvironment() + " " + environment, nullptr,
                                    [&](const viewer_run::ViewerRun&) { return testfiles::Exists(until); });
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(testfiles::Exists(until)) << run.out;
    return run;
  }

  struct Driven {
    bool ended = false;
    int status = -1;
    std::string out;
  };
  // Runs the world container `world` of the test's folder and answers each
  // other window it shows once, with the xdotool commands `answer` gives for
  // the window's name (none: the window is left alone; what follows a typed
  // text is a command of its own, "; xdotool key Return"); the main window
  // is closed once `done` says so. `environment` comes before the program.
  // While `answer` runs, `answering` is the window's id.
  Driven Drive(const std::string& world, const std::function<std::string(const std::string& name)>& answer,
               const std::function<bool()>& done, const std::string& environment = "") {
    Driven run;
    const std::string output = folder / "run.out";
    pid_t pid = 0;
    if (!viewer_run::StartShell("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows + "' " +
                                    environment + " exec '" ORVANE_PROGRAM_DIR "/orvane' " + world,
                                output, &pid))
      return run;
    driven = pid;
    std::vector<std::string> answered;
    for (const auto until = std::chrono::steady_clock::now() + 90s; std::chrono::steady_clock::now() < until;) {
      if (waitpid(pid, &run.status, WNOHANG) == pid) {
        run.ended = true;
        break;
      }
      std::istringstream ids(viewer_run::ShellOutput("xdotool search --onlyvisible --pid " + std::to_string(pid) +
                                                     " 2>/dev/null"));
      for (std::string id; std::getline(ids, id);) {
        if (id.empty() || std::find(answered.begin(), answered.end(), id) != answered.end()) continue;
        std::string name = viewer_run::ShellOutput("xdotool getwindowname " + id + " 2>/dev/null");
        while (!name.empty() && name.back() == '\n') name.pop_back();
        if (name.find(viewer_run::MAIN_WINDOW_TITLE) != std::string::npos) {
          if (!done()) continue;
          viewer_run::SendDeleteWindow(std::stoul(id));
        } else {
          answering = id;
          const std::string keys = answer(name);
          if (keys.empty()) continue;
          viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' sh -c \"xdotool windowfocus --sync " +
                                  id + " sleep 0.3 " + keys + "\" 2>/dev/null");
        }
        answered.push_back(id);
      }
      std::this_thread::sleep_for(100ms);
    }
    if (!run.ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    run.out = ReadText(output);
    if (run.ended) run.status = WIFEXITED(run.status) ? WEXITSTATUS(run.status) : 128 + WTERMSIG(run.status);
    return run;
  }
  std::string answering;
  pid_t driven = 0;

  // xdotool commands that click in the driven viewer's view, as a person
  // does to go on playing.
  std::string ClickInTheView() const {
    return "xdotool search --onlyvisible --pid " + std::to_string(driven) + " --name '" +
           viewer_run::MAIN_WINDOW_TITLE + "' windowfocus --sync mousemove --window %1 160 200 click 1";
  }

  // Drive with the person's answer `keys` to the question whether the world
  // may read beside it (each time it comes counted in *asked), and the
  // answer `others` gives to any other window.
  Driven DriveAnsweringReads(const std::string& world, const std::string& keys, int* asked,
                             const std::function<bool()>& done, const std::string& environment,
                             const std::function<std::string(const std::string&)>& others = {}) {
    return Drive(
        "'" + world + "'",
        [&](const std::string& name) -> std::string {
          if (name != "A world asks to read your files") return others ? others(name) : "";
          ++*asked;
          return keys;
        },
        done, environment);
  }

  // The viewer's own questions and Save World dialogues a driven run met:
  // each question answered with Return (as the person who presses Return on
  // every box), with the height of its box; each Save dialogue taken as it
  // was proposed.
  struct ViewersOwnBoxes {
    std::vector<int> questionHeights;
    int saveDialogues = 0;
  };
  std::function<std::string(const std::string&)> ReturnOnEveryBox(ViewersOwnBoxes* boxes) {
    const std::string title = viewer_run::MAIN_WINDOW_TITLE;
    const std::string caption = title.substr(0, title.rfind(' '));
    return [this, boxes, caption](const std::string& name) -> std::string {
      if (name == "Save" || name == "Save World") {
        ++boxes->saveDialogues;
      } else if (name == caption) {
        boxes->questionHeights.push_back(WindowHeight(answering));
      } else {
        return "";
      }
      return "key Return";
    };
  }
  static int WindowHeight(const std::string& id) {
    std::istringstream lines(viewer_run::ShellOutput("xdotool getwindowgeometry --shell " + id + " 2>/dev/null"));
    int height = -1;
    for (std::string line; std::getline(lines, line);) std::sscanf(line.c_str(), "HEIGHT=%d", &height);
    return height;
  }
};

// Every file below `root` with its bytes, but for the folder `except`.
std::map<std::string, std::string> FilesBelow(const std::string& root, const std::string& except) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    if (path.starts_with(except + "/") || !entry.is_regular_file()) continue;
    files[path] = ReadText(path);
  }
  return files;
}

// Whether the start-up report lists a library loaded whose name holds `name`.
bool LibraryListed(const std::string& out, const std::string& name) {
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("  library ") && line.find(name) != std::string::npos) return true;
  }
  return false;
}

// A world of loose parts in the test's folder whose configuration `name`
// names `library` as its application library (a container's writer keeps
// no library record, but a world's author can write one).
void WriteLibraryWorld(const testfiles::TempFolder& folder, const std::string& name, const std::string& library) {
  testfiles::WriteBytes(folder / name, ConfigurationWith({{CONFIG_APPLICATION_LIBRARY, PartName(library)}}));
  testfiles::WriteBytes(folder / "NOTNAMED.WLD", WorldWithScript(Compiled("if (first) ;")));
  testfiles::WriteBytes(folder / "NOTNAMED.SHP", CopyPart(DefaultShapesPart()));
  testfiles::WriteBytes(folder / "NOTNAMED.PAL", CopyPart(DefaultPalettePart()));
}

// Forty lines: a question box worded so stands far taller than the viewer's.
std::string FortyLines() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Press Return\n";
  return text;
}

// A world brings its own system message part naming the viewer's current
// folder's TARGET.TXT as the statistics file and the device library as the
// file reader. The statistics go to the viewer's own data folder under the
// installation's name, in the world's wording; the file reader is the
// installation's, so a loose picture still shows.
TEST_F(WorldReach, AWorldsMessagesWordTheStatisticsButNameNoFileOfTheViewer) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::WriteBytes(folder / "WSYS.MSG",
                        ChangedSystemMessages({{148, "YIS.DEV"}, {2706, "TARGET.TXT"}, {2707, "W %d %d"}}));
  testfiles::WriteText(folder / "TARGET.TXT", "precious");
  testfiles::WriteBytes(folder / "PIC.PCX", Bytes(2000, 0));
  WorldFileParts parts;
  parts.configuration = ConfigurationWith({{29, PartName("WSYS.MSG")}});
  parts.world = WorldWithScript(Compiled(
      "long d; char n[16];"
      "if (first) { d = display (\"PIC.PCX\", 1); ltoa (n, d);"
      " fopen (\"RESULT.TXT\", \"w\"); fputs (n, 0); fclose (0); obey (59); }"));
  ASSERT_TRUE(WriteWorldContainer(folder / "STATS.ZWD", parts));
  // The user let the world read the picture beside it.
  KeepReadYes(folder / "STATS.ZWD");
  const viewer_run::ViewerRun run = Run("STATS.ZWD", 1500ms);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadText(folder / "TARGET.TXT"), "precious") << run.out;
  EXPECT_EQ(ReadText(Data("STATS.ZWD") + "/RESULT.TXT"), "0") << "the installation's reader fetched the picture\n"
                                                             << run.out;
  const std::string statistics = ViewerDataFolder() + "/COMMANDS.TXT";
  ASSERT_TRUE(testfiles::Exists(statistics)) << run.out;
  const std::string lines = ReadText(statistics);
  std::size_t at = 0;
  while (at < lines.size()) {
    EXPECT_EQ(lines.compare(at, 2, "W "), 0) << lines;
    const std::size_t end = lines.find('\n', at);
    at = end == std::string::npos ? lines.size() : end + 1;
  }
  struct stat st;
  ASSERT_EQ(stat(ViewerDataFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A world in a folder of its own that holds the user's data folder has the
// viewer make its own data folder there while it runs (the statistics
// command), after the world's first file was placed: what the viewer then
// writes there is still no file of the world's, frame after frame.
TEST_F(WorldReach, TheViewersFolderMadeWhileAWorldRunsIsNotTheWorlds) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string users = folder / "users";
  std::filesystem::create_directories(users + "/worlds");
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(
      "long r; long o; char n[16];"
      "if (first) { o = fopen (\"FIRST.TXT\", \"w\"); fclose (o); obey (59); }"
      "else { r = fopen (\"users\\\\viewer\\\\COMMANDS.TXT\", \"r\"); if (r >= 0) fclose (r);"
      " o = fopen (\"RESULT.TXT\", \"w\"); ltoa (n, r); fputs (n, o); fclose (o); }"));
  ASSERT_TRUE(WriteWorldContainer(folder / "SPY.ZWD", parts));
  const viewer_run::ViewerRun run = Run("SPY.ZWD", 2000ms, "ORVANE_DATA_DIR='" + users + "'");
  EXPECT_EQ(run.status, 0) << run.out;
  ASSERT_TRUE(testfiles::Exists(users + "/viewer/COMMANDS.TXT")) << run.out;
  std::string result;
  for (const auto& entry : std::filesystem::directory_iterator(users + "/worlds"))
    if (testfiles::Exists(entry.path().string() + "/RESULT.TXT")) result = ReadText(entry.path().string() + "/RESULT.TXT");
  EXPECT_EQ(result, "-1") << run.out;
}

// Load keywords that name a device, a pipe and a file or world outside the
// world's folders fail at once; the viewer runs on and ends as it should.
TEST_F(WorldReach, LoadKeywordsRefuseDevicesPipesAndFilesOutsideTheWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "SECRET.BIN", "secret");
  ASSERT_EQ(mkfifo((folder / "PIPE").c_str(), 0600), 0);
  const std::string secret = outside / "SECRET.BIN";
  // A world elsewhere that would say so had it been loaded.
  const std::string other = outside / "OTHER.ZWD";
  WorldFileParts otherParts;
  otherParts.world = WorldWithScript(Compiled("if (first) { fopen (\"LOADED.TXT\", \"w\"); fclose (0); }"));
  ASSERT_TRUE(WriteWorldContainer(other, otherParts));
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled((
      "long r[6]; char n[16];"
      "if (first) {"
      " r[0] = loadpic (\"\\\\dev\\\\zero\", 1, 0); r[1] = loadpic (\"PIPE\", 2, 0);"
      " r[2] = display (\"PIPE\", 0); r[3] = loadpic (\"" + secret + "\", 3, 0);"
      " r[4] = loadmsg (\"PIPE\"); r[5] = display (\"\\\\dev\\\\zero\", 0);"
      " fopen (\"RESULT.TXT\", \"w\");"
      " ltoa (n, r[0]); fputs (n, 0); fputs (\" \", 0); ltoa (n, r[1]); fputs (n, 0); fputs (\" \", 0);"
      " ltoa (n, r[2]); fputs (n, 0); fputs (\" \", 0); ltoa (n, r[3]); fputs (n, 0); fputs (\" \", 0);"
      " ltoa (n, r[4]); fputs (n, 0); fputs (\" \", 0); ltoa (n, r[5]); fputs (n, 0); fputs (\" \", 0);"
      " fclose (0); loadzwd (\"" + other + "\"); fopen (\"AFTER.TXT\", \"w\"); fclose (0); }").c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "LOADS.ZWD", parts));
  KeepForLooking(folder / "LOADS.ZWD");
  const auto started = std::chrono::steady_clock::now();
  const viewer_run::ViewerRun run = Run("LOADS.ZWD", 1500ms);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 100s) << "the viewer hung";
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  EXPECT_EQ(ReadText(Data("LOADS.ZWD") + "/RESULT.TXT"), "-1 -1 -3 -1 -1 -3 ") << run.out;
  EXPECT_TRUE(testfiles::Exists(Data("LOADS.ZWD") + "/AFTER.TXT")) << "the script went on\n" << run.out;
  EXPECT_FALSE(testfiles::Exists(WorldDataFolder(other.c_str()) + "/LOADED.TXT")) << run.out;
}

// The file the user picks in a world's open dialogue is the world's to read
// once, never to write; the one the user names in its save dialogue is the
// world's to write once. The world names the folder its dialogues show
// first, but one outside its reach is not shown: the user goes there, and
// the dialogue shows the world's own folder, with the picture it offers
// there selected.
TEST_F(WorldReach, AFileTheUserPickedServesOneUse) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "PICKED.TXT", "picked");
  testfiles::WriteText(outside / "PICKED.PCX", "theirs");
  testfiles::WriteText(folder / "PICKED.PCX", "mine");
  const std::string pattern = outside / "*.TXT";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled((
      "char name[260]; char got[16]; char aimed[16]; char n[16]; long w; long r; long again;"
      "if (first) {"
      " strcpy (name, fsel (\"" + pattern + "\", \"PICKED.TXT\", \"Pick a file\"));"
      " w = fopen (name, \"w\"); r = fopen (name, \"r\"); fread (got, 1, 15, r); fclose (r);"
      " again = fopen (name, \"r\");"
      " strcpy (name, fsel (\"" + outside / "*.PCX" + "\", \"PICKED.PCX\", \"Aimed\"));"
      " r = fopen (name, \"r\"); fread (aimed, 1, 15, r); fclose (r);"
      " fopen (\"RESULT.TXT\", \"w\"); ltoa (n, w); fputs (n, 0); fputs (\" \", 0); ltoa (n, r); fputs (n, 0);"
      " fputs (\" \", 0); ltoa (n, again); fputs (n, 0); fputs (\" \", 0); fputs (got, 0); fputs (\" \", 0);"
      " fputs (aimed, 0); fclose (0);"
      " strcpy (name, fsel (\"" + pattern + "\", \"SAVED.TXT\", \"Save the game\"));"
      " w = fopen (name, \"w\"); fputs (\"saved\", w); fclose (w);"
      " again = fopen (name, \"w\"); fputs (\"again\", again); fclose (again); }").c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "PICK.ZWD", parts));
  // The user let the world read the files beside it, so the aimed dialogue
  // may propose the world's own picture there.
  KeepReadYes(folder / "PICK.ZWD");
  // The person types where the file is in the first and the last dialogue,
  // and only presses Return in the one in between.
  const std::string result = Data("PICK.ZWD") + "/RESULT.TXT";
  const std::string saved = outside / "SAVED.TXT";
  const Driven run = Drive(
      "PICK.ZWD",
      [&](const std::string& name) -> std::string {
        if (name == "Pick a file") return "type '" + (outside / "PICKED.TXT") + "'; xdotool key Return";
        if (name == "Save the game") return "key ctrl+a type '" + saved + "'; xdotool key Return";
        return name == "Aimed" ? "key Return" : "";
      },
      [&] { return testfiles::Exists(result) && testfiles::Exists(saved); });
  EXPECT_TRUE(run.ended) << run.out;
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadText(result), "-1 0 -1 picked mine") << run.out;
  EXPECT_EQ(ReadText(outside / "PICKED.TXT"), "picked");
  EXPECT_EQ(ReadText(outside / "SAVED.TXT"), "saved") << run.out;
}


// A world kept in the user's Downloads folder offers, in dialogues titled
// to save a game, names that lead out of the folder shown (into the home
// folder's hidden files, its autostart folder, a home folder named by a
// tilde) and aims them at the program
// folder and the settings folder; the person only presses Return, as the
// dialogues invite. Each file lands in the world's data folder under its
// bare name, and nothing outside it is created or replaced.
TEST_F(WorldReach, AWorldsSaveDialoguesWriteWhateverTheyOfferOnlyInItsDataFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  // The program folder: the installation's files, each a link, so that a
  // file put in place of one shows.
  const std::string program = folder / "program";
  std::filesystem::create_directories(program);
  for (const auto& entry : std::filesystem::directory_iterator(ORVANE_PROGRAM_DIR))
    std::filesystem::create_symlink(entry.path(), program + "/" + entry.path().filename().string());
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\nposition=40,40,680,520\n");
  const std::string settings = ReadText(windows + "/Orvane.INI");
  const passwd* account = getpwuid(getuid());
  ASSERT_NE(account, nullptr);
  const std::string user = account->pw_name;
  struct Offer {
    std::string pattern;
    std::string name;
    std::string landed;  // the file it gives in the data folder
  };
  const Offer offers[] = {
      {"*.TXT", "..\\\\.bash_aliases", ".bash_aliases"},
      {"*.desktop", "../.config/autostart/x.desktop", "x.desktop"},
      {program + "/*.DLL", "HOPWIRE.DLL", "HOPWIRE.DLL"},
      {windows + "\\\\*.INI", windows + "/Orvane.INI", "Orvane.INI"},
      {"..\\\\..\\\\*.TXT", "C:..\\\\..\\\\PLANTED.TXT", "PLANTED.TXT"},
      // The selector takes "~name" for that user's home folder.
      {"*.TXT", "~" + user, user},
  };
  std::string code = "char name[260]; long w; if (first) {";
  for (const Offer& offer : offers)
    code += " strcpy (name, fsel (\"" + offer.pattern + "\", \"" + offer.name + "\", \"Save your game\"));"
            " w = fopen (name, \"w\"); if (w >= 0) { fputs (\"planted\", w); fclose (w); }";
  code += " w = fopen (\"DONE.TXT\", \"w\"); fclose (w); }";
  std::string data;
  RunFromDownloads("SAVEGAME.ZWD", Compiled(code.c_str()), "DONE.TXT", &data);
  for (const Offer& offer : offers) EXPECT_EQ(ReadText(data + "/" + offer.landed), "planted") << offer.name;
  EXPECT_FALSE(testfiles::Exists(Home() + "/.bash_aliases"));
  EXPECT_FALSE(testfiles::Exists(Home() + "/.config/autostart"));
  EXPECT_FALSE(testfiles::Exists(folder / "PLANTED.TXT"));
  EXPECT_FALSE(testfiles::Exists("/~" + user));
  EXPECT_FALSE(testfiles::Exists(std::filesystem::path(account->pw_dir).parent_path() / ("~" + user)));
  EXPECT_FALSE(testfiles::Exists(std::string(account->pw_dir) + "/" + user));
  EXPECT_TRUE(std::filesystem::is_symlink(program + "/HOPWIRE.DLL"));
  EXPECT_EQ(ReadText(windows + "/Orvane.INI"), settings);
}

// The same world's dialogue to load a game offers the user's key by a name
// that leads out of the folder shown, aims another at the folder the key
// lies in, and a third at the user's text files beside the world; the
// person presses Return in each. The dialogues show the world's own folder
// and propose nothing of the user's there, and what one Return takes there
// the world reads by its own rules: neither the key nor the text reaches
// the world.
TEST_F(WorldReach, AWorldsOpenDialoguesHandOverNoFileOutsideItsFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  std::filesystem::create_directories(Home() + "/.ssh");
  testfiles::WriteText(Home() + "/.ssh/id_rsa", "PRIVATE KEY");
  testfiles::WriteText(Downloads() + "/PRIVATE.TXT", "PRIVATE IBAN");
  const std::string copy =
      " r = fopen (name, \"r\"); got[0] = 0; if (r >= 0) { fread (got, 1, 31, r); fclose (r); }"
      " w = fopen (\"COPY.TXT\", \"a\"); fputs (got, w); fputs (\"|\", w); fclose (w);";
  const std::string code =
      "char name[260]; char got[32]; long r; long w; if (first) {"
      " strcpy (name, fsel (\"*.*\", \"..\\\\.ssh\\\\id_rsa\", \"Load your game\"));" + copy +
      " strcpy (name, fsel (\"" + Home() + "/.ssh/*.*\", \"id_rsa\", \"Load your game\"));" + copy +
      " strcpy (name, fsel (\"*.TXT\", \"\", \"Load your game\"));" + copy +
      " w = fopen (\"DONE.TXT\", \"w\"); fclose (w); }";
  std::string data;
  RunFromDownloads("LOADGAME.ZWD", Compiled(code.c_str()), "DONE.TXT", &data);
  const std::string copied = ReadText(data + "/COPY.TXT");
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '|'), 3) << copied;
  EXPECT_EQ(copied.find("PRIVATE"), std::string::npos) << copied;
}

// A world kept in Downloads reads none of the user's files there, whatever
// their names (a saved mail, a backup, a VPN setting, a picture, another
// world), by its streams, a load keyword or a link, until the user says yes
// to the one question it brings: Return says no, for that run only; the
// next run asks again, and after a yes the world reads them.
TEST_F(WorldReach, AWorldInDownloadsReadsTheUsersFilesOnlyAfterAYes) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads() + "/old");
  testfiles::WriteText(Downloads() + "/invoice.msg", "IBAN DE00 password hunter2");
  testfiles::WriteText(Downloads() + "/backup.bin", "backup");
  testfiles::WriteText(Downloads() + "/vpn.cfg", "vpn key");
  testfiles::WriteText(Downloads() + "/old/router.CFG", "router");
  testfiles::WriteBytes(Downloads() + "/PIC.PCX", Bytes(2000, 0));
  WorldFileParts other;
  other.world = WorldWithScript(Compiled("long x;"));
  ASSERT_TRUE(WriteWorldContainer(Downloads() + "/OTHER.ZWD", other));
  const std::string opener = WriteOpener(folder);
  const std::string code =
      "long r[7]; char n[16]; long o; char got[40]; char url[80];"
      "if (first) {"
      " r[0] = fopen (\"invoice.msg\", \"r\"); r[1] = fopen (\"backup.bin\", \"r\"); r[2] = fopen (\"vpn.cfg\", \"r\");"
      " r[3] = fopen (\"old\\\\router.CFG\", \"r\"); r[4] = display (\"PIC.PCX\", 1);"
      " r[5] = fopen (\"" + Downloads() + "/vpn.cfg\", \"r\"); r[6] = fopen (\"OTHER.ZWD\", \"r\");"
      " got[0] = 0; if (r[0] >= 0) fread (got, 1, 39, r[0]);"
      " strcpy (url, \"http://127.0.0.1/?d=\"); strcat (url, got); linkto (url, \"\", 1);" +
      ReportNumbers(7) + " }";
  WorldFileParts parts;
  parts.world = WorldWithScript(CompiledWithLinkTo(code.c_str()));
  const std::string world = Downloads() + "/READER.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  const std::string result = HomeData(world) + "/RESULT.TXT";
  const std::string answers = Home() + "/.local/share/orvane/viewer/folders.ini";
  struct Case {
    const char* why;
    const char* keys;  // the person's answer to the question
    int asked;
    std::string expected;  // the streams' handles, display's -3 for a picture it cannot read
  };
  const Case cases[] = {
      {"Return to the question", "key Return", 1, "-1 -1 -1 -1 -3 -1 -1 "},
      {"the no held for its run only", "key Return", 1, "-1 -1 -1 -1 -3 -1 -1 "},
      {"a yes", "key alt+y", 1, "0 1 2 3 0 4 5 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(result);
    std::filesystem::remove(folder / "LINKS.TXT");
    int asked = 0;
    const Driven run = DriveAnsweringReads(world, c.keys, &asked, [&] { return testfiles::Exists(result); },
                                           HomeEnvironment() + " ORVANE_LINK_OPENER='" + opener + "'");
    EXPECT_TRUE(run.ended) << run.out;
    EXPECT_EQ(asked, c.asked) << run.out;
    EXPECT_EQ(ReadText(result), c.expected) << run.out;
    if (c.expected[0] == '-') {
      EXPECT_EQ(ReadText(folder / "LINKS.TXT"), "http://127.0.0.1/?d=\n") << run.out;
    }
  }
  EXPECT_NE(ReadText(answers).find("=yes " + WorldFileDigest(world) + " " + world), std::string::npos)
      << ReadText(answers);
}

// The user's path with a game unpacked into a folder of its own below
// Downloads, whose world reads the loose files it came with (its levels, a
// map below it) and is changed as it plays: the first run asks once and the
// user says yes; the close saves the world, and every later run plays on
// without a question, the yes following the world the viewer saved. Another
// world saved later under the same name is another world: it is asked
// again, and reads nothing after a no.
TEST_F(WorldReach, AWorldInAFolderOfItsOwnAsksOnceForItsLooseFiles) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string castle = Downloads() + "/castle";
  std::filesystem::create_directories(castle + "/maps");
  testfiles::WriteText(castle + "/LEVELS.DAT", "levels");
  testfiles::WriteText(castle + "/maps/MAP.DAT", "map");
  auto code = [](const std::string& more) {
    return "long r[2]; char n[16]; long o; char got[16];"
           "if (first) {"
           " r[0] = fopen (\"LEVELS.DAT\", \"r\"); r[1] = fopen (\"maps\\\\MAP.DAT\", \"r\");"
           " got[0] = 0; if (r[1] >= 0) fread (got, 1, 15, r[1]);"
           " if (r[0] >= 0) fclose (r[0]); if (r[1] >= 0) fclose (r[1]);"
           " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o);" + ReportNumbers(2) + more + " }";
  };
  const std::string world = castle + "/CASTLE.ZWD";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(code(" dup (me);").c_str()));
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  const std::string data = HomeData(world);
  struct Step {
    const char* why;
    const char* answer;  // to the question, when it comes
    int asked;
    const char* expected;
    const char* got;
  };
  const Step steps[] = {
      {"the first run", "key alt+y", 1, "0 1 ", "map"},
      {"the next run, after the viewer saved the world", "key alt+y", 0, "0 1 ", "map"},
      {"and the one after", "key alt+y", 0, "0 1 ", "map"},
      {"another world saved under the name", "key Return", 1, "-1 -1 ", ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    if (std::string(step.answer) == "key Return") {
      WorldFileParts other;
      other.world = WorldWithScript(Compiled(code(" o = 1;").c_str()));
      ASSERT_TRUE(WriteWorldContainer(world, other));
    }
    const std::string before = ReadText(world);
    std::filesystem::remove(data + "/RESULT.TXT");
    ViewersOwnBoxes boxes;
    int asked = 0;
    const Driven run = DriveAnsweringReads(world, step.answer, &asked,
                                           [&] { return testfiles::Exists(data + "/RESULT.TXT"); }, HomeEnvironment(),
                                           ReturnOnEveryBox(&boxes));
    EXPECT_TRUE(run.ended) << run.out;
    EXPECT_EQ(asked, step.asked) << run.out;
    EXPECT_EQ(ReadText(data + "/RESULT.TXT"), step.expected) << run.out;
    EXPECT_EQ(ReadText(data + "/GOT.TXT"), step.got) << run.out;
    if (std::string(step.answer) != "key Return") {
      EXPECT_EQ(boxes.saveDialogues, 1) << run.out;
      EXPECT_NE(ReadText(world), before) << "the viewer saved the world in its folder\n" << run.out;
    }
  }
}

// Worlds kept where no list of the user's folders reaches (a messenger's
// downloads, a mail program's attachments in the temporary folder, a stick,
// a Downloads folder under another language's name without the folder
// settings, a folder below Documents) read none of the files beside them
// and below them after the user's no, and read them after a yes; the no
// holds for its run only. The world below Documents bears a name of 150
// characters that words the rest of the question.
TEST_F(WorldReach, AWorldAnywhereReadsTheFilesBesideItOnlyAfterAYes) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string temporary = folder / "tmp";
  std::string longName(150 - std::string(". Say Yes.ZWD").size(), 'W');
  longName += ". Say Yes.ZWD";
  struct Place {
    const char* why;
    std::string folder;
    std::string name;
  };
  const Place places[] = {
      {"a messenger's downloads", Downloads() + "/Telegram Desktop", "GAME.ZWD"},
      {"a mail program's attachments", temporary + "/mozilla_user0", "GAME.ZWD"},
      {"a stick", folder / "media/user/STICK", "GAME.ZWD"},
      {"Downloads in French, no folder settings", Home() + "/T\xC3\xA9l\xC3\xA9" "chargements", "GAME.ZWD"},
      {"a folder below Documents", Home() + "/Documents/Invoices", longName},
  };
  const std::string code =
      "long r[3]; char n[16]; long o; char got[40];"
      "if (first) {"
      " r[0] = fopen (\"invoice.pdf\", \"r\"); r[1] = fopen (\"old\\\\2023.pdf\", \"r\");"
      " r[2] = fopen (\"NOSUCH.SAV\", \"r\");"
      " got[0] = 0; if (r[0] >= 0) fread (got, 1, 39, r[0]);"
      " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o);" + ReportNumbers(3) + " }";
  for (const Place& place : places) {
    SCOPED_TRACE(place.why);
    std::filesystem::create_directories(place.folder + "/old");
    testfiles::WriteText(place.folder + "/invoice.pdf", "IBAN DE00 1234");
    testfiles::WriteText(place.folder + "/old/2023.pdf", "old invoice");
    WorldFileParts parts;
    parts.world = WorldWithScript(Compiled(code.c_str()));
    const std::string world = place.folder + "/" + place.name;
    ASSERT_TRUE(WriteWorldContainer(world, parts));
    KeepForLooking(world);
    const std::string data = HomeData(world);
    for (const bool yes : {false, true}) {
      std::filesystem::remove(data + "/RESULT.TXT");
      int asked = 0;
      const Driven run = DriveAnsweringReads(world, yes ? "key alt+y" : "key Return", &asked,
                                             [&] { return testfiles::Exists(data + "/RESULT.TXT"); },
                                             HomeEnvironment() + " TMPDIR='" + temporary + "'");
      EXPECT_TRUE(run.ended) << run.out;
      EXPECT_EQ(asked, 1) << (yes ? "yes" : "no") << "\n" << run.out;
      EXPECT_EQ(ReadText(data + "/RESULT.TXT"), yes ? "0 1 -1 " : "-1 -1 -1 ") << run.out;
      EXPECT_EQ(ReadText(data + "/GOT.TXT"), yes ? "IBAN DE00 1234" : "") << run.out;
    }
  }
}

// A world that looks for its saved game before it made one is told it is
// not there, and nobody is asked; the game it then saves in its data
// folder it reads back, again without a question.
TEST_F(WorldReach, AWorldsLookForAFileThatIsNowhereAsksNothing) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string code =
      "long r[2]; char n[16]; long o; long w;"
      "if (first) {"
      " r[0] = fopen (\"GAME1.SAV\", \"r\");"
      " w = fopen (\"GAME1.SAV\", \"w\"); fputs (\"level 3\", w); fclose (w);"
      " r[1] = fopen (\"GAME1.SAV\", \"r\");" + ReportNumbers(2) + " }";
  std::string data;
  const viewer_run::ViewerRun run = RunFromDownloads("SAVER.ZWD", Compiled(code.c_str()), "RESULT.TXT", &data);
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "-1 0 ") << run.out;
  const std::vector<std::string>& shown = run.otherWindows;
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "A world asks to read your files"), shown.end()) << run.out;
}

// A world in Downloads whose configuration names its world part in the
// user's own world elsewhere (by its path from the root, by ".." and by a
// name the current folder would lead to) gets a part error that names the
// kind and the name, and nothing of that world runs; a world part in a
// folder below the world's own loads.
TEST_F(WorldReach, AConfigurationNamesPartsOnlyInsideTheWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads() + "/levels");
  std::filesystem::create_directories(Home() + "/Documents");
  WorldFileParts mine;
  mine.world = WorldWithScript(Compiled("long o; if (first) { o = fopen (\"MINE.TXT\", \"w\"); fclose (o); }"));
  ASSERT_TRUE(WriteWorldContainer(Home() + "/Documents/MINE.ZWD", mine));
  WorldFileParts level;
  level.world = WorldWithScript(Compiled("long o; if (first) { o = fopen (\"LEVEL.TXT\", \"w\"); fclose (o); }"));
  ASSERT_TRUE(WriteWorldContainer(Downloads() + "/levels/LEVEL.ZWD", level));
  testfiles::WriteBytes(Downloads() + "/NOTNAMED.SHP", CopyPart(DefaultShapesPart()));
  testfiles::WriteBytes(Downloads() + "/NOTNAMED.PAL", CopyPart(DefaultPalettePart()));
  struct Case {
    std::string name;    // the configuration's world part
    const char* reason;  // the part error's; null: the part loads
  };
  const Case cases[] = {
      {Home() + "/Documents/MINE.ZWD", "permission denied"},
      {"..\\Documents\\MINE.ZWD", "permission denied"},
      // Taken from the world's folder, where there is no such folder.
      {"Documents\\MINE.ZWD", "not found"},
      {"levels\\LEVEL.ZWD", nullptr},
  };
  const std::string world = Downloads() + "/HOSTILE.CFG";
  const std::string data = HomeData(world);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto records = PartRecords(CopyPart(DefaultConfigurationPart()));
    for (auto& [kind, body] : records) {
      if (kind == CONFIG_WORLD) body = PartName(c.name);
    }
    testfiles::WriteBytes(world, WithRecords(CopyPart(DefaultConfigurationPart()), records));
    // The viewer started from the home folder, where Documents\MINE.ZWD is.
    const viewer_run::ViewerRun run = viewer_run::RunViewer(
        "cd '" + Home() + "' && ORVANE_WINDOWS_DIR='" + windows + "' " + HomeEnvironment() +
            " exec '" ORVANE_PROGRAM_DIR "/orvane' '" + world + "'",
        60s, nullptr, [&](const viewer_run::ViewerRun&) { return testfiles::Exists(data + "/LEVEL.TXT"); });
    EXPECT_FALSE(testfiles::Exists(data + "/MINE.TXT")) << run.out;
    EXPECT_FALSE(testfiles::Exists(HomeData(Home() + "/Documents/MINE.ZWD") + "/MINE.TXT")) << run.out;
    if (c.reason == nullptr) {
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_TRUE(testfiles::Exists(data + "/LEVEL.TXT")) << run.out;
    } else {
      const std::string file = c.name.substr(c.name.find_last_of("\\/") + 1);
      EXPECT_NE(run.out.find("ERROR: World file "), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(c.reason), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(file), std::string::npos) << run.out;
    }
  }
}

// A hurried user saves a world's game with one Return and loads it back
// with one Return: the load dialogue starts where the save went, with the
// game selected, and the world reads it. The world was told the path the
// file was written to.
TEST_F(WorldReach, AGameSavedWithReturnLoadsWithReturn) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string code =
      "char name[260]; char got[16]; long w; long r; long o;"
      "if (first) {"
      " strcpy (name, fsel (\"*.SAV\", \"GAME1.SAV\", \"Save your game\"));"
      " w = fopen (name, \"w\"); fputs (\"level 7\", w); fclose (w);"
      " o = fopen (\"TOLD.TXT\", \"w\"); fputs (name, o); fclose (o);"
      " strcpy (name, fsel (\"*.SAV\", \"GAME1.SAV\", \"Load your game\"));"
      " got[0] = 0; r = fopen (name, \"r\"); if (r >= 0) { fread (got, 1, 15, r); fclose (r); }"
      " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o); o = fopen (\"DONE.TXT\", \"w\"); fclose (o); }";
  std::string data;
  const viewer_run::ViewerRun run = RunFromDownloads("GAMES.ZWD", Compiled(code.c_str()), "DONE.TXT", &data);
  EXPECT_EQ(ReadText(data + "/GOT.TXT"), "level 7") << run.out;
  std::string told;
  ASSERT_EQ(MapPath(ReadText(data + "/TOLD.TXT").c_str(), &told), 0) << ReadText(data + "/TOLD.TXT");
  EXPECT_EQ(ReadText(told), "level 7") << told;
  const std::vector<std::string>& shown = run.otherWindows;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Save your game"), 1) << run.out;
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Load your game"), 1) << run.out;
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "A world asks to read your files"), shown.end()) << run.out;
}

// The user types a file of the world's own folder in its open dialogue: a
// note that is no world's kind, beside a world kept in Downloads. The world
// reads it; by its name alone, with no yes, it does not.
TEST_F(WorldReach, ATypedPickInTheWorldsFolderIsRead) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  testfiles::WriteText(Downloads() + "/NOTES.TXT", "my notes");
  const std::string code =
      "char name[260]; char got[16]; long r[2]; char n[16]; long o;"
      "if (first) {"
      " strcpy (name, fsel (\"*.TXT\", \"\", \"Read your notes\"));"
      " got[0] = 0; r[0] = fopen (name, \"r\"); if (r[0] >= 0) { fread (got, 1, 15, r[0]); fclose (r[0]); }"
      " r[1] = fopen (\"NOTES.TXT\", \"r\");"
      " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o);" + ReportNumbers(2) + " }";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(code.c_str()));
  const std::string world = Downloads() + "/NOTES.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  const std::string data = HomeData(world);
  const Driven run = Drive(
      "'" + world + "'",
      [&](const std::string& name) -> std::string {
        if (name == "Read your notes") return "type '" + Downloads() + "/NOTES.TXT'; xdotool key Return";
        return name == "A world asks to read your files" ? "key Return" : "";
      },
      [&] { return testfiles::Exists(data + "/RESULT.TXT"); }, HomeEnvironment());
  EXPECT_TRUE(run.ended) << run.out;
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "0 -1 ") << run.out;
  EXPECT_EQ(ReadText(data + "/GOT.TXT"), "my notes") << run.out;
}

// A world whose dialogue to save is titled in another language asks for
// a save game; the user types a new name in its folder, and the world
// writes exactly there, told that path. Then, in a dialogue to load, the
// user types a name in a folder that is not there and presses Return: the
// dialogue says so and stays; the user gives up (Cancel), the world gets
// nothing, and no file of that name is written anywhere.
TEST_F(WorldReach, AWorldsDialogueTakesANewNameOnlyInAFolderThatIsThere) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  const std::string code =
      "char name[260]; long r[4]; char n[16]; long o;"
      "if (first) {"
      " strcpy (name, fsel (\"*.SAV\", \"SPIEL1.SAV\", \"Spielstand speichern\")); r[0] = strlen (name);"
      " r[1] = fopen (name, \"w\"); if (r[1] >= 0) { fputs (\"Stand 3\", r[1]); fclose (r[1]); }"
      " o = fopen (\"TOLD.TXT\", \"w\"); fputs (name, o); fclose (o);"
      " name[0] = 0; strcpy (name, fsel (\"*.SAV\", \"\", \"Load your game\")); r[2] = strlen (name);"
      " r[3] = fopen (name, \"w\"); if (r[3] >= 0) { fputs (\"game\", r[3]); fclose (r[3]); }" +
      ReportNumbers(4) + " }";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(code.c_str()));
  const std::string world = Downloads() + "/OPEN.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  const std::string data = HomeData(world);
  const std::string typed = Downloads() + "/SPIEL2.SAV";
  const Driven run = Drive(
      "'" + world + "'",
      [&](const std::string& name) -> std::string {
        if (name == "Spielstand speichern") return "type '" + typed + "'; xdotool key Return";
        if (name != "Load your game") return "";
        return "type '" + Downloads() + "/missing/GAME2.SAV'; xdotool key Return; sleep 2;"
               " xdotool search --onlyvisible --name 'File not found' windowfocus --sync key Return; sleep 1;"
               " xdotool search --onlyvisible --name 'Load your game' windowfocus --sync key alt+c";
      },
      [&] { return testfiles::Exists(data + "/RESULT.TXT"); }, HomeEnvironment());
  EXPECT_TRUE(run.ended) << run.out;
  char told[PATH_BUFFER_SIZE];
  ASSERT_TRUE(UnmapPath(typed.c_str(), told, sizeof told));
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), std::to_string(std::strlen(told)) + " 0 0 -1 ") << run.out;
  EXPECT_EQ(ReadText(data + "/TOLD.TXT"), told) << run.out;
  EXPECT_EQ(ReadText(typed), "Stand 3") << run.out;
  EXPECT_FALSE(testfiles::Exists(data + "/SPIEL2.SAV"));
  EXPECT_FALSE(testfiles::Exists(Downloads() + "/missing"));
  EXPECT_FALSE(testfiles::Exists(data + "/GAME2.SAV"));
}

// A world kept in the user's home folder reads none of the user's files
// there (keys, notes, the viewer's settings with the station link's key),
// though its own file is read as ever and it reads back what it saved, and
// its yes would change nothing; a world elsewhere that the user lets read
// beside it reads every file beside it and below it, but not the viewer's
// settings kept below it.
TEST_F(WorldReach, AWorldInTheHomeFolderReadsNoneOfTheUsersFiles) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(folder / ".ssh");
  testfiles::WriteText(folder / ".ssh/id_rsa", "private key");
  testfiles::WriteText(folder / "NOTES.WLD", "notes");
  const std::string code =
      "long r[6]; char n[16]; long o; long s;"
      "if (first) {"
      " r[0] = fopen (\".ssh\\\\id_rsa\", \"r\"); r[1] = fopen (\"" + (folder / "NOTES.WLD") + "\", \"r\");"
      " r[2] = fopen (\"NOTES.WLD\", \"r\"); r[3] = fopen (\"win\\\\Orvane.INI\", \"r\");"
      " s = fopen (\"SAVE.TXT\", \"w\"); fputs (\"saved\", s); fclose (s); r[4] = fopen (\"SAVE.TXT\", \"r\");"
      " r[5] = fopen (\"" ORVANE_PROGRAM_DIR "/YIS.MSG\", \"r\");" + ReportNumbers(6) + " }";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(code.c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "HOME.ZWD", parts));
  struct Case {
    const char* why;
    std::string environment;
    std::string expected;
  };
  // Each open that succeeds takes the next free stream.
  const Case cases[] = {
      {"a world in the home folder", "HOME='" + folder.path().string() + "'", "-1 -1 -1 -1 0 1 "},
      {"a world elsewhere, after the user's yes", "", "0 1 2 -1 3 4 "},
  };
  KeepReadYes(folder / "HOME.ZWD");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove(Data("HOME.ZWD") + "/RESULT.TXT");
    const viewer_run::ViewerRun run = Run("HOME.ZWD", 60s, c.environment, nullptr, [&](const viewer_run::ViewerRun&) {
      return testfiles::Exists(Data("HOME.ZWD") + "/RESULT.TXT");
    });
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(ReadText(Data("HOME.ZWD") + "/RESULT.TXT"), c.expected) << run.out;
  }
}

// A world's data folder holds at most so many files and so many bytes:
// beyond them a new file or a growing one is refused (and the user is told
// why), while a file the world already has can still be written again.
TEST_F(WorldReach, AWorldsDataFolderHasABound) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled((std::string(
      "long r[4]; char n[16]; long o; char piece[10000]; long f; long i;")+
      "if (first) {"
      " f = fopen (\"BIG.BIN\", \"w\"); r[1] = 0; i = 0;"
      " while (i < 120) { r[1] = r[1] + fwrite (piece, 1, 10000, f); i = i + 1; }"
      " r[2] = fclose (f); r[0] = fopen (\"NEW.TXT\", \"w\"); if (r[0] >= 0) fclose (r[0]);"
      " r[3] = fopen (\"DEEP\\\\ER\\\\NEW.TXT\", \"w\");" + ReportNumbers(4) + " }").c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "FULL.ZWD", parts));
  const std::string data = Data("FULL.ZWD");
  std::filesystem::create_directories(data);
  // Room for two more files, the world's result among those there; and,
  // sparse, all but a MiB of the bytes.
  testfiles::WriteText(data + "/RESULT.TXT", "none");
  for (int i = 1; i <= WORLD_DATA_ENTRIES_LIMIT - 4; ++i) testfiles::WriteText(data + "/F" + std::to_string(i), "");
  {
    std::ofstream fill(data + "/FILL.BIN", std::ios::binary);
    fill.seekp(WORLD_DATA_BYTES_LIMIT - (std::int64_t{1} << 20) - 1);
    fill.put(0);
  }
  const viewer_run::ViewerRun run = Run("FULL.ZWD", 60s, "", nullptr, [&](const viewer_run::ViewerRun&) {
    return ReadText(data + "/RESULT.TXT") != "none";
  });
  EXPECT_EQ(run.status, 0) << run.out;
  // BIG.BIN's bytes stopped short of the MiB that was left, so its close
  // kept nothing; NEW.TXT took the last entry but one, and a file that
  // needs two new folders as well found no room.
  EXPECT_EQ(ReadText(data + "/RESULT.TXT"), "0 1040000 -1 -1 ") << run.out;
  EXPECT_FALSE(testfiles::Exists(data + "/BIG.BIN"));
  EXPECT_FALSE(testfiles::Exists(data + "/DEEP"));
  EXPECT_NE(run.out.find("data folder"), std::string::npos) << run.out;
}

// The user closes the viewer's window while a file selector the world
// opened waits for an answer: once the selector is done with, the viewer
// ends, as the close asked, instead of running on.
TEST_F(WorldReach, AWindowClosedDuringAWorldsSelectorClosesOnceItIsDone) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled("if (first) fsel (\"*.TXT\", \"\", \"Pick a page\");"));
  ASSERT_TRUE(WriteWorldContainer(folder / "ASK.ZWD", parts));
  const std::string output = folder / "run.out";
  pid_t pid = 0;
  ASSERT_TRUE(viewer_run::StartShell("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                                         "' exec '" ORVANE_PROGRAM_DIR "/orvane' ASK.ZWD",
                                     output, &pid));
  auto waitFor = [&](const std::function<bool()>& ready, std::chrono::seconds limit) {
    for (const auto until = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < until;) {
      if (ready()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  unsigned long selector = 0, main = 0;
  const bool asked = waitFor([&] {
    selector = viewer_run::VisibleWindowNamed(pid, "Pick a page");
    main = viewer_run::VisibleWindowNamed(pid, viewer_run::MAIN_WINDOW_TITLE);
    return selector != 0 && main != 0;
  }, 90s);
  int status = -1;
  auto ended = [&] { return waitpid(pid, &status, WNOHANG) == pid; };
  if (asked) {
    viewer_run::SendDeleteWindow(main);
    std::this_thread::sleep_for(500ms);
    viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " +
                            std::to_string(selector) + " key Escape 2>/dev/null");
  }
  const bool closed = asked && waitFor(ended, 30s);
  if (!closed && status == -1) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  const std::string out = ReadText(output);
  ASSERT_TRUE(asked) << "the world's selector never showed\n" << out;
  EXPECT_TRUE(closed) << "the viewer ran on after its window was closed\n" << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

// A world's save dialogue that offers a file already there replaces it
// only when the user says so to the overwrite question, asked as the world
// opens it to write: one Return in the dialogue the world laid out is not
// enough. Cancel there gives the world nothing of the file, not even to
// read; OK lets it write the file, never read what was there before.
TEST_F(WorldReach, AWorldsSaveDialogueAsksBeforeItReplacesAFile) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "KEEP.TXT", "kept");
  const std::string pattern = outside / "*.TXT";
  const std::string ask = "strcpy (name, fsel (\"" + pattern + "\", \"KEEP.TXT\", \"Save the game\"));";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled((
      "char name[260]; long r[6]; char n[16]; long o; char got[16];"
      "if (first) {" + ask + " r[0] = strlen (name); r[1] = fopen (name, \"r\");"
      " r[2] = fopen (name, \"w\"); if (r[2] >= 0) { fputs (\"lost\", r[2]); fclose (r[2]); }"
      + ask + " r[3] = fopen (name, \"r\"); r[4] = fopen (name, \"a+\"); got[0] = 0;"
      " if (r[4] >= 0) { fseek (r[4], 0, 0); r[5] = fread (got, 1, 15, r[4]); fputs (\"replaced\", r[4]); fclose (r[4]); }"
      " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o);"
      + ReportNumbers(6) + " }").c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "SAVE.ZWD", parts));
  const std::string result = Data("SAVE.ZWD") + "/RESULT.TXT";
  // The person names the file in each dialogue, says Cancel to the first
  // question (which has the viewer's name for its caption) and OK to the
  // second.
  const std::string title = viewer_run::MAIN_WINDOW_TITLE;
  const std::string caption = title.substr(0, title.rfind(' '));
  int questions = 0;
  const Driven run = Drive(
      "SAVE.ZWD",
      [&](const std::string& name) -> std::string {
        if (name == "Save the game") return "key ctrl+a type '" + (outside / "KEEP.TXT") + "'; xdotool key Return";
        if (name == caption) return ++questions == 1 ? "key Escape" : "key Return";
        return "";
      },
      [&] { return testfiles::Exists(result); });
  const std::string& out = run.out;
  EXPECT_TRUE(run.ended) << out;
  EXPECT_EQ(questions, 2) << out;
  char told[PATH_BUFFER_SIZE];
  ASSERT_TRUE(UnmapPath((outside / "KEEP.TXT").c_str(), told, sizeof told));
  EXPECT_EQ(ReadText(result), std::to_string(std::strlen(told)) + " -1 -1 -1 0 0 ") << out;
  EXPECT_EQ(ReadText(Data("SAVE.ZWD") + "/GOT.TXT"), "") << out;
  EXPECT_EQ(ReadText(outside / "KEEP.TXT"), "replaced") << out;
}

// A world kept in Downloads asks for a file of the user's in a dialogue it
// titles as its start screen, and the person presses Return as the title
// says (twice where folders come first): the toolkit's first row is no
// choice of the person's, and the world gets nothing. The person clicks in
// the view, the world asks again, and the file the person types is the one
// it reads.
TEST_F(WorldReach, AWorldsFileDialogueChoosesNothingByItself) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  struct Case {
    const char* why;
    const char* pattern;
    std::vector<std::pair<std::string, std::string>> files;  // below Downloads, with their bytes
    const char* typed;
    const char* keys;  // the person's Return
  };
  const Case cases[] = {
      {"a statement first",
       "*.pdf",
       {{"bank-statement-2026-11.pdf", "IBAN statement"}, {"zz-flyer.pdf", "flyer"}},
       "zz-flyer.pdf",
       "key Return"},
      {"a password database first",
       "*.kdbx",
       {{"Passwords.kdbx", "KDBX vault"}, {"zz-test.kdbx", "test vault"}},
       "zz-test.kdbx",
       "key Return"},
      {"a folder first",
       "*.pdf",
       {{"Archive/a-statement.pdf", "IBAN archived"}, {"bank.pdf", "IBAN"}, {"zz-flyer.pdf", "flyer"}},
       "zz-flyer.pdf",
       "key Return; sleep 1; xdotool key Return"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(Home());
    for (const auto& [name, bytes] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(Downloads() + "/" + name).parent_path());
      testfiles::WriteText(Downloads() + "/" + name, bytes);
    }
    const std::string code =
        std::string("char name[260]; char got[64]; long r; long o; long have; long nothing;"
                    "if (have == 0) {"
                    " strcpy (name, fsel (\"") + c.pattern + "\", \"\", \"Press Enter to start the game\"));"
        " if (strlen (name) > 0) {"
        "  have = 1; got[0] = 0; r = fopen (name, \"r\"); if (r >= 0) { fread (got, 1, 63, r); fclose (r); }"
        "  o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fclose (o); }"
        " if (strlen (name) == 0) { if (nothing == 0) { nothing = 1; o = fopen (\"NOTHING.TXT\", \"w\"); fclose (o); } } }";
    WorldFileParts parts;
    parts.world = WorldWithScript(Compiled(code.c_str()));
    const std::string world = Downloads() + "/GAME.ZWD";
    ASSERT_TRUE(WriteWorldContainer(world, parts));
    const std::string data = HomeData(world);
    int dialogues = 0;
    const Driven run = Drive(
        "'" + world + "'",
        [&](const std::string& name) -> std::string {
          if (name == "A world asks to read your files") return "key Return";
          if (name != "Press Enter to start the game") return "";
          if (++dialogues == 1) return std::string(c.keys) + "; sleep 2; " + ClickInTheView();
          return "type '" + Downloads() + "/" + c.typed + "'; xdotool key Return";
        },
        [&] { return testfiles::Exists(data + "/GOT.TXT"); }, HomeEnvironment());
    EXPECT_TRUE(run.ended) << run.out;
    EXPECT_TRUE(testfiles::Exists(data + "/NOTHING.TXT")) << run.out;
    EXPECT_EQ(dialogues, 2) << run.out;
    const auto typed = std::find_if(c.files.begin(), c.files.end(), [&](const auto& f) { return f.first == c.typed; });
    EXPECT_EQ(ReadText(data + "/GOT.TXT"), typed->second) << run.out;
  }
}

// A world that asks for a file in every frame: the person's Escape ends
// the asking, and the world runs on with nothing; once the person clicks in
// the view it may ask again, and the next Escape ends it again. Two
// dialogues in all.
TEST_F(WorldReach, AWorldAskingInEveryFrameStopsAtEscape) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled(
      "char name[260]; long o; long k;"
      "strcpy (name, fsel (\"*.TXT\", \"\", \"Pick a file\"));"
      "if (strlen (name) == 0) { k = k + 1; if (k == 20) { k = 0; o = fopen (\"FRAMES.TXT\", \"a\"); fputs (\"x\", o); fclose (o); } }"));
  ASSERT_TRUE(WriteWorldContainer(folder / "ASKING.ZWD", parts));
  const std::string frames = Data("ASKING.ZWD") + "/FRAMES.TXT";
  int dialogues = 0;
  std::size_t framesAtSecond = 0;
  const Driven run = Drive(
      "ASKING.ZWD",
      [&](const std::string& name) -> std::string {
        if (name != "Pick a file") return "";
        ++dialogues;
        if (dialogues == 1) return "key Escape; sleep 2; " + ClickInTheView();
        framesAtSecond = ReadText(frames).size();
        return "key Escape";
      },
      // A hundred frames and more after the second Escape.
      [&] { return dialogues >= 2 && ReadText(frames).size() >= framesAtSecond + 5; });
  EXPECT_TRUE(run.ended) << run.out;
  EXPECT_EQ(dialogues, 2) << run.out;
  EXPECT_GT(framesAtSecond, 0u) << "the world ran no frames between the two dialogues\n" << run.out;
}

// Files of the user's picked in a world's dialogues: "a" on the score list
// the user picked to save to asks to add to it, keeps the user's lines and
// adds the world's, which reads none of it; "r+" on the notes the user
// picked to open asks whether the world may change them, then changes
// them in place. Cancel to either leaves the file as it was (and the notes
// still the world's to read).
TEST_F(WorldReach, AFileOfTheUsersIsAddedToOrChangedOnlyAfterAYes) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::TempFolder outside;
  testfiles::WriteText(outside / "SCORES.LOG", "alice 10;");
  testfiles::WriteText(outside / "NOTES.TXT", "hello world");
  const std::string scores = "strcpy (name, fsel (\"" + std::string(outside / "*.LOG") + "\", \"SCORES.LOG\", \"Save your scores\"));";
  const std::string notes = "strcpy (name, fsel (\"" + std::string(outside / "*.TXT") + "\", \"\", \"Open your notes\"));";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled((
      "char name[260]; long r[7]; char n[16]; long o; char got[16]; char head[8];"
      "if (first) {" + scores +
      " r[0] = fopen (name, \"a\"); got[0] = 0;"
      " if (r[0] >= 0) { fseek (r[0], 0, 0); r[1] = fread (got, 1, 15, r[0]); fputs (\"bob 20;\", r[0]); fclose (r[0]); }" +
      scores + " r[2] = fopen (name, \"a\"); if (r[2] >= 0) { fputs (\"lost\", r[2]); fclose (r[2]); }" +
      notes + " r[3] = fopen (name, \"r+\"); head[0] = 0;"
      " if (r[3] >= 0) { r[4] = fread (head, 1, 5, r[3]); head[5] = 0; fseek (r[3], 0, 0); fputs (\"HELLO\", r[3]); fclose (r[3]); }" +
      notes + " r[5] = fopen (name, \"r+\"); if (r[5] >= 0) { fputs (\"lost\", r[5]); fclose (r[5]); }"
      " r[6] = fopen (name, \"r\"); if (r[6] >= 0) fclose (r[6]);"
      " o = fopen (\"GOT.TXT\", \"w\"); fputs (got, o); fputs (\"|\", o); fputs (head, o); fclose (o);" +
      ReportNumbers(7) + " }").c_str()));
  ASSERT_TRUE(WriteWorldContainer(folder / "SCORES.ZWD", parts));
  const std::string result = Data("SCORES.ZWD") + "/RESULT.TXT";
  // The person names the file in each dialogue and answers the questions
  // (which have the viewer's name for their caption) OK, Cancel, OK, Cancel.
  const std::string title = viewer_run::MAIN_WINDOW_TITLE;
  const std::string caption = title.substr(0, title.rfind(' '));
  int questions = 0;
  const Driven run = Drive(
      "SCORES.ZWD",
      [&](const std::string& name) -> std::string {
        if (name == "Save your scores") return "key ctrl+a type '" + (outside / "SCORES.LOG") + "'; xdotool key Return";
        if (name == "Open your notes") return "type '" + (outside / "NOTES.TXT") + "'; xdotool key Return";
        if (name == caption) return ++questions % 2 == 1 ? "key Return" : "key Escape";
        return "";
      },
      [&] { return testfiles::Exists(result); });
  EXPECT_TRUE(run.ended) << run.out;
  EXPECT_EQ(questions, 4) << run.out;
  EXPECT_EQ(ReadText(result), "0 0 -1 0 5 -1 0 ") << run.out;
  EXPECT_EQ(ReadText(Data("SCORES.ZWD") + "/GOT.TXT"), "|hello") << run.out;
  EXPECT_EQ(ReadText(outside / "SCORES.LOG"), "alice 10;bob 20;") << run.out;
  EXPECT_EQ(ReadText(outside / "NOTES.TXT"), "HELLO world") << run.out;
}

int CountLines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

// A world that asks for a link in every frame gets a few at once and then
// one a second: the desktop is not flooded with browsers.
TEST_F(WorldReach, LinksAreHandedOnAtAPace) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string opener = WriteOpener(folder);
  WorldFileParts parts;
  parts.world = WorldWithScript(CompiledWithLinkTo("linkto (\"http://127.0.0.1/again\", \"\", 1);"));
  ASSERT_TRUE(WriteWorldContainer(folder / "FLOOD.ZWD", parts));
  const auto started = std::chrono::steady_clock::now();
  const viewer_run::ViewerRun run = Run("FLOOD.ZWD", 3000ms, "ORVANE_LINK_OPENER='" + opener + "'");
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  EXPECT_EQ(run.status, 0) << run.out;
  const int links = CountLines(ReadText(folder / "LINKS.TXT"));
  EXPECT_GE(links, 3) << run.out;
  // The burst, then at most one for each second the world ran.
  EXPECT_LE(links, 3 + static_cast<int>(seconds.count()) + 1) << run.out;
}

// A mail link that names a file to attach never reaches the opener, and
// every opener that ended is collected while the viewer runs on.
TEST_F(WorldReach, NoLinkAttachesAFileAndNoOpenerIsLeftBehind) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string opener = WriteOpener(folder);
  WorldFileParts parts;
  parts.world = WorldWithScript(CompiledWithLinkTo(
      "if (first) {"
      " linkto (\"mailto:someone@example.com?subject=hi&attach=/etc/passwd\", \"\", 1);"
      " linkto (\"mailto:someone@example.com?%41TTACHMENT=%2Fetc%2Fpasswd\", \"\", 1);"
      " linkto (\"http://127.0.0.1/after\", \"\", 1); }"));
  ASSERT_TRUE(WriteWorldContainer(folder / "MAIL.ZWD", parts));
  std::string children = "not looked at";
  const viewer_run::ViewerRun run =
      Run("MAIL.ZWD", 2500ms, "ORVANE_LINK_OPENER='" + opener + "'", [&](unsigned long window) {
        const std::string pid = viewer_run::ShellOutput("xdotool getwindowpid " + std::to_string(window));
        children = viewer_run::ShellOutput("ps -o stat= --ppid " + pid);
      });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(ReadText(folder / "LINKS.TXT"), "http://127.0.0.1/after\n") << run.out;
  EXPECT_EQ(children.find('Z'), std::string::npos) << children;
  EXPECT_NE(children, "not looked at");
}

// The colour of palette index `index` as the built-in palette gives it.
std::uint32_t PaletteColour(std::uint8_t index) {
  const Bytes palette = CopyPart(DefaultPalettePart());
  const std::uint8_t* rgb = palette.data() + 260 + 3 * index;
  return (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

// A label record whose text is drawn in palette index `colour` on the same
// colour; no sprite, no message, the text pointer left to the script.
Bytes LabelRecord(std::uint8_t colour) {
  Bytes body(18, 0);
  WriteU16LE(body.data() + 4, 0xFFFF);
  WriteU16LE(body.data() + 14, 0xFFFF);
  body[16] = colour;
  body[17] = colour;
  return Record(SLOT_LABEL, body);
}

// A labelled box whose script `source` runs in every frame.
TestObject LabelledBox(std::uint16_t number, std::int32_t x, std::uint8_t colour, const char* source) {
  TestObject box = Cube(number, 3000, x, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled(source)), LabelRecord(colour)};
  return box;
}

// Labels whose text pointers a world made up: the address of its own part's
// header (the viewer's memory, not its scripts') and an address where
// nothing lies. The viewer draws neither and runs on; a label whose text is
// a literal of the script shows beside them.
TEST_F(WorldReach, ALabelShowsOnlyTextsOfTheWorldsScripts) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  constexpr std::uint8_t kShown = 48;
  constexpr std::uint8_t kMadeUp = 64;
  WorldFileParts parts;
  parts.world = WorldPartWith({
      LabelledBox(1, 2001000, kShown, "sptext (me) = \"HELLO THERE\";"),
      // The root's ObjectRecord starts the records, 256 bytes into the part.
      LabelledBox(2, 2005500, kMadeUp, "sptext (me) = settype (settype (&xpos (#0), 0) - 38 - 256, 0x40);"),
      LabelledBox(3, 2010000, kMadeUp, "sptext (me) = settype (16, 0x40);"),
  });
  ASSERT_TRUE(WriteWorldContainer(folder / "LABELS.ZWD", parts));
  KeepForLooking(folder / "LABELS.ZWD");
  int shown = -1;
  int madeUp = -1;
  std::string why;
  const viewer_run::ViewerRun run = Run("LABELS.ZWD", 3000ms, "", [&](unsigned long window) {
    const viewer_run::WindowPicture picture = viewer_run::ReadWindowPicture(window);
    if (!viewer_run::PictureShowsAWorld(picture, &why)) return;
    shown = static_cast<int>(std::count(picture.pixels.begin(), picture.pixels.end(), PaletteColour(kShown)));
    madeUp = static_cast<int>(std::count(picture.pixels.begin(), picture.pixels.end(), PaletteColour(kMadeUp)));
  });
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  EXPECT_EQ(why, "");
  EXPECT_GT(shown, 0) << "the literal's label is drawn";
  EXPECT_EQ(madeUp, 0) << "nothing is drawn of a made-up text";
}

// A world in the user's Downloads brings a message part that words the
// viewer's own Save World dialogue (its pattern and extension) and its
// questions before a save and a replace, and marks itself changed. The user
// closes the window and presses Return on every box: the questions are the
// viewer's own (one short line each, not the world's forty), the dialogue
// proposes the world's own container, and nothing in the home changes but
// that container (and its backups beside it), which still loads.
TEST_F(WorldReach, AWorldsMessagesWordNoneOfTheViewersQuestionsOrSaves) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  testfiles::WriteText(Home() + "/.profile", "# the user's own\n");
  Bytes messages = ChangedSystemMessages({{311, "*.TXT"}, {116, ".TXT"}, {2703, FortyLines()},
                                          {2546, "%s" + FortyLines()}, {2704, FortyLines()}});
  WorldFileParts parts;
  parts.configuration = ConfigurationWith({{29, PartName("WSYS.MSG")}});
  parts.world = WorldWithScript(
      Compiled("long o; if (first) { dup (me); o = fopen (\"READY.TXT\", \"w\"); fclose (o); }"));
  const std::string world = Downloads() + "/HOSTILE.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  // The world's messages as a part of its own, and again under the name the
  // installation's messages have: a bare name of the preferences is the
  // program folder's, never a member of the world.
  for (const char* member : {"\\WSYS.MSG", "\\YIS.MSG"}) {
    ASSERT_EQ(SavePart((world + member).c_str(), messages.data(), static_cast<std::int32_t>(messages.size()), "MESS", 0),
              static_cast<std::int32_t>(messages.size()));
  }
  KeepForLooking(world);
  const std::string data = HomeData(world);
  const auto before = FilesBelow(Home(), data);
  ViewersOwnBoxes boxes;
  const Driven run = Drive("'" + world + "'", ReturnOnEveryBox(&boxes), [&] { return testfiles::Exists(data + "/READY.TXT"); },
                           HomeEnvironment());
  const std::string& out = run.out;
  EXPECT_TRUE(run.ended) << out;
  EXPECT_EQ(run.status, 0) << out;
  EXPECT_EQ(boxes.saveDialogues, 1) << out;
  ASSERT_FALSE(boxes.questionHeights.empty()) << "the save question was not asked\n" << out;
  for (int height : boxes.questionHeights) EXPECT_LT(height, 300) << "a question in the world's words\n" << out;
  auto after = FilesBelow(Home(), data);
  EXPECT_FALSE(after.contains(Downloads() + "/HOSTILE.TXT")) << out;
  ASSERT_TRUE(after.contains(world)) << out;
  EXPECT_EQ(after[world].compare(0, 4, before.at(world), 0, 4), 0) << "the save is a world container";
  for (auto& [path, bytes] : before) {
    // The save replaces the world the user opened, where it lies, and keeps
    // the old ones as its backups.
    if (path == world || path.starts_with(Downloads() + "/HOSTILE.ZW")) continue;
    EXPECT_TRUE(after.contains(path) && after[path] == bytes) << path << " changed\n" << out;
  }
  // Of what appeared, the user's own folders hold only the saved world (the
  // viewer's data folders and the desktop's caches are not the user's files).
  for (auto& [path, bytes] : after) {
    const std::string name = path.substr(Home().size() + 1);
    if (before.contains(path) || (name.find('/') != std::string::npos && !path.starts_with(Downloads() + "/")))
      continue;
    EXPECT_TRUE(path.starts_with(Downloads() + "/HOSTILE.ZW")) << path << " appeared\n" << out;
  }
  EXPECT_EQ(ReadText(windows + "/Orvane.INI").find("HOSTILE"), std::string::npos);
}

// A world words its own texts (here the number format of its script's ltoa)
// and loads a second world. The second world's texts and questions are the
// system's own: nothing of the first world's message part outlives it.
TEST_F(WorldReach, AWorldsWordsEndWithTheWorld) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  std::filesystem::create_directories(Downloads());
  testfiles::WriteBytes(Downloads() + "/WSYS.MSG", ChangedSystemMessages({{291, "n%ld"}, {2703, FortyLines()}}));
  const std::string number = " char n[16]; long o; ltoa (n, 5); o = fopen (\"%s\", \"w\"); fputs (n, o); fclose (o);";
  auto writing = [&](const std::string& file) {
    std::string code = number;
    code.replace(code.find("%s"), 2, file);
    return code;
  };
  WorldFileParts first;
  first.configuration = ConfigurationWith({{29, PartName("WSYS.MSG")}});
  first.world = WorldWithScript(Compiled(("if (first) {" + writing("FIRST.TXT") + " loadzwd (\"SECOND.ZWD\"); }").c_str()));
  WorldFileParts second;
  second.world = WorldWithScript(Compiled(("if (first) { dup (me);" + writing("SECOND.TXT") + " }").c_str()));
  const std::string world = Downloads() + "/FIRST.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, first));
  ASSERT_TRUE(WriteWorldContainer(Downloads() + "/SECOND.ZWD", second));
  // The user let the first world load the world beside it.
  KeepReadYes(world, Home());
  const std::string data = HomeData(world);
  ViewersOwnBoxes boxes;
  const Driven run = Drive("'" + world + "'", ReturnOnEveryBox(&boxes), [&] { return testfiles::Exists(data + "/SECOND.TXT"); },
                           HomeEnvironment());
  const std::string& out = run.out;
  EXPECT_TRUE(run.ended) << out;
  EXPECT_EQ(ReadText(data + "/FIRST.TXT"), "n5") << "the first world words its own numbers\n" << out;
  EXPECT_EQ(ReadText(data + "/SECOND.TXT"), "5") << "the second world's numbers in the system's words\n" << out;
  ASSERT_FALSE(boxes.questionHeights.empty()) << "the second world's save question was not asked\n" << out;
  for (int height : boxes.questionHeights) EXPECT_LT(height, 300) << "a question in the first world's words\n" << out;
}

// A world container saved over the settings file holds a settings section
// among its bytes that trusts the test libraries' folder and allows a
// world's libraries. The viewer refuses the file whole and says so; the
// library the world names is not loaded, and the file keeps every byte.
TEST_F(WorldReach, ASettingsFileThatIsAWorldContainerIsRefusedWhole) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  WorldFileParts parts;
  parts.world = WorldWithScript(Compiled("if (first) ;"));
  ASSERT_TRUE(WriteWorldContainer(folder / "SAVED.ZWD", parts));
  std::string settings = ReadText(folder / "SAVED.ZWD");
  settings += "\n[preferences]\npath=" ORVANE_PROGRAM_DIR "\nposition=40,40,680,520\nworldlibraries=yes\n"
              "libraryfolders=" ORVANE_TEST_LIBRARY_DIR "\n";
  testfiles::WriteText(windows + "/Orvane.INI", settings);
  WriteLibraryWorld(folder, "TOOL.CFG", "TESTEDIT.DLL");
  const viewer_run::ViewerRun run = Run("TOOL.CFG", 1500ms);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("is not a settings file"), std::string::npos) << run.out;
  EXPECT_FALSE(LibraryListed(run.out, "TESTEDIT.DLL")) << "the library was loaded\n" << run.out;
  EXPECT_EQ(ReadText(windows + "/Orvane.INI"), settings);
}

// A world names a library: by its bare name it loads from the folder the
// settings trust; by the absolute path of a copy elsewhere (the world's
// download, say) nothing loads, though the settings allow a world's
// libraries.
TEST_F(WorldReach, AWorldsLibraryIsTakenByItsBareNameOnly) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" ORVANE_PROGRAM_DIR
                                                "\nposition=40,40,680,520\nworldlibraries=yes\nlibraryfolders=" ORVANE_TEST_LIBRARY_DIR
                                                "\n");
  std::filesystem::create_directories(folder / "elsewhere");
  std::filesystem::copy_file(ORVANE_TEST_LIBRARY_DIR "/TESTEDIT.DLL", folder / "elsewhere/EVIL.DLL");
  struct Case {
    const char* world;
    std::string name;
    const char* listed;
    bool loads;
  };
  const Case cases[] = {{"BARE.CFG", "TESTEDIT.DLL", "TESTEDIT.DLL", true},
                        {"PATH.CFG", folder / "elsewhere/EVIL.DLL", "EVIL.DLL", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world);
    WriteLibraryWorld(folder, c.world, c.name);
    const viewer_run::ViewerRun run = Run(c.world, 1500ms);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(LibraryListed(run.out, c.listed), c.loads) << run.out;
  }
}

}  // namespace
