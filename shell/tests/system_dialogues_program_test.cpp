// The system's dialogues that show and edit the program's own memory, worked
// by a person in the viewer program itself: the pick list a library runs
// (service slot 54) shows the library's names and hands back what was
// chosen; the text editor a library runs (service slots 498 to 502) shows
// the library's text and captions, takes typing, finds, replaces, asks
// whether to go on at the start, switches its layout, and leaves the edited
// text in the library's buffer; the frame-timing display shows its figures.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "shell/tests/dialogue_viewer.h"

namespace {

using namespace dialogue_viewer;

class SystemDialogueTest : public DialogueKeysTest {
 protected:
  // The installation's system dialogues with its dialogue `name` in the form
  // `source` gives (a world's resources cannot stand in for a dialogue of
  // the viewer): written as the program folder's YIS.RSC and read into the
  // test's system resource bank.
  void InstallSystemDialogue(const char* name, const std::string& source) {
    std::string system = ReadText(ORVANE_SOURCE_DIR "/sysdata/dialogues.txt");
    const std::size_t from = system.find(std::string("dialogue ") + name + " ");
    ASSERT_NE(from, std::string::npos) << name;
    const std::size_t to = system.find("\ndialogue ", from);
    system.replace(from, to == std::string::npos ? std::string::npos : to + 1 - from, source + "\n");
    const std::string path = folder / "system_dialogues.txt";
    testfiles::WriteText(path, system);
    std::string error;
    std::vector<std::uint8_t> part;
    ASSERT_TRUE(BuildDialogueSource(path, &part, &error)) << error;
    std::filesystem::remove(program + "/YIS.RSC");
    testfiles::WriteBytes(program + "/YIS.RSC", Bytes(part.begin(), part.end()));
    ASSERT_TRUE(FillPartBank(SystemResourceBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
  }
  static std::string ReadText(const std::string& path) {
    const Bytes bytes = testfiles::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  // The pixels of a box of the window (absolute co-ordinates).
  static std::vector<std::uint32_t> PixelsOf(const ScreenPixels& s, const ItemBox& b) {
    std::vector<std::uint32_t> out;
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) out.push_back(s.At(x, y));
    }
    return out;
  }
  static int TextPixels(const ScreenPixels& s, const ItemBox& b) {
    return s.Count(b.x, b.y, b.x + b.width - 1, b.y + b.height - 1, PaletteColour(kTextIndex));
  }
  // An item's box on the screen, for an item placed in the dialogue itself.
  static ItemBox OnScreen(std::uint8_t* dialogue, std::uint16_t id, int left, int top) {
    const ItemBox b = BoxOf(FindItemById(dialogue, id));
    return ItemBox{left + b.x, top + b.y, b.width, b.height};
  }
  // Waits for a message box of the program that was not answered before (a
  // window of its own, titled with the program's name) and answers it with
  // `key`.
  bool AnswerMessageBox(const std::string& key) {
    const std::string find = "xdotool search --onlyvisible --pid " + std::to_string(pid_) +
                             " --name '^Quillon Lumenor$' 2>/dev/null";
    for (int i = 0; i < 300; ++i) {
      std::istringstream ids(viewer_run::ShellOutput(find));
      for (std::string id; std::getline(ids, id);) {
        if (id.empty() || std::find(answered_.begin(), answered_.end(), id) != answered_.end()) continue;
        answered_.push_back(id);
        viewer_run::ShellOutput("timeout 60 flock '" + DisplayTestLockPath() + "' xdotool windowfocus --sync " + id +
                                " key " + key + " 2>/dev/null");
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
  std::vector<std::string> answered_;
  void Alt(char letter) { Type(std::string("keydown alt sleep 0.2 key ") + letter + " sleep 0.2 keyup alt"); }
  void ClickItem(std::uint8_t* dialogue, std::uint16_t id, int left, int top) {
    const ItemBox b = OnScreen(dialogue, id, left, top);
    Click(b.x + b.width / 2, b.y + b.height / 2);
  }
};

// The pick list's rows lie in its scrolling panel (item 6 at 8, 8): row r is
// 176 x 10 at 2, 2 + 10 r of the panel. Its middle, clear of the panel's
// inset frame, is where its name shows.
ItemBox PickRow(int left, int top, int row) { return ItemBox{left + 14, top + 10 + 10 * row, 160, 10}; }

TEST_F(SystemDialogueTest, ThePickListShowsALibrarysNamesAndHandsBackTheChoice) {
  std::uint8_t* pick = FindDialogueInBank(&SystemResourceBank, "EDIT_PICKLIST");
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(Start("ORVANE_TEST_PICK='Cherry,apple,Banana'", "running the pick list")) << Output();
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(pick, true, &left, &top)) << Output();
  ExpectDrawn("EDIT_PICKLIST", {1, 2, 3, 4}, {1, 4}, left, top);

  // Three rows show a name each, sorted (apple, Banana, Cherry), three
  // different pictures; the fourth row has no entry and shows nothing.
  const ScreenPixels screen = Grab(window_);
  for (int row = 0; row < 3; ++row) {
    EXPECT_GE(TextPixels(screen, PickRow(left, top, row)), 20) << "row " << row << " shows no name";
  }
  EXPECT_EQ(TextPixels(screen, PickRow(left, top, 3)), 0) << "a row without an entry shows something";
  EXPECT_NE(PixelsOf(screen, PickRow(left, top, 0)), PixelsOf(screen, PickRow(left, top, 1)));
  EXPECT_NE(PixelsOf(screen, PickRow(left, top, 1)), PixelsOf(screen, PickRow(left, top, 2)));

  // Cherry, then apple: each row pressed shows chosen; OK hands the caller's
  // own entries back in the order they were chosen.
  const std::vector<std::uint32_t> unchosen = PixelsOf(screen, PickRow(left, top, 2));
  const ItemBox cherry = PickRow(left, top, 2), apple = PickRow(left, top, 0);
  Click(cherry.x + 40, cherry.y + 5);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return PixelsOf(s, cherry) != unchosen; }))
      << "the row pressed does not show chosen";
  Click(apple.x + 40, apple.y + 5);
  std::this_thread::sleep_for(500ms);
  ClickItem(pick, 1, left, top);
  EXPECT_TRUE(WaitForOutput("picked Cherry=1 apple=2\n", 30s)) << Output();
  EXPECT_TRUE(WaitForPanel(pick, false, &left, &top)) << "OK leaves the pick list open";
}

TEST_F(SystemDialogueTest, ThePickListCancelledByEscapeHandsBackNothing) {
  std::uint8_t* pick = FindDialogueInBank(&SystemResourceBank, "EDIT_PICKLIST");
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(Start("ORVANE_TEST_PICK='one,two'", "running the pick list")) << Output();
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(pick, true, &left, &top)) << Output();
  const ItemBox two = PickRow(left, top, 1);
  Click(two.x + 40, two.y + 5);
  std::this_thread::sleep_for(500ms);
  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForOutput("picked nothing\n", 30s)) << Output();
  EXPECT_TRUE(WaitForFrame([](const FrameLine& l) { return l.frame >= 10; }, 30s)) << "the world does not run on";
}

// Fifteen names in the caller's order (option 2), eleven rows: the panel's
// down arrow scrolls the rows onto the last names, whose copies the rows
// read at the panel's offset, and the row pressed there hands back the
// caller's fifteenth entry.
TEST_F(SystemDialogueTest, ThePickListScrollsToItsLastNamesAndHandsBackTheOneChosenThere) {
  std::uint8_t* pick = FindDialogueInBank(&SystemResourceBank, "EDIT_PICKLIST");
  ASSERT_NE(pick, nullptr);
  std::string names;
  for (int n = 1; n <= 15; ++n) names += (n > 1 ? "," : "") + std::string(n < 10 ? "name0" : "name") + std::to_string(n);
  ASSERT_TRUE(Start("ORVANE_TEST_PICK='" + names + "' ORVANE_TEST_PICK_OPTIONS=2", "running the pick list")) << Output();
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(pick, true, &left, &top)) << Output();
  const ScreenPixels before = Grab(window_);
  for (int row = 0; row < 11; ++row) EXPECT_GE(TextPixels(before, PickRow(left, top, row)), 20) << "row " << row;
  // The panel (8, 8, 192 x 116): its down arrow is the bottom of its right
  // column.
  for (int i = 0; i < 4; ++i) Click(left + 8 + 192 - 5, top + 8 + 116 - 5);
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return PixelsOf(s, PickRow(left, top, 0)) == PixelsOf(before, PickRow(left, top, 4));
  })) << "four steps down do not show the fifth name in the first row";
  const ScreenPixels after = Grab(window_);
  for (int row = 0; row < 11; ++row) EXPECT_GE(TextPixels(after, PickRow(left, top, row)), 20) << "row " << row;
  const ItemBox last = PickRow(left, top, 10);
  Click(last.x + 40, last.y + 5);
  std::this_thread::sleep_for(500ms);
  Type("key --delay 150 Return");
  EXPECT_TRUE(WaitForOutput("picked name15=15\n", 30s)) << Output();
}

// A world that brings its own settings dialogue for the installation's
// pointer device, with a button that asks for another settings record, and
// three settings records of its own (the installation's preferences hold
// none here, so the world's are numbered from 0, and its viewpoint selects
// the first). F7 runs the input-devices command.
constexpr std::uint16_t kScanF7 = 0x41;
constexpr std::uint32_t kInputDevicesCommand = 0x46000079;
constexpr char kSettingsDialogue[] = R"(dialogue EDIT_MOUSE 2
  1 int -32768
  2 int -32768
  3 int 200
  4 int 56
  5 int 0x10800
  6 int 264
  7 int 256
  8 int 0x58000002
  10 int 0
item 1 6 0
  1 int 8
  2 int 8
  3 int 184
  4 int 12
  5 int 0
  6 int 264
  7 int 256
  9 var text 16
  10 int 0
item 2 6 0 O
  1 int 8
  2 int 30
  3 int 56
  4 int 18
  5 int 0x8848
  6 int 264
  7 int 256
  8 int 0x58000001
  9 text &OK
  10 int 0
item 3 6 0 T
  1 int 72
  2 int 30
  3 int 56
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x54000003
  9 text O&ther
  10 int 0
item 4 6 0 C
  1 int 136
  2 int 30
  3 int 56
  4 int 18
  5 int 0x8840
  6 int 264
  7 int 256
  8 int 0x58000002
  9 text &Cancel
  10 int 0
)";

// A settings record for the pointer device, edited by EDIT_MOUSE, with its
// name at byte 16.
Bytes SettingsRecordNamed(const std::string& name) {
  Bytes body(512, 0);
  const std::string dialogue = "EDIT_MOUSE";
  std::copy(dialogue.begin(), dialogue.end(), body.begin());
  std::copy(name.begin(), name.end(), body.begin() + 16);
  for (int a = 0; a < 6; ++a) body[34 + a] = 7;
  body[46] = 6;
  return body;
}

// A part's records without those of kinds 15 and 21.
Bytes WithoutInputSettings(const Bytes& part) {
  Bytes out(part.begin(), part.begin() + PART_HEADER_SIZE);
  std::size_t at = PART_HEADER_SIZE;
  while (at + 4 <= part.size()) {
    const std::uint16_t kind = ReadU16LE(part.data() + at), length = ReadU16LE(part.data() + at + 2);
    if (kind == 0xFFFF || length < 4 || at + length > part.size()) break;
    if (kind != 15 && kind != 21) out.insert(out.end(), part.begin() + at, part.begin() + at + length);
    at += length;
  }
  out.insert(out.end(), part.begin() + at, part.end());
  return out;
}

// The settings dialogue's "Other" offers the settings records by their
// names; the one picked is the one the dialogue shows next, and after OK the
// one in force when the command runs again. Cancel puts back the record that
// was in force before the command.
TEST_F(SystemDialogueTest, TheInputSettingsPickAnotherRecordByItsNameAndKeepItAfterOk) {
  ASSERT_NO_FATAL_FAILURE(InstallSystemDialogue("EDIT_MOUSE", kSettingsDialogue));
  WriteScriptKey("counter (3) = 0;", kScanF6,
                 {{15, SettingsRecordNamed("Gentle")}, {15, SettingsRecordNamed("Brisk")},
                  {15, SettingsRecordNamed("Steady")}},
                 {{kScanF7, kInputDevicesCommand}});
  testfiles::WriteBytes(program + "/YIS.CFG", WithoutInputSettings(testfiles::ReadBytes(program + "/YIS.CFG")));
  const DefaultPart defaults = DefaultWorldPart();
  Bytes world(defaults.bytes, defaults.bytes + defaults.size);
  ASSERT_NO_FATAL_FAILURE(SelectFirstInputSettings(world));
  testfiles::WriteBytes(folder / "KEYS.WLD", world);
  std::uint8_t* settings = FindDialogueInBank(&SystemResourceBank, "EDIT_MOUSE");
  std::uint8_t* pick = FindDialogueInBank(&SystemResourceBank, "EDIT_PICKLIST");
  ASSERT_NE(settings, nullptr);
  ASSERT_NE(pick, nullptr);
  ASSERT_TRUE(Start()) << Output();

  int left = 0, top = 0;
  // The settings dialogue shown: the picture of the record's name in it.
  auto nameShown = [&] {
    EXPECT_TRUE(WaitForPanel(settings, true, &left, &top)) << Output();
    const ItemBox name = OnScreen(settings, 1, left, top);
    std::vector<std::uint32_t> seen;
    WaitForScreen([&](const ScreenPixels& s) {
      seen = PixelsOf(s, name);
      return TextPixels(s, name) >= 20;
    });
    return seen;
  };
  // "Other", then the pick list's row `row` and OK.
  auto pickRow = [&](int row) {
    ClickItem(settings, 3, left, top);
    ASSERT_TRUE(WaitForPanel(pick, true, &left, &top)) << Output();
    const ItemBox chosen = PickRow(left, top, row);
    Click(chosen.x + 40, chosen.y + 5);
    std::this_thread::sleep_for(500ms);
    ClickItem(pick, 1, left, top);
  };

  Type("key --delay 150 F7");
  const std::vector<std::uint32_t> gentle = nameShown();
  ClickItem(settings, 3, left, top);
  ASSERT_TRUE(WaitForPanel(pick, true, &left, &top)) << Output();
  // The names, sorted: Brisk, Gentle, Steady; each row its own picture.
  const ScreenPixels offered = Grab(window_);
  for (int row = 0; row < 3; ++row) {
    EXPECT_GE(TextPixels(offered, PickRow(left, top, row)), 20) << "row " << row << " shows no name";
  }
  EXPECT_EQ(TextPixels(offered, PickRow(left, top, 3)), 0);
  EXPECT_NE(PixelsOf(offered, PickRow(left, top, 0)), PixelsOf(offered, PickRow(left, top, 1)));
  EXPECT_NE(PixelsOf(offered, PickRow(left, top, 1)), PixelsOf(offered, PickRow(left, top, 2)));
  Type("key --delay 150 Escape");

  // Nothing picked: the same record again. Then Brisk, kept by OK.
  EXPECT_EQ(nameShown(), gentle) << "a cancelled pick changed the record";
  ASSERT_NO_FATAL_FAILURE(pickRow(0));
  const std::vector<std::uint32_t> brisk = nameShown();
  EXPECT_NE(brisk, gentle) << "the dialogue does not show the record picked";
  ClickItem(settings, 2, left, top);
  ASSERT_TRUE(WaitForPanel(settings, false, &left, &top));
  Type("key --delay 150 F7");
  EXPECT_EQ(nameShown(), brisk) << "OK did not keep the record picked";

  // Steady picked, then the dialogue cancelled: Brisk is in force again.
  ASSERT_NO_FATAL_FAILURE(pickRow(2));
  EXPECT_NE(nameShown(), brisk);
  Type("key --delay 150 Escape");
  ASSERT_TRUE(WaitForPanel(settings, false, &left, &top));
  Type("key --delay 150 F7");
  EXPECT_EQ(nameShown(), brisk) << "Cancel did not put back the record in force before";
  Type("key --delay 150 Escape");
  EXPECT_TRUE(WaitForFrame([](const FrameLine& l) { return l.frame >= 10; }, 30s)) << "the world does not run on";
}

// The text editor a library runs on its own text, in a window large enough
// for the larger of its two layouts.
TEST_F(SystemDialogueTest, TheTextEditorShowsEditsFindsAndReplacesALibrarysText) {
  testfiles::WriteText(windows + "/Orvane.INI", "[preferences]\npath=" + program + "\nposition=0,0,800,620\n");
  std::uint8_t* large = FindDialogueInBank(&SystemResourceBank, "EDIT_T_TEXT2");
  std::uint8_t* small = FindDialogueInBank(&SystemResourceBank, "EDIT_T_TEXT1");
  std::uint8_t* confirm = FindDialogueInBank(&SystemResourceBank, "EDIT_T_CREP");
  ASSERT_TRUE(large != nullptr && small != nullptr && confirm != nullptr);
  ASSERT_TRUE(Start("ORVANE_TEST_EDIT='one two three two one'", "running the text editor")) << Output();
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(large, true, &left, &top)) << "the larger layout does not show\n" << Output();

  // The library's three captions and its text show.
  const ScreenPixels opened = Grab(window_);
  for (std::uint16_t caption : {1, 2, 3}) {
    EXPECT_GE(TextPixels(opened, OnScreen(large, caption, left, top)), 20) << "caption item " << caption;
  }
  const ItemBox box = OnScreen(large, 4, left, top);
  const ItemBox firstLine{box.x + 2, box.y + 2, box.width - 20, 20};
  EXPECT_GE(TextPixels(opened, firstLine), 100) << "the text box does not show the library's text";

  // Find, from the caret at the start: the find dialogue takes the text, OK
  // selects the hit in the box.
  Alt('f');
  std::uint8_t* find = FindDialogueInBank(&SystemResourceBank, "EDIT_T_FIND");
  ASSERT_TRUE(WaitForPanel(find, true, &left, &top)) << "Alt+F does not open the find dialogue";
  Type("key --delay 150 t h r e e Return");
  ASSERT_TRUE(WaitForPanel(large, true, &left, &top));
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return PixelsOf(s, firstLine) != PixelsOf(opened, firstLine); }))
      << "the hit is not shown selected";

  // Replace two by 2 from behind the hit: the later two is asked about and
  // replaced, the question whether to go on at the start is answered OK, the
  // earlier two is asked about and replaced, and the report is confirmed.
  // The keys that answer the message boxes stay theirs.
  Alt('r');
  std::uint8_t* replace = FindDialogueInBank(&SystemResourceBank, "EDIT_T_REPLACE");
  ASSERT_TRUE(WaitForPanel(replace, true, &left, &top)) << "Alt+R does not open the replace dialogue";
  Type("key --delay 150 ctrl+a BackSpace BackSpace BackSpace BackSpace BackSpace t w o Tab 2 Return");
  ASSERT_TRUE(WaitForPanel(confirm, true, &left, &top)) << "the first hit is not asked about";
  Alt('r');
  EXPECT_TRUE(AnswerMessageBox("Return")) << "no question whether to go on at the start";
  ASSERT_TRUE(WaitForPanel(confirm, true, &left, &top)) << "the hit before the start is not asked about";
  Alt('r');
  EXPECT_TRUE(AnswerMessageBox("Return")) << "no report";

  // The layout switch: the smaller layout, then the larger again.
  ASSERT_TRUE(WaitForPanel(large, true, &left, &top)) << Output();
  Alt('l');
  ASSERT_TRUE(WaitForPanel(small, true, &left, &top)) << "Alt+L does not switch to the other layout";
  EXPECT_GE(TextPixels(Grab(window_), OnScreen(small, 4, left, top)), 100) << "the other layout shows no text";
  Alt('l');
  ASSERT_TRUE(WaitForPanel(large, true, &left, &top)) << "Alt+L does not switch back";

  // Typed at the end of the text: the line grows.
  const ItemBox line = OnScreen(large, 4, left, top);
  const ItemBox shownLine{line.x + 2, line.y + 2, line.width - 20, 20};
  const ScreenPixels before = Grab(window_);
  Type("key --delay 150 End space f o u r");
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) {
    return TextPixels(s, shownLine) > TextPixels(before, shownLine) + 20;
  })) << "the typed word does not show";

  // Close: the library's buffer holds the edited text.
  Alt('c');
  EXPECT_TRUE(WaitForOutput("editor answered 1409286145 text [one 2 three 2 one four]\n", 30s)) << Output();
  EXPECT_TRUE(WaitForPanel(large, false, &left, &top));
}

// The frame timings, turned on by the world's script (view flag 1, F6) and
// off again (F5): the display shows the engine's figures over the running
// world, and they change as the world runs; turned off, it goes.
TEST_F(SystemDialogueTest, TheFrameTimingsShowTheirFiguresWhileTheWorldRuns) {
  std::uint8_t* timings = FindDialogueInBank(&SystemResourceBank, "MENU_V_TIMES");
  ASSERT_NE(timings, nullptr);
  // A key held over two frames runs its command in both: the scripts set
  // and clear the flag rather than flip it.
  auto command = [](std::uint8_t number, const char* script) {
    Bytes body{number};
    const Bytes code = Compiled(script);
    body.insert(body.end(), code.begin(), code.end());
    return Records::value_type{9, body};
  };
  WriteConfiguration({{kScanF6, kUserCommandOne}, {kScanF5, kUserCommandOne + 1}},
                     {command(1, "disopts = disopts | 1;"), command(2, "disopts = disopts & -2;")});
  ASSERT_TRUE(Start()) << Output();
  Type("key --delay 150 F6");
  int left = 0, top = 0;
  ASSERT_TRUE(WaitForPanel(timings, true, &left, &top)) << Output();
  const ItemBox figures = OnScreen(timings, 1, left, top);
  const ScreenPixels first = Grab(window_);
  EXPECT_GE(TextPixels(first, figures), 200) << "the timings show no text";
  EXPECT_GT(FramesOver(1000ms), 0) << "the world does not run beside the timings";
  EXPECT_TRUE(WaitForScreen([&](const ScreenPixels& s) { return PixelsOf(s, figures) != PixelsOf(first, figures); }))
      << "the figures do not follow the frames";
  Type("key --delay 150 F5");
  EXPECT_TRUE(WaitForPanel(timings, false, &left, &top)) << "the timings stay when turned off";
}

}  // namespace
