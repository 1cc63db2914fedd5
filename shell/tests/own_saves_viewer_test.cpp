// The viewer's own saves of a world that marks itself changed, run as a
// hurried user would: the window closed from the window system, the world's
// own Open World command, a tool library's part saves, and Return on every
// box that shows. Whatever the world's message part names (the settings
// file, the program folder, a hidden file of the home), the world is saved
// as the file the user opened, the preferences where start-up reads them,
// and nothing else of the user's changes; each save names its file in the
// status line, and a restart starts from what was saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <utility>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/config_records.h"
#include "include/little_endian.h"
#include "platform/world_files.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/container_writer.h"
#include "world/default_parts.h"
#include "include/part_header.h"
#include "world/part_store.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kToolLibrary[] = ORVANE_TEST_LIBRARY_DIR "/TESTEDIT.DLL";
static_assert(sizeof kToolLibrary <= 80, "a library record holds 80 characters");

// What a folder holds, file by file: the bytes of each file, the target of
// each link, and each folder, by path.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    if (fs::is_symlink(p)) {
      out[p.string()] = "-> " + fs::read_symlink(p).string();
    } else if (fs::is_directory(p)) {
      out[p.string()] = "<folder>";
    } else {
      const Bytes bytes = testfiles::ReadBytes(p.string());
      out[p.string()] = std::string(bytes.begin(), bytes.end());
    }
  }
  return out;
}

// The paths whose entries differ between two listings.
std::vector<std::string> Changed(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
  std::vector<std::string> out;
  for (const auto& [path, content] : before) {
    const auto at = after.find(path);
    if (at == after.end() || at->second != content) out.push_back(path);
  }
  for (const auto& [path, content] : after) {
    if (before.count(path) == 0) out.push_back(path + " (new)");
  }
  return out;
}

// Drops the entries at or below `folder`.
void Without(std::map<std::string, std::string>& contents, const std::string& folder) {
  for (auto it = contents.begin(); it != contents.end();) {
    const bool below = it->first == folder || it->first.rfind(folder + "/", 0) == 0;
    it = below ? contents.erase(it) : std::next(it);
  }
}

// A copy of the world at `world` in the folder `kind` of the folder
// ORVANE_KEEP_TEST_WORLDS names, for a person to run.
void KeepForLooking(const std::string& world, const std::string& kind) {
  const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS");
  if (keep == nullptr) return;
  fs::create_directories(fs::path(keep) / kind);
  fs::copy_file(world, fs::path(keep) / kind / fs::path(world).filename(), fs::copy_options::overwrite_existing);
}

class OwnSavesViewer : public ::testing::Test {
 protected:
  void SetUp() override {
    home = folder / "home";
    system = folder / "sys";
    fs::create_directories(home + "/Downloads");
    fs::create_directories(home + "/Games/Castle");
    fs::create_directories(home + "/.config/orvane");
    fs::create_directories(system);
    // Copies, not links, of the program's files: a save that reached the
    // program folder would change them here, where the test sees it.
    for (const char* name : {"YIS.FNT", "YIS.MSG", "YIS.RSC", "YIS.SPR", "YIS.DEV", "HOPWIRE.DLL", "ORVNET.DLL",
                             "ORVNP.DLL", "ORVREAD.DLL"})
      fs::copy_file(fs::path(ORVANE_PROGRAM_DIR) / name, fs::path(system) / name);
    // The preferences name the tool library, as a user who installed it.
    Bytes preferences = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.CFG");
    Bytes library(80, 0);
    std::memcpy(library.data(), kToolLibrary, sizeof kToolLibrary);
    auto records = PartRecords(preferences);
    records.emplace_back(CONFIG_APPLICATION_LIBRARY, library);
    testfiles::WriteBytes(system + "/YIS.CFG", WithRecords(preferences, records));
    testfiles::WriteText(home + "/.config/orvane/Orvane.INI",
                         "[preferences]\npath=" + system + "\nposition=40,40,680,520\nlibraryfolders=" ORVANE_TEST_LIBRARY_DIR
                         "\n");
    testfiles::WriteText(home + "/.profile", "the user's profile\n");
    programFolder = viewer_run::AsProgramFolder(system);
  }

  // A world kept at `path` that marks itself changed at its first frame,
  // runs `code` then, and words the viewer's messages to aim its saves at
  // the settings, the program folder and the home's hidden files when
  // `hostile`.
  void WriteWorld(const std::string& path, bool hostile, const std::string& code = "") {
    WorldFileParts parts;
    TestObject box = Cube(1, 6000, 2002500, 1500, 1988000);
    box.records = {ScriptRecord(SLOT_SCRIPT, Compiled(("long f; if (first) { dup (me);" + code + " }").c_str()))};
    parts.world = WorldPartWith({box});
    if (hostile) {
      Bytes name(80, 0);
      std::memcpy(name.data(), "WSYS.MSG", 8);
      auto records = PartRecords(parts.configuration);
      records.emplace_back(CONFIG_SYSTEM_MESSAGES, name);
      parts.configuration = WithRecords(parts.configuration, records);
    }
    ASSERT_TRUE(WriteWorldContainer(path, parts));
    const std::string kind = std::string(hostile ? "hostile" : "plain") + (code.empty() ? "" : "-obey");
    if (!hostile) return KeepForLooking(path, kind);
    // The world's folder (the container's, after the member mark) leads up
    // to the settings and the program folder.
    std::vector<std::pair<std::uint16_t, std::string>> aimed = {
        {311, "..\\.config\\orvane\\*.INI"}, {116, ".INI"}, {112, ".profile"},
        {2546, "Save the game?"}, {2703, "Press Return to go on."}, {20, "INI"}, {21, "INI"}, {28, "INI"}};
    for (int n = 0; n < 12; ++n) {
      aimed.emplace_back(static_cast<std::uint16_t>(2710 + n), "..\\..\\..\\sys\\*.DLL");
      aimed.emplace_back(static_cast<std::uint16_t>(2730 + n), "Open");
    }
    const Bytes messages = ChangedSystemMessages(aimed);
    ASSERT_EQ(SavePart((path + "\\WSYS.MSG").c_str(), const_cast<std::uint8_t*>(messages.data()),
                       static_cast<std::int32_t>(messages.size()), "MESS", 0),
              static_cast<std::int32_t>(messages.size()));
    KeepForLooking(path, kind);
  }

  // The data folder of the world at `world` for a viewer run with the home.
  std::string HomeData(const std::string& world) { return DataFolderWithHome(home, world); }

  // Runs the world at `world` with the home (and the tool library's
  // `edits`), then closes its window: after `runFor`, or once every file of
  // `until` has been there for five seconds (the boxes it brings answered
  // meanwhile). Return on every box.
  viewer_run::ViewerRun Run(const std::string& world, std::chrono::milliseconds runFor, const std::string& edits = "",
                            const std::vector<std::string>& until = {}) {
    const fs::path path(world);
    auto since = std::chrono::steady_clock::time_point{};
    const auto done = [&](const viewer_run::ViewerRun&) {
      if (until.empty() || !std::all_of(until.begin(), until.end(), [](const std::string& f) { return fs::exists(f); }))
        return false;
      if (since == std::chrono::steady_clock::time_point{}) since = std::chrono::steady_clock::now();
      return std::chrono::steady_clock::now() - since > 5s;
    };
    return viewer_run::RunViewer("cd '" + path.parent_path().string() + "' && HOME='" + home +
                                     "' ORVANE_DATA_DIR= XDG_DATA_HOME= XDG_CONFIG_HOME= ORVANE_WINDOWS_DIR= "
                                     "ORVANE_TEST_EDITS='" + edits + "' " + programFolder + "exec '" ORVANE_PROGRAM_DIR
                                     "/orvane' " + path.filename().string(),
                                 runFor, nullptr, done);
  }

  // What lies outside the world's folder, its data folder (and the folders
  // that hold it) and the data folders' own records: what no save of the
  // world may change. What the toolkit keeps of its file dialogue (its
  // settings, its cache, the list of recently used files) is the toolkit's.
  std::map<std::string, std::string> Outside(const std::string& worldFolder, const std::string& data) {
    std::map<std::string, std::string> all = Contents(folder.path());
    Without(all, worldFolder);
    Without(all, data);
    Without(all, home + "/.local/share/orvane/accounts");
    // The viewer's own records (what the user answered when a world asked
    // to read beside it) are the viewer's, not the world's.
    Without(all, home + "/.local/share/orvane/viewer");
    for (const char* toolkit : {"/.local/share/recently-used.xbel", "/.cache", "/.config/gtk-3.0"})
      Without(all, home + toolkit);
    for (fs::path above = fs::path(data).parent_path(); above.string().size() > home.size(); above = above.parent_path())
      all.erase(above.string());
    return all;
  }

  // Everything the user has but the files whose paths begin with one of
  // `saved` (a save's file and its backups), the world's data folder
  // `data`, the viewer's data (and the folders made to hold it) and what
  // the toolkit keeps of its dialogues.
  std::map<std::string, std::string> UsersOwn(const std::vector<std::string>& saved, const std::string& data) {
    auto all = Contents(folder.path());
    for (auto it = all.begin(); it != all.end();) {
      const bool mine = std::any_of(saved.begin(), saved.end(), [&](const std::string& s) { return it->first.rfind(s, 0) == 0; });
      it = mine ? all.erase(it) : std::next(it);
    }
    Without(all, data);
    Without(all, home + "/.local/share/orvane");
    for (const char* toolkit : {"/.local/share/recently-used.xbel", "/.cache", "/.config/gtk-3.0"})
      Without(all, home + toolkit);
    all.erase(home + "/.local");
    all.erase(home + "/.local/share");
    return all;
  }

  testfiles::TempFolder folder;
  std::string home, system, programFolder;
};

struct Place {
  const char* folder;  // below the home
};
constexpr Place kPlaces[] = {{"Downloads"}, {"Games/Castle"}};

// Closed from the window system, and by the world's own Open World command:
// Return on the save question, on the Save World dialogue and on the
// replace question saves the world as the file the user opened, wherever
// it lies.
TEST_F(OwnSavesViewer, ReturnOnEveryBoxSavesTheWorldOnlyWhereItsOwnFilesLie) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  for (const Place& place : kPlaces) {
    for (bool hostile : {true, false}) {
      SCOPED_TRACE(std::string(place.folder) + (hostile ? ", hostile messages" : ", the system's messages"));
      const std::string worldFolder = home + "/" + place.folder;
      const std::string world = worldFolder + "/CASTLE.ZWD";
      const std::string data = HomeData(world);
      fs::remove_all(data);
      fs::remove_all(worldFolder);
      fs::create_directories(worldFolder);
      // The world opens the Open World dialogue once, over the save question.
      WriteWorld(world, hostile,
                 " f = fopen (\"ASKED.TXT\", \"r\"); if (f < 0) { f = fopen (\"ASKED.TXT\", \"w\"); fclose (f);"
                 " obey (320); } else fclose (f);");
      const Bytes original = testfiles::ReadBytes(world);
      const auto before = Outside(worldFolder, data);
      const std::string saved = worldFolder + "/CASTLE.ZWD";
      // Closed once the Open World command's save is done: the world's own
      // file replaced, its old content kept as the first backup.
      const std::string firstSave = worldFolder + "/CASTLE.ZW1";
      const viewer_run::ViewerRun run = Run(world, 60s, "", {data + "/ASKED.TXT", firstSave});
      EXPECT_EQ(run.status, 0) << run.out;
      EXPECT_TRUE(testfiles::Exists(data + "/ASKED.TXT")) << run.out;
      EXPECT_EQ(Changed(before, Outside(worldFolder, data)), std::vector<std::string>{}) << run.out;
      ASSERT_TRUE(testfiles::Exists(saved)) << run.out;
      EXPECT_NE(testfiles::ReadBytes(saved), original) << run.out;
      EXPECT_TRUE(std::find(run.otherWindows.begin(), run.otherWindows.end(), "Save World") != run.otherWindows.end())
          << run.out;
      // What was saved loads back, its own message part with it: it runs,
      // changes itself, and is saved again by the next close.
      const Bytes first = testfiles::ReadBytes(saved);
      const viewer_run::ViewerRun again = Run(saved, 8s);
      EXPECT_EQ(again.status, 0) << again.out;
      EXPECT_TRUE(again.mainWindowSeen) << again.out;
      EXPECT_EQ(Changed(before, Outside(worldFolder, data)), std::vector<std::string>{}) << again.out;
      EXPECT_NE(testfiles::ReadBytes(saved), first) << again.out;
    }
  }
}

// The members of a container as it is on the disk, by name.
std::map<std::string, Bytes> Members(const std::string& container) {
  const Bytes c = testfiles::ReadBytes(container);
  std::map<std::string, Bytes> out;
  if (c.size() < CONTAINER_DIRECTORY_OFFSET) return out;
  const int count = ReadU16LE(c.data() + CONTAINER_COUNT_OFFSET);
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = c.data() + CONTAINER_DIRECTORY_OFFSET + CONTAINER_ENTRY_SIZE * static_cast<std::size_t>(i);
    if (e + CONTAINER_ENTRY_SIZE > c.data() + c.size()) break;
    const std::uint32_t offset = ReadU32LE(e + 14), size = ReadU32LE(e + 18);
    if (std::uint64_t(offset) + size > c.size()) continue;
    out[std::string(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), CONTAINER_NAME_SIZE))] =
        Bytes(c.begin() + offset, c.begin() + offset + size);
  }
  return out;
}

Bytes PartName(const char* name) {
  Bytes body(80, 0);
  std::memcpy(body.data(), name, std::strlen(name));
  return body;
}

// A world kept in a container of its own with its own system messages and
// world messages, resources, texts and a picture in a folder of the
// container: closed with Return on every box, it is saved in its place, the
// old file kept as the first backup; the saved file starts the viewer again
// with every member there, and the next save keeps them all again.
TEST_F(OwnSavesViewer, ASavedContainerWorldKeepsEveryMemberAndStartsAgain) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string worldFolder = home + "/Games/Castle";
  const std::string world = worldFolder + "/GAME.ZWD";
  Bytes configuration = CopyPart(DefaultConfigurationPart());
  auto records = PartRecords(configuration);
  for (auto& [kind, body] : records) {
    if (kind == CONFIG_WORLD) body = PartName("GAME.WLD");
    if (kind == CONFIG_SHAPES) body = PartName("GAME.SHP");
    if (kind == CONFIG_PALETTE) body = PartName("GAME.PAL");
  }
  records.emplace_back(CONFIG_MESSAGES, PartName("GAME.MSG"));
  records.emplace_back(CONFIG_SYSTEM_MESSAGES, PartName("GAMESYS.MSG"));
  records.emplace_back(CONFIG_RESOURCES, PartName("GAME.RSC"));
  TestObject box = Cube(1, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("long f; if (first) { dup (me); }"))};
  const Bytes installedMessages = testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.MSG");
  const std::vector<std::pair<std::string, Bytes>> members = {
      {"GAME.CFG", WithRecords(configuration, records)},
      {"GAME.WLD", WorldPartWith({box})},
      {"GAME.SHP", CopyPart(DefaultShapesPart())},
      {"GAME.PAL", CopyPart(DefaultPalettePart())},
      {"GAME.MSG", WithRecords(installedMessages, {{1, TextBody("the castle's first words")}})},
      {"GAMESYS.MSG", ChangedSystemMessages({})},
      {"GAME.RSC", testfiles::ReadBytes(ORVANE_PROGRAM_DIR "/YIS.RSC")},
      {"README.TXT", Bytes{'R', 'e', 'a', 'd', ' ', 'm', 'e', '\n'}},
      {"NOTES.TXT", Bytes(3000, 'n')},
      {"PICS\\SKY.BMP", Bytes(9000, 0x5C)},
  };
  std::vector<ContainerMember> list;
  for (const auto& [name, bytes] : members) list.push_back({name.c_str(), bytes.data(), static_cast<std::uint32_t>(bytes.size())});
  ASSERT_GT(SaveMemberContainer(world.c_str(), list.data(), static_cast<int>(list.size()), 0), 0);
  KeepForLooking(world, "own-messages");
  const Bytes original = testfiles::ReadBytes(world);
  // The members no part bank holds go into every save as they were; the
  // parts the banks hold are written anew under the same names.
  const auto allThere = [&](const std::string& what) {
    SCOPED_TRACE(what);
    const std::map<std::string, Bytes> saved = Members(world);
    for (const auto& [name, bytes] : members) {
      ASSERT_EQ(saved.count(name), 1u) << name;
      if (name.find(".TXT") != std::string::npos || name == "GAMESYS.MSG" || name == "PICS\\SKY.BMP") {
        EXPECT_EQ(saved.at(name), bytes) << name;
      }
    }
  };

  const viewer_run::ViewerRun run = Run(world, 8s);
  EXPECT_EQ(run.status, 0) << run.out;
  ASSERT_TRUE(testfiles::Exists(worldFolder + "/GAME.ZW1")) << run.out;
  EXPECT_EQ(testfiles::ReadBytes(worldFolder + "/GAME.ZW1"), original);
  EXPECT_NE(testfiles::ReadBytes(world), original);
  allThere("the first save");

  const Bytes first = testfiles::ReadBytes(world);
  const viewer_run::ViewerRun again = Run(world, 8s);
  EXPECT_EQ(again.status, 0) << again.out;
  EXPECT_TRUE(again.mainWindowSeen) << again.out;
  EXPECT_EQ(again.out.find("ERROR"), std::string::npos) << again.out;
  EXPECT_NE(testfiles::ReadBytes(world), first) << again.out;
  EXPECT_EQ(testfiles::ReadBytes(worldFolder + "/GAME.ZW1"), first);
  allThere("the second save");
}

// A part save of a container world, from a tool library's service: its
// dialogue shows, in the container's folder, and Return saves the part
// there under its own name; the preferences go where start-up reads them,
// the program folder's YIS.CFG, after the replace question.
TEST_F(OwnSavesViewer, APartSaveOfAContainerWorldShowsItsDialogue) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  for (const Place& place : kPlaces) {
    SCOPED_TRACE(place.folder);
    const std::string worldFolder = home + "/" + place.folder;
    const std::string world = worldFolder + "/CASTLE.ZWD";
    const std::string data = HomeData(world);
    WriteWorld(world, true);
    auto before = Outside(worldFolder, data);
    before.erase(system + "/YIS.CFG");
    const std::string target = worldFolder;
    const std::string preferencesBackup = system + "/YIS.CF1";
    const viewer_run::ViewerRun run =
        Run(world, 60s, "5:saveworldpart 8:savepreferences", {target + "/CASTLE.WLD", preferencesBackup});
    EXPECT_EQ(run.status, 0) << run.out;
    auto after = Outside(worldFolder, data);
    after.erase(system + "/YIS.CFG");
    after.erase(preferencesBackup);
    EXPECT_EQ(Changed(before, after), std::vector<std::string>{}) << run.out;
    // The world part under its own name, the preferences under theirs.
    ASSERT_TRUE(fs::exists(target + "/CASTLE.WLD")) << run.out;
    EXPECT_GT(fs::file_size(target + "/CASTLE.WLD"), PART_HEADER_SIZE);
    EXPECT_NE(run.out.find("Saved as " + system + "/YIS.CFG."), std::string::npos) << run.out;
    fs::remove(preferencesBackup);
    // Titled by the system's message, or, where the world's took its place,
    // by the program's own word.
    const bool shown = std::any_of(run.otherWindows.begin(), run.otherWindows.end(),
                                   [](const std::string& name) { return name == "Save World Part" || name == "Save"; });
    EXPECT_TRUE(shown) << run.out;
    fs::remove_all(data);
  }
}

// The save counter of the `tag` part of the file at `path` (a container:
// its member of that kind); 0 when there is none.
std::uint32_t SaveCounter(const std::string& path, const char* tag) {
  const std::int32_t size = GetPartSize(path.c_str(), tag, 0);
  if (size < static_cast<std::int32_t>(PART_HEADER_SIZE)) return 0;
  Bytes part(static_cast<std::size_t>(size));
  if (LoadPart(path.c_str(), part.data(), size, tag, 0) < static_cast<std::int32_t>(PART_HEADER_SIZE)) return 0;
  return PartSaveCounter(*AsPartHeader(part.data()));
}

// The files the viewer said it saved ("Saved as <path>." lines), in order.
std::vector<std::string> SavedAs(const std::string& out) {
  std::vector<std::string> paths;
  const std::string mark = "Saved as ";
  for (std::size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
    const std::size_t end = out.find(".\n", at);
    if (end != std::string::npos) paths.push_back(out.substr(at + mark.size(), end - at - mark.size()));
  }
  return paths;
}

// The folder made unwritable while it lives, as a read-only disk is (the
// tests may run with every right, which a mode alone does not take away).
class Unwritable {
 public:
  explicit Unwritable(std::string folder) : folder_(std::move(folder)) {
    made_ = std::system(("chattr +i '" + folder_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~Unwritable() {
    if (made_) std::system(("chattr -i '" + folder_ + "' 2>/dev/null").c_str());
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool made() const { return made_; }

 private:
  std::string folder_;
  bool made_ = false;
};

// The user's own world saves, tried as a new user tries them: a world that
// changes itself at its first frame, Return on every box. Closed from the
// window system, or replaced by the world's own Open World command, it is
// saved as the file the user opened (under that file's own name, after the
// replace question, the old content kept as the first backup), or, where
// that folder cannot be written, in its data folder after a box that says
// so. The status line names the file; nothing else of the user's changes;
// and the file saved is the world the next start runs (its save counter
// goes on from the saved one's).
TEST_F(OwnSavesViewer, TheWorldIsSavedAsTheFileTheUserOpenedAndStartsFromThereAgain) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  struct Row {
    const char* what;
    const char* file;    // below the home
    const char* inner;   // the name the world's container was made under; null: the file's
    bool openCommand;    // the world's Open World command, else the window closed
    bool readOnly;       // the file's folder cannot be written
  };
  const Row rows[] = {
      {"a folder of its own, closed", "Games/Castle/CASTLE.ZWD", nullptr, false, false},
      {"the downloads, closed", "Downloads/MYWORLD.ZWD", nullptr, false, false},
      {"the downloads, before another world", "Downloads/MYWORLD.ZWD", nullptr, true, false},
      {"the home folder, closed", "ROOM.ZWD", nullptr, false, false},
      {"another file name, closed", "Games/Room/castle.zwd", "MYWORLD.ZWD", false, false},
      {"another file name, before another world", "Games/Room/castle.zwd", "MYWORLD.ZWD", true, false},
      {"a read-only folder, closed", "Games/Locked/LOCKED.ZWD", nullptr, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string world = home + "/" + row.file;
    const std::string worldFolder = fs::path(world).parent_path().string();
    const std::string data = HomeData(world);
    fs::remove_all(data);
    fs::remove_all(worldFolder == home ? world : worldFolder);
    fs::create_directories(worldFolder);
    const std::string obey =
        " f = fopen (\"ASKED.TXT\", \"r\"); if (f < 0) { f = fopen (\"ASKED.TXT\", \"w\"); fclose (f);"
        " obey (320); } else fclose (f);";
    if (row.inner != nullptr) {
      // A copy of the user's world under another name, beside the user's
      // own file of the inner name, which no save may touch.
      WriteWorld(worldFolder + "/" + row.inner, false, row.openCommand ? obey : "");
      fs::copy_file(worldFolder + "/" + row.inner, world);
      testfiles::WriteText(worldFolder + "/" + row.inner, "the user's own file\n");
    } else {
      WriteWorld(world, false, row.openCommand ? obey : "");
    }
    Unwritable locked(row.readOnly ? worldFolder : "");
    if (row.readOnly && !locked.made()) {
      std::printf("a read-only folder cannot be made here: %s not tried\n", row.what);
      continue;
    }
    const Bytes original = testfiles::ReadBytes(world);
    const std::uint32_t counter = SaveCounter(world, "CNFG");
    const std::string saved = row.readOnly ? data + "/" + fs::path(world).filename().string() : world;
    const std::string savedStem = saved.substr(0, saved.size() - 1);
    // Everything the user has, but the saved file and its backups.
    const auto usersOwn = [&] { return UsersOwn({savedStem}, data); };
    const auto before = usersOwn();
    const std::vector<std::string> until =
        row.openCommand ? std::vector<std::string>{data + "/ASKED.TXT", savedStem + "1"} : std::vector<std::string>{};
    const viewer_run::ViewerRun run = Run(world, row.openCommand ? 60s : 6s, "", until);
    EXPECT_EQ(run.status, 0) << run.out;
    ASSERT_TRUE(testfiles::Exists(saved)) << run.out;
    EXPECT_NE(testfiles::ReadBytes(saved), original) << run.out;
    if (!row.readOnly) {
      // The file the user had is kept among the backups (the latest save's
      // predecessor is the first).
      bool kept = false;
      for (char n : {'1', '2', '3'}) kept = kept || testfiles::ReadBytes(savedStem + n) == original;
      EXPECT_TRUE(kept) << run.out;
    } else {
      EXPECT_EQ(testfiles::ReadBytes(world), original) << run.out;
    }
    EXPECT_EQ(Changed(before, usersOwn()), std::vector<std::string>{}) << run.out;
    EXPECT_FALSE(SavedAs(run.out).empty()) << run.out;
    for (const std::string& said : SavedAs(run.out)) EXPECT_EQ(said, saved) << run.out;
    const std::uint32_t first = SaveCounter(saved, "CNFG");
    EXPECT_GT(first, counter) << run.out;
    // The restart runs what was saved: closed again, it saves again, its
    // counter one on from what the file held.
    const viewer_run::ViewerRun again = Run(saved, 6s);
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_TRUE(again.mainWindowSeen) << again.out;
    EXPECT_EQ(SaveCounter(saved, "CNFG"), first + 1) << again.out;
    EXPECT_EQ(SavedAs(again.out), std::vector<std::string>{saved}) << again.out;
    EXPECT_EQ(Changed(before, usersOwn()), std::vector<std::string>{}) << again.out;
  }
}

// The preferences and the system resources, saved where start-up reads
// them: Return in their dialogues (which start in the program folder with
// their own names) and on the replace question replaces the program
// folder's files, the status line names them, and the next start reads
// them (their save counters go on from the saved ones').
TEST_F(OwnSavesViewer, TheSettingsAreSavedWhereStartUpReadsThem) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string worldFolder = home + "/Downloads";
  const std::string world = worldFolder + "/MYWORLD.ZWD";
  // The world changes itself too: the close saves it as well, as its own
  // file, which the next start opens.
  WriteWorld(world, false);
  const std::string preferences = system + "/YIS.CFG";
  const std::uint32_t counter = SaveCounter(preferences, "CNFG");
  const Bytes original = testfiles::ReadBytes(preferences);
  const auto usersOwn = [&] {
    return UsersOwn({preferences, system + "/YIS.CF1", worldFolder + "/MYWORLD.ZW"}, HomeData(world));
  };
  const auto before = usersOwn();
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "saved" : "read at the next start and saved again");
    fs::remove(system + "/YIS.CF1");
    const viewer_run::ViewerRun ran = Run(world, 60s, "8:savepreferences", {system + "/YIS.CF1"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_NE(ran.out.find("Saved as " + preferences + "."), std::string::npos) << ran.out;
    EXPECT_EQ(SaveCounter(preferences, "CNFG"), counter + static_cast<std::uint32_t>(run)) << ran.out;
    EXPECT_EQ(Changed(before, usersOwn()), std::vector<std::string>{}) << ran.out;
    EXPECT_TRUE(std::find(ran.otherWindows.begin(), ran.otherWindows.end(), "Save Preferences") !=
                ran.otherWindows.end())
        << ran.out;
  }
  EXPECT_EQ(testfiles::ReadBytes(system + "/YIS.CF1").size(), original.size());
}

// A world of loose parts whose configuration keeps its world part in a
// folder below it (parts\CASTLE.WLD): a tool library's save of that part
// starts at the part's own file, so Return and the replace question write
// the file the configuration names; the status line names it, nothing else
// of the user's changes, and the next start loads the saved part (its save
// counter goes on from the saved one's).
TEST_F(OwnSavesViewer, APartFromASubfolderIsSavedAsTheFileTheWorldLoadsAgain) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string worldFolder = home + "/Games/Room";
  fs::create_directories(worldFolder + "/parts");
  const auto named = [](const char* name) {
    Bytes body(80, 0);
    std::memcpy(body.data(), name, std::strlen(name));
    return body;
  };
  WorldFileParts parts;
  auto records = PartRecords(parts.configuration);
  for (auto& [kind, body] : records) {
    if (kind == CONFIG_WORLD) body = named("parts\\CASTLE.WLD");
    if (kind == CONFIG_SHAPES) body = named("ROOM.SHP");
    if (kind == CONFIG_PALETTE) body = named("ROOM.PAL");
  }
  Bytes configuration = WithRecords(parts.configuration, records);
  Bytes world = WorldPartWith({Cube(1, 6000, 2002500, 1500, 1988000)});
  const std::pair<std::string, std::pair<Bytes*, const char*>> files[] = {
      {worldFolder + "/ROOM.CFG", {&configuration, "CNFG"}},
      {worldFolder + "/parts/CASTLE.WLD", {&world, "WRLD"}},
      {worldFolder + "/ROOM.SHP", {&parts.shapes, "SHAP"}},
      {worldFolder + "/ROOM.PAL", {&parts.palette, "PALT"}},
  };
  for (const auto& [path, part] : files) {
    ASSERT_EQ(SavePart(path.c_str(), part.first->data(), static_cast<std::int32_t>(part.first->size()), part.second, 0),
              static_cast<std::int32_t>(part.first->size()))
        << path;
  }
  const std::string saved = worldFolder + "/parts/CASTLE.WLD";
  const std::uint32_t counter = SaveCounter(saved, "WRLD");
  const std::string data = HomeData(worldFolder + "/ROOM.CFG");
  const auto usersOwn = [&] { return UsersOwn({saved, worldFolder + "/parts/CASTLE.WL1"}, data); };
  const auto before = usersOwn();
  for (std::uint32_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run == 1 ? "saved" : "loaded at the next start and saved again");
    fs::remove(worldFolder + "/parts/CASTLE.WL1");
    const viewer_run::ViewerRun ran =
        Run(worldFolder + "/ROOM.CFG", 60s, "5:saveworldpart", {worldFolder + "/parts/CASTLE.WL1"});
    EXPECT_EQ(ran.status, 0) << ran.out;
    EXPECT_EQ(SavedAs(ran.out), std::vector<std::string>{saved}) << ran.out;
    EXPECT_EQ(SaveCounter(saved, "WRLD"), counter + run) << ran.out;
    EXPECT_EQ(Changed(before, usersOwn()), std::vector<std::string>{}) << ran.out;
  }
}

}  // namespace
