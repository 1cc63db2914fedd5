// The system data files as the build installed them in the program folder:
// each passes the part checks every loader makes, walks whole within its
// bytes, and holds what start-up and the rest of the viewer read from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/system_message_part.h"
#include "engine/base/system_messages.h"
#include "platform/path_map.h"
#include "sysdata/sysdata_build.h"
#include "engine/base/exit_text.h"
#include "world/part_format.h"
#include "world/part_store.h"
#include "world/sprite_bank.h"
#include "world/tests/test_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadProgramFile(const std::string& name) {
  std::ifstream in(std::string(ORVANE_PROGRAM_DIR) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every record of a plain record list, read with the bounded walk.
std::vector<PartRecord> Records(const Bytes& part) {
  std::vector<PartRecord> out;
  RecordWalk walk = PartBodyWalk(part.data(), part.size());
  PartRecord r{};
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) out.push_back(r);
  return out;
}

const char* BodyText(const PartRecord& r) { return reinterpret_cast<const char*>(r.head + 4); }

// Fills the system message table from the message part, as start-up does.
void LoadMessages(const Bytes& part) {
  RestoreBuiltInSystemMessages();
  ASSERT_GT(ApplySystemMessagePart(part.data(), part.size()), 0);
}

struct SystemFile {
  const char* name;
  const char* tag;
};

constexpr SystemFile kSystemFiles[] = {
    {"YIS.CFG", "CNFG"}, {"YIS.MSG", "MESS"}, {"YIS.RSC", "RESC"},
    {"YIS.SPR", "SPRT"}, {"YIS.FNT", "FONT"},
};

TEST(SystemFiles, EachPassesTheHeaderCheckOfItsKindAndNoOther) {
  for (const SystemFile& f : kSystemFiles) {
    Bytes part = ReadProgramFile(f.name);
    ASSERT_GT(part.size(), PART_HEADER_SIZE) << f.name;
    EXPECT_EQ(CheckPartHeader(f.name, part.data(), f.tag, 0), 0) << f.name;
    EXPECT_EQ(PartVersion(*AsPartHeader(part.data())), PART_VERSION_CURRENT) << f.name;
    const char* other = std::strcmp(f.tag, "WRLD") == 0 ? "SHAP" : "WRLD";
    EXPECT_EQ(CheckPartHeader(f.name, part.data(), other, 0), -1) << f.name;
  }
}

TEST(SystemFiles, RecordListsAreWholeAndEndExactlyAtTheirEndWord) {
  for (const char* name : {"YIS.CFG", "YIS.MSG", "YIS.FNT"}) {
    Bytes part = ReadProgramFile(name);
    RecordWalk walk = PartBodyWalk(part.data(), part.size());
    ASSERT_TRUE(RecordListIsWhole(walk, false)) << name;
    PartRecord r{};
    RecordStep step;
    while ((step = NextRecord(walk, &r)) == RECORD_STEP_RECORD) {
    }
    EXPECT_EQ(step, RECORD_STEP_END) << name;
    EXPECT_EQ(walk.at, part.data() + part.size()) << name << ": bytes after the end word";
  }
}

TEST(SystemFiles, EveryMessageRecordIsOneNulTerminatedText) {
  Bytes part = ReadProgramFile("YIS.MSG");
  std::set<int> seen;
  for (const PartRecord& r : Records(part)) {
    ASSERT_LT(r.kind, SYSTEM_MESSAGE_COUNT);
    EXPECT_TRUE(seen.insert(r.kind).second) << "message " << r.kind << " twice";
    ASSERT_GE(r.length, 5) << "message " << r.kind;
    EXPECT_EQ(r.head[r.length - 1], 0) << "message " << r.kind << " is not terminated";
    EXPECT_EQ(std::strlen(BodyText(r)), r.length - 5u) << "message " << r.kind << " holds a NUL";
  }
}

// The rule a world's message part obeys is the table's own column: each
// message is the system's or a world's as its line says, and a number
// without a line is the system's.
TEST(SystemFiles, EachMessageIsTheWordOfWhomItsLineSays) {
  SourceFile source;
  MessageTable table;
  MessageNames names;
  std::string error;
  ASSERT_TRUE(ReadSourceFile(std::string(ORVANE_SOURCE_DIR) + "/sysdata/messages.txt", &source, &error))
      << error;
  ASSERT_TRUE(ReadMessageTable(source, &table, &error, &names)) << error;
  int worlds = 0;
  for (int n = 0; n < SYSTEM_MESSAGE_COUNT; ++n) {
    const auto line = names.find(n);
    const bool systems = line == names.end() || !line->second.worlds;
    EXPECT_EQ(IsViewerOwnedMessage(n), systems) << "message " << n;
    worlds += systems ? 0 : 1;
  }
  EXPECT_GT(worlds, 50);
  // The save question and the part selectors' patterns are the system's;
  // the statistics line and the key names a world's.
  for (int n : {MESSAGE_SAVE_CHANGES_QUESTION, MESSAGE_PART_PATTERN, MESSAGE_PART_PATTERN + 11, MESSAGE_TEMP_CONTAINER})
    EXPECT_TRUE(IsViewerOwnedMessage(n)) << n;
  for (int n : {MESSAGE_STATISTICS_LINE, MESSAGE_KEY_F1 + 9, MESSAGE_EMPTY}) EXPECT_FALSE(IsViewerOwnedMessage(n)) << n;
}

TEST(SystemFiles, MessagePartHoldsTheTableItWasBuiltFrom) {
  SourceFile source;
  MessageTable table;
  std::string error;
  ASSERT_TRUE(ReadSourceFile(std::string(ORVANE_SOURCE_DIR) + "/sysdata/messages.txt", &source, &error))
      << error;
  ASSERT_TRUE(ReadMessageTable(source, &table, &error)) << error;
  Bytes messagePart = ReadProgramFile("YIS.MSG");
  LoadMessages(messagePart);
  for (const auto& [number, text] : table) EXPECT_EQ(SystemMessage(number), text) << number;
  RestoreBuiltInSystemMessages();
}

// The numbers the viewer reads, with the texts fixed where they are fixed.
struct FixedText {
  int number;
  const char* text;
};

constexpr FixedText kFixedTexts[] = {
    {0, ""},
    {1, "CNFG"},
    {10, ".ZWD"},
    {29, "ZWD"},
    {70, "Binary"},
    {84, "ERROR: "},
    {85, " file "},
    {86, " invalid."},
    {104, ".ZWD\\"},
    {108, "\\"},
    {109, "."},
    {112, "___ZWD__.ZWD"},
    {121, "ERROR: No system message data specifed (check environment variable)"},
    {123, "Program terminated normally"},
    {137, "NOTNAMEDn.BIN"},
    {148, "ORVREAD.DLL"},
    {186, "NOTNAMED"},
    {220, "%s file %s, save %d, version %d.%02d"},
    {309, "*.*"},
    {310, "A"},
    {311, "*.ZWD"},
    {312, "*.YVS"},
    {313, "\x10."},
    {314, "\x10.."},
    {315, "Type:"},
    {316, "NumFiles:"},
    {317, "File:"},
    {318, "*"},
    {319, "?"},
    {323, "\x07"},
    {2545, "%s: %s"},
};

TEST(SystemFiles, FixedMessagesHaveTheirTexts) {
  Bytes messagePart = ReadProgramFile("YIS.MSG");
  LoadMessages(messagePart);
  for (const FixedText& f : kFixedTexts) EXPECT_STREQ(SystemMessage(f.number), f.text) << f.number;
  // Every built-in text is kept as it is: the part only adds to them.
  for (int k = 0; k < SYSTEM_MESSAGE_COUNT; ++k) {
    if (const char* builtIn = BuiltInSystemMessage(k)) {
      EXPECT_STREQ(SystemMessage(k), builtIn) << k;
    }
  }
  RestoreBuiltInSystemMessages();
}

// Every message number the viewer names, as ranges.
struct NumberRange {
  int first;
  int last;
};

constexpr NumberRange kNamedMessages[] = {
    {0, 0},       {1, 19},      {20, 38},     {40, 58},     {60, 78},     {79, 82},
    {84, 103},    {104, 112},   {114, 117},   {119, 123},   {137, 138},   {148, 161},
    {170, 170},   {174, 178},   {180, 188},   {198, 198},   {201, 201},   {209, 209},
    {220, 220},   {229, 229},   {239, 239},   {259, 291},   {309, 324},   {390, 390},
    {399, 421},   {423, 423},   {425, 425},   {429, 429},   {457, 457},   {504, 504},
    {524, 530},   {623, 624},   {2224, 2224}, {2545, 2546}, {2551, 2552}, {2555, 2555},
    {2571, 2571}, {2605, 2606}, {2629, 2630}, {2634, 2635}, {2700, 2721}, {2730, 2739},
    {2750, 2760}, {2954, 2962}, {2979, 2982}, {2984, 2984},
};

TEST(SystemFiles, EveryNamedMessageIsInThePart) {
  std::set<int> present;
  Bytes part = ReadProgramFile("YIS.MSG");
  for (const PartRecord& r : Records(part)) present.insert(r.kind);
  for (const NumberRange& range : kNamedMessages) {
    for (int k = range.first; k <= range.last; ++k) EXPECT_TRUE(present.count(k)) << "message " << k;
  }
}

// The messages used as formats, with the arguments their callers pass.
struct FormatUse {
  int number;
  std::vector<MessageArgument> args;
};

std::vector<FormatUse> FormatUses() {
  const MessageArgument n = IntegerArgument(7);
  const MessageArgument s = TextArgument("TEXT");
  const MessageArgument f = RealArgument(1.5);
  std::vector<FormatUse> uses = {
      {174, {n}},          {198, {n}},       {209, {n, n}},    {220, {s, s, n, n, n}},
      {229, {n, n, n}},    {260, {n, n}},    {261, {n}},       {262, {f}},
      {263, {f}},          {264, {f}},       {289, {n, n, n}}, {290, {f}},
      {291, {n}},          {390, {s}},       {504, {n}},       {524, {n}},
      {2545, {s, s}},      {2546, {s}},      {2605, {n, n, s}}, {2634, {s}},
      {2631, {s, s}},      {2700, {n}},         {2707, {n, n}},
  };
  for (int k = 265; k <= 276; ++k) uses.push_back({k, {s, n}});
  for (int k = 277; k <= 288; ++k) uses.push_back({k, {s}});
  return uses;
}

TEST(SystemFiles, FormatMessagesFitTheirCallersArguments) {
  Bytes messagePart = ReadProgramFile("YIS.MSG");
  LoadMessages(messagePart);
  std::set<int> formats;
  for (const FormatUse& use : FormatUses()) {
    formats.insert(use.number);
    EXPECT_TRUE(MessageFormatFits(SystemMessage(use.number), use.args))
        << use.number << ": \"" << SystemMessage(use.number) << "\"";
  }
  // Texts shown as they are carry no conversion that a later change to a
  // format could trip over.
  for (const PartRecord& r : Records(messagePart)) {
    if (!formats.count(r.kind)) {
      EXPECT_EQ(std::strchr(BodyText(r), '%'), nullptr) << r.kind;
    }
  }
  char out[120];
  FormatSystemMessage(out, sizeof out, MESSAGE_HEADER_DESCRIPTION,
                      {TextArgument("Message"), TextArgument("YIS.MSG"), IntegerArgument(3),
                       IntegerArgument(4), IntegerArgument(0)});
  EXPECT_STREQ(out, "Message file YIS.MSG, save 3, version 4.00");
  RestoreBuiltInSystemMessages();
}

TEST(SystemFiles, PartErrorListHasAFieldForEveryReason) {
  Bytes messagePart = ReadProgramFile("YIS.MSG");
  LoadMessages(messagePart);
  const char* list = SystemMessage(MESSAGE_PART_ERROR_LIST);
  char field[80];
  for (int reason = 0; reason <= PART_ERROR_PERMISSION_DENIED; ++reason) {
    GetListField(reason, field, sizeof field, list);
    EXPECT_GT(std::strlen(field), 0u) << "reason " << reason;
  }
  struct {
    int reason;
    const char* text;
  } const cases[] = {{PART_ERROR_SIGNATURE, "not a part file."},
                     {PART_ERROR_NOT_FOUND, "not found."},
                     {PART_ERROR_PATH_NOT_FOUND, "the folder does not exist."},
                     {30, "could not be loaded as a library."},
                     {PART_ERROR_NOT_SOUND, "not a sound part."},
                     {PART_ERROR_READ_ONLY, "is read-only."},
                     {PART_ERROR_PERMISSION_DENIED, "permission denied."}};
  for (const auto& c : cases) {
    EXPECT_STREQ(GetListField(c.reason, field, sizeof field, list), c.text) << c.reason;
  }
  RestoreBuiltInSystemMessages();
}

// ---- Preferences ----------------------------------------------------------

const PartRecord* FindRecord(const std::vector<PartRecord>& records, std::uint16_t kind) {
  for (const PartRecord& r : records) {
    if (r.kind == kind) return &r;
  }
  return nullptr;
}

// The files the preferences name, by record kind; libraries have no tag.
struct NamedFile {
  std::uint16_t kind;
  const char* file;
  const char* tag;
};

constexpr NamedFile kNamedFiles[] = {
    {29, "YIS.MSG", "MESS"}, {13, "YIS.RSC", "RESC"},  {14, "YIS.FNT", "FONT"},
    {17, "YIS.SPR", "SPRT"}, {6, "YIS.DEV", nullptr}, {23, "HOPWIRE.DLL", nullptr},
};

TEST(SystemFiles, PreferencesNameTheSystemFilesByBareNames) {
  Bytes prefs = ReadProgramFile("YIS.CFG");
  std::vector<PartRecord> records = Records(prefs);
  for (const NamedFile& n : kNamedFiles) {
    const PartRecord* r = FindRecord(records, n.kind);
    ASSERT_NE(r, nullptr) << "kind " << n.kind;
    EXPECT_EQ(r->length, 84) << "names sit in 80-byte fields";
    // A bare name: the program folder may be copied or moved anywhere.
    EXPECT_EQ(std::string(BodyText(*r)), n.file);
    if (n.tag == nullptr) continue;
    Bytes part = ReadProgramFile(n.file);
    ASSERT_GE(part.size(), PART_HEADER_SIZE) << n.file;
    EXPECT_EQ(CheckPartHeader(n.file, part.data(), n.tag, 0), 0) << n.file;
  }
  // The named parts come before the libraries: a library that fails to load
  // ends the walk over the records.
  EXPECT_LT(FindRecord(records, 17), FindRecord(records, 6));
}

TEST(SystemFiles, PreferencesNamesLoadThroughThePartStore) {
  // The viewer's program folder, with no Orvane.INI that names another, and
  // a current folder that holds none of the files.
  testfiles::TempFolder windows;
  setenv("ORVANE_WINDOWS_DIR", windows.path().c_str(), 1);
  setenv("ORVANE_PROGRAM_FOLDER", ORVANE_PROGRAM_DIR, 1);
  const std::filesystem::path current = std::filesystem::current_path();
  std::filesystem::current_path(windows.path());
  RestoreBuiltInSystemMessages();
  ResetExitText();
  PartSearchEnabled = 1;
  Bytes prefs = ReadProgramFile("YIS.CFG");
  std::vector<PartRecord> records = Records(prefs);
  for (const NamedFile& p : kNamedFiles) {
    if (p.tag == nullptr) continue;
    const PartRecord* r = FindRecord(records, p.kind);
    ASSERT_NE(r, nullptr) << p.kind;
    // Start-up sizes the part, gives it a bank and loads it, errors going to
    // the exit text.
    std::string path = ResolvePartPath(BodyText(*r), p.tag);
    Bytes file = ReadProgramFile(p.file);
    ASSERT_EQ(GetPartSize(path.c_str(), p.tag, 0), static_cast<std::int32_t>(file.size()))
        << path << ": " << ExitMessagePointer;
    Bytes bank(file.size() + 1000);
    ASSERT_EQ(LoadPart(path.c_str(), bank.data(), static_cast<std::int32_t>(bank.size()), p.tag, 0),
              static_cast<std::int32_t>(file.size()))
        << path;
    EXPECT_TRUE(std::equal(file.begin(), file.end(), bank.begin())) << path;
  }
  std::filesystem::current_path(current);
  unsetenv("ORVANE_PROGRAM_FOLDER");
  unsetenv("ORVANE_WINDOWS_DIR");
}

TEST(SystemFiles, PreferencesGeneralSettingsAndInterfaceRecord) {
  Bytes prefs = ReadProgramFile("YIS.CFG");
  std::vector<PartRecord> records = Records(prefs);
  const PartRecord* general = FindRecord(records, 0);
  ASSERT_NE(general, nullptr);
  ASSERT_GE(general->length, 4 + 49);
  const std::uint8_t* g = general->head + 4;
  EXPECT_EQ(ReadU16LE(g + 9), 4);
  EXPECT_EQ(ReadU16LE(g + 11), 1);
  EXPECT_GE(ReadU32LE(g + 17), 6000u);
  EXPECT_EQ(ReadU16LE(g + 29), 911);
  EXPECT_EQ(ReadU16LE(g + 43), 50);
  EXPECT_EQ(ReadU16LE(g + 47), 256);
  EXPECT_EQ(ReadU32LE(g + 23) & 0x14800000u, 0u) << "no view-flag bit forced on every world";

  const PartRecord* ui = FindRecord(records, 24);
  ASSERT_NE(ui, nullptr);
  ASSERT_GE(ui->length, 4 + 89);
  const std::uint8_t* u = ui->head + 4;
  const std::uint16_t timings[] = {400, 16, 200, 16, 300, 80, 50};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(ReadU16LE(u + 75 + 2 * i), timings[i]) << i;
  EXPECT_EQ(u[19], 0) << "object names are shown by name in regenerated scripts";
}

// ---- System resources -------------------------------------------------------

// A dialogue of the resource bank, read with every step bounded by the bytes.
struct DialogueView {
  std::string name;
  std::vector<const std::uint8_t*> records;
};

std::uint32_t Slot(const std::uint8_t* record, int n, std::uint16_t* descriptor) {
  const std::uint8_t* slot = record + 12 + 6 * n;
  *descriptor = ReadU16LE(slot);
  return ReadU32LE(slot + 2);
}

bool WalkDialogues(const Bytes& bank, std::vector<DialogueView>* out) {
  std::size_t at = PART_HEADER_SIZE;
  while (true) {
    if (at + 2 > bank.size()) return false;
    if (ReadU16LE(&bank[at]) == 0xFFFF) return at + 2 == bank.size();
    std::uint16_t d = 0;
    if (at + 18 + 6 * 19 > bank.size()) return false;
    std::uint32_t distance = Slot(&bank[at], 11, &d);
    if (distance < 20 || at + distance > bank.size()) return false;
    std::uint32_t flags = Slot(&bank[at], 5, &d);
    if ((flags & 0x20000000u) == 0) return false;
    DialogueView view;
    std::size_t end = at + distance - 2;  // the end word of the run
    std::size_t r = at;
    while (r < end) {
      std::uint16_t size = ReadU16LE(&bank[r + 2]);
      if (size < 18 + 6 * 19 || r + size > end) return false;
      view.records.push_back(&bank[r]);
      r += size;
    }
    if (r != end || ReadU16LE(&bank[end]) != 0xFFFF) return false;
    std::uint16_t nameDescriptor = 0;
    std::uint32_t nameAt = Slot(view.records[0], 9, &nameDescriptor);
    if (nameDescriptor != 0x1003 || nameAt >= ReadU16LE(view.records[0] + 2)) return false;
    view.name = reinterpret_cast<const char*>(view.records[0] + nameAt);
    out->push_back(view);
    at += distance;
  }
}

TEST(SystemFiles, SystemResourcesHoldWholeDialogues) {
  Bytes bank = ReadProgramFile("YIS.RSC");
  std::vector<DialogueView> dialogues;
  ASSERT_TRUE(WalkDialogues(bank, &dialogues));
  std::set<std::string> names;
  for (const DialogueView& d : dialogues) {
    names.insert(d.name);
    std::set<std::uint16_t> ids;
    // Each item's parent, from the first-child and next-sibling links.
    std::map<std::uint16_t, const std::uint8_t*> byId;
    for (const std::uint8_t* rec : d.records) byId[ReadU16LE(rec + 4)] = rec;
    std::map<std::uint16_t, std::uint16_t> parentOf;
    for (const std::uint8_t* rec : d.records) {
      std::uint16_t child = ReadU16LE(rec + 6);
      for (int guard = 0; child != 0xFFFF && byId.count(child) != 0 && guard < 1000; ++guard) {
        parentOf[child] = ReadU16LE(rec + 4);
        child = ReadU16LE(byId[child] + 8);
      }
    }
    for (std::size_t i = 0; i < d.records.size(); ++i) {
      const std::uint8_t* rec = d.records[i];
      std::uint16_t id = ReadU16LE(rec + 4);
      EXPECT_TRUE(ids.insert(id).second) << d.name << " item " << id;
      // A radio button is linked to its parent, so that a change redraws the
      // buttons beside it; every other item to itself.
      const bool radio = ReadU16LE(rec) == 19 && parentOf.count(id) != 0;
      EXPECT_EQ(ReadU16LE(rec + 14), radio ? parentOf[id] : id) << d.name << " item " << id;
      std::uint16_t desc = 0;
      std::uint32_t flags = Slot(rec, 5, &desc);
      EXPECT_EQ((flags & 0x20000000u) != 0, i == 0) << d.name << " item " << id;
      // Literal strings point inside their record and are terminated there.
      for (int n = 1; n <= 19; ++n) {
        std::uint32_t v = Slot(rec, n, &desc);
        if (desc != 0x1003) continue;
        std::uint16_t size = ReadU16LE(rec + 2);
        ASSERT_LT(v, size);
        EXPECT_NE(std::memchr(rec + v, 0, size - v), nullptr);
      }
    }
    EXPECT_EQ(ReadU16LE(d.records[0] + 4), 0) << "the dialogue record is item 0";
  }
  // The commands' dialogues, the text editor's, the edit dialogue every
  // driver of the device library names, and the function-button menus of
  // the input devices that have buttons.
  for (const char* wanted :
       {"ALERT_SURE", "ALERT_ABOUT", "ALERT_HELP", "EDIT_PICKLIST", "EDIT_RATES", "EDIT_NET", "EDIT_STEPS",
        "MENU_V_TIMES", "EDIT_T_TEXT1", "EDIT_T_TEXT2", "EDIT_T_FIND", "EDIT_T_REPLACE", "EDIT_T_CREP",
        "EDIT_T_CPRBLCK", "EDIT_PCKEYBOARD", "EDIT_MMOUSE", "EDIT_TIMER", "EDIT_MOUSE", "EDIT_SMOUS", "EDIT_SBALL",
        "WinSerialDial", "WinSoundDial", "EDIT_JOYSTICK", "EDIT_BIRD", "EDIT_FASTRAK", "EDIT_NETWORK",
        "EDIT_I-GLASS", "PROP_MENU0", "PROP_MENU1", "PROP_MENU2", "PROP_MENU5", "PROP_MENU8"}) {
    EXPECT_TRUE(names.count(wanted)) << wanted;
  }
}

// Both exit confirmations (the settings' and the world's) leave with their
// first button.
TEST(SystemFiles, ExitConfirmationLeavesWithItsFirstButton) {
  Bytes bank = ReadProgramFile("YIS.RSC");
  std::vector<DialogueView> dialogues;
  ASSERT_TRUE(WalkDialogues(bank, &dialogues));
  for (const char* name : {"ALERT_SURE", "ALERT_WORLD"}) {
    bool found = false;
    for (const DialogueView& d : dialogues) {
      if (d.name != name) continue;
      found = true;
      std::vector<std::uint32_t> results;
      for (const std::uint8_t* rec : d.records) {
        std::uint16_t desc = 0;
        std::uint32_t flags = Slot(rec, 5, &desc);
        if (ReadU16LE(rec) == 6 && (flags & 0x8000u) != 0) results.push_back(Slot(rec, 8, &desc));
      }
      ASSERT_EQ(results.size(), 2u) << name;
      EXPECT_EQ(results[0], 0x58000001u) << name;
      EXPECT_EQ(results[1], 0x58000002u) << name;
    }
    EXPECT_TRUE(found) << "no " << name;
  }
}

const std::uint8_t* FindItem(const DialogueView& d, std::uint16_t id) {
  for (const std::uint8_t* rec : d.records) {
    if (ReadU16LE(rec + 4) == id) return rec;
  }
  return nullptr;
}

TEST(SystemFiles, PickListRowsReadTheWorkListThroughTheScrollingPanel) {
  Bytes bank = ReadProgramFile("YIS.RSC");
  std::vector<DialogueView> dialogues;
  ASSERT_TRUE(WalkDialogues(bank, &dialogues));
  const DialogueView* pick = nullptr;
  for (const DialogueView& d : dialogues) {
    if (d.name == "EDIT_PICKLIST") pick = &d;
  }
  ASSERT_NE(pick, nullptr);
  std::uint16_t desc = 0;
  const std::uint8_t* panel = FindItem(*pick, 6);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(ReadU16LE(panel), 15) << "a scrolling panel";
  EXPECT_EQ(Slot(panel, 11, &desc), 0x1F000000u) << "32 bits at the work list's start";
  EXPECT_EQ(desc, 0x2001);
  EXPECT_EQ(Slot(panel, 14, &desc), 9u) << "one 9-byte entry a row";
  EXPECT_EQ(ReadU16LE(panel + 6), 7) << "the rows are the panel's children";
  for (std::uint16_t r = 0; r < 11; ++r) {
    const std::uint8_t* row = FindItem(*pick, 7 + r);
    ASSERT_NE(row, nullptr) << r;
    EXPECT_EQ(Slot(row, 8, &desc), 0x54000010u + r);
    EXPECT_EQ(Slot(row, 9, &desc), 9u * (r + 1)) << "the name of entry r + 1";
    EXPECT_EQ(desc, 0x5003);
    EXPECT_EQ(ReadU16LE(row + 8), r < 10 ? 8 + r : 0xFFFF) << "rows follow one another";
  }
  const std::pair<std::uint16_t, std::uint32_t> buttons[] = {
      {2, 0x54000001}, {3, 0x54000002}, {18, 0x54000003}};
  for (const auto& [id, result] : buttons) {
    const std::uint8_t* b = FindItem(*pick, id);
    ASSERT_NE(b, nullptr) << id;
    EXPECT_EQ(Slot(b, 8, &desc), result) << id;
  }
}

// Attributes the engine's commands rely on: the fields of the blocks they
// point the variable block at, and the results they act on.
struct BoundAttribute {
  const char* dialogue;
  std::uint16_t item;
  int attribute;
  std::uint16_t descriptor;
  std::uint32_t value;
};

constexpr BoundAttribute kBoundAttributes[] = {
    {"ALERT_ABOUT", 3, 9, 0x2003, 4},            // version text at 4
    {"ALERT_ABOUT", 4, 9, 0x5003, 0},            // build date through the address at 0
    {"ALERT_HELP", 1, 9, 0x2003, 0},             // the page's text
    {"ALERT_HELP", 3, 8, 0x1001, 0x54000002},    // previous page
    {"ALERT_HELP", 4, 8, 0x1001, 0x54000003},    // next page
    {"EDIT_RATES", 1, 11, 0x2017, 0x1F000000},   // frame rate, 1/256 per second
    {"EDIT_RATES", 2, 11, 0x2017, 0x1F000004},   // second rate
    {"EDIT_RATES", 3, 11, 0x2001, 0x1F00000C},   // clock rate
    {"EDIT_RATES", 4, 11, 0x2001, 0x1F000008},   // limit mode
    {"EDIT_RATES", 5, 12, 0x1001, 1},
    {"EDIT_RATES", 6, 12, 0x1001, 2},
    {"EDIT_NET", 1, 11, 0x2001, 0x0F000000},     // u16 users
    {"EDIT_NET", 2, 11, 0x2001, 0x0F000002},     // u16 station
    {"EDIT_NET", 3, 11, 0x2001, 0x1F000004},     // connection wait
    {"EDIT_NET", 4, 11, 0x2001, 0x1F000008},     // time-out
    {"EDIT_NET", 5, 11, 0x2001, 0x1F00000C},     // third value
    {"EDIT_NET", 7, 11, 0x2001, 0x1F000010},     // store word
    {"EDIT_NET", 7, 12, 0x1001, 1},              // ... 1: the preferences
    {"MENU_V_TIMES", 1, 9, 0x5003, 0},           // the timing text
    // The editor record: item 4 is the text box of both layouts.
    {"EDIT_T_TEXT1", 4, 11, 0x5003, 4},          // the text, through its address
    {"EDIT_T_TEXT1", 4, 13, 0x2001, 0x1F000020},  // capacity
    {"EDIT_T_TEXT1", 4, 17, 0x2001, 0x1F00000C},  // caret
    {"EDIT_T_TEXT1", 4, 18, 0x2001, 0x1F000010},  // selection start
    {"EDIT_T_TEXT1", 4, 19, 0x2001, 0x1F000014},  // selection end
    {"EDIT_T_TEXT2", 4, 11, 0x5003, 4},
    {"EDIT_T_TEXT2", 4, 16, 0x2001, 0x1F00001C},  // first line
    {"EDIT_T_TEXT2", 10, 8, 0x1001, 0x54000001},  // close
    {"EDIT_T_FIND", 1, 11, 0x5003, 60},          // the shared find text
    {"EDIT_T_FIND", 1, 13, 0x1001, 39},          // ... 40 bytes with its NUL
    {"EDIT_T_FIND", 2, 11, 0x2001, 0x00000044},  // case: bit 0 of byte 68
    {"EDIT_T_REPLACE", 2, 11, 0x5003, 64},       // the shared replace text
    {"EDIT_T_REPLACE", 2, 13, 0x1001, 35},
    {"EDIT_T_REPLACE", 7, 11, 0x2001, 0x40000044},  // no questions: bit 2
    {"EDIT_T_CPRBLCK", 2, 8, 0x1001, 0x10000004},
    {"EDIT_T_CPRBLCK", 3, 8, 0x1001, 0x10000005},
};

TEST(SystemFiles, CommandDialoguesReadTheBlocksTheirCommandsFill) {
  Bytes bank = ReadProgramFile("YIS.RSC");
  std::vector<DialogueView> dialogues;
  ASSERT_TRUE(WalkDialogues(bank, &dialogues));
  for (const BoundAttribute& b : kBoundAttributes) {
    const std::uint8_t* item = nullptr;
    for (const DialogueView& d : dialogues) {
      if (d.name == b.dialogue) item = FindItem(d, b.item);
    }
    ASSERT_NE(item, nullptr) << b.dialogue << " item " << b.item;
    std::uint16_t descriptor = 0;
    EXPECT_EQ(Slot(item, b.attribute, &descriptor), b.value)
        << b.dialogue << " item " << b.item << " attribute " << b.attribute;
    EXPECT_EQ(descriptor, b.descriptor)
        << b.dialogue << " item " << b.item << " attribute " << b.attribute;
  }
}

// ---- System sprites ---------------------------------------------------------

struct SpriteView {
  std::uint16_t widthWord;
  std::uint16_t heightWord;
  std::uint32_t offset;
};

TEST(SystemFiles, SystemSpritesDirectoryAndImagesLieInsideThePart) {
  Bytes part = ReadProgramFile("YIS.SPR");
  ASSERT_GE(part.size(), PART_HEADER_SIZE + 2);
  std::uint16_t count = ReadU16LE(&part[PART_HEADER_SIZE]);
  ASSERT_GE(count, 71);
  ASSERT_LE(count, 90) << "the viewer keeps 90 placements for system sprites";
  ASSERT_LE(PART_HEADER_SIZE + 2 + 8u * count, part.size());
  std::vector<SpriteView> sprites;
  for (int i = 0; i < count; ++i) {
    const std::uint8_t* e = &part[PART_HEADER_SIZE + 2 + 8 * i];
    sprites.push_back({ReadU16LE(e), ReadU16LE(e + 2), ReadU32LE(e + 4)});
  }
  EXPECT_EQ(sprites[0].offset, 0u) << "entry 0 carries no image";
  EXPECT_EQ(sprites[0].heightWord & 0x8000, 0) << "no part palette: images use the palette on show";
  for (int i = 1; i < count; ++i) {
    const SpriteView& s = sprites[i];
    if (s.offset == 0) continue;
    std::size_t size = std::size_t{s.widthWord & 0x3FFFu} * (s.heightWord & 0x3FFFu);
    if (s.widthWord & 0x4000) size += 4;
    if (s.heightWord & 0x8000) size += 768;
    EXPECT_LE(s.offset + size, part.size()) << "sprite " << i;
    EXPECT_GE(s.offset, PART_HEADER_SIZE + 2 + 8u * count) << "sprite " << i;
  }
  EXPECT_TRUE(CheckSpritePart(part.data(), static_cast<std::uint32_t>(part.size())))
      << "the sprite bank's own check of a part read from a file";
  NameListBounds names = LocateNameList(part.data(), static_cast<std::int32_t>(part.size()));
  ASSERT_NE(names.list, nullptr);
  RecordWalk walk{names.list, names.end, false};
  EXPECT_TRUE(RecordListIsWhole(walk, true));
}

TEST(SystemFiles, SystemSpritesTheViewerDrawsArePresent) {
  Bytes part = ReadProgramFile("YIS.SPR");
  auto entry = [&](int n) {
    const std::uint8_t* e = &part[PART_HEADER_SIZE + 2 + 8 * n];
    return SpriteView{ReadU16LE(e), ReadU16LE(e + 2), ReadU32LE(e + 4)};
  };
  std::vector<int> used = {1, 24, 68, 69, 70, 57, 59, 60, 61};
  for (int n = 41; n <= 46; ++n) used.push_back(n);
  for (int n = 49; n <= 56; ++n) used.push_back(n);
  for (int n = 62; n <= 67; ++n) used.push_back(n);
  for (int n : used) {
    SpriteView s = entry(n);
    EXPECT_NE(s.offset, 0u) << "sprite " << n;
    EXPECT_GT(s.widthWord & 0x3FFF, 0) << "sprite " << n;
  }
  // What is drawn over the frame and taken back keeps a save area.
  for (int n : {1, 24, 62, 68}) EXPECT_EQ(entry(n).widthWord & 0x8000, 0) << "sprite " << n;
  // The pointers carry their hot spots inside their pictures.
  for (int n : {1, 68}) {
    SpriteView s = entry(n);
    ASSERT_TRUE(s.widthWord & 0x4000) << "sprite " << n;
    std::size_t w = s.widthWord & 0x3FFF;
    std::size_t h = s.heightWord & 0x3FFF;
    const std::uint8_t* hot = &part[s.offset + w * h];
    EXPECT_LT(ReadU16LE(hot), w);
    EXPECT_LT(ReadU16LE(hot + 2), h);
  }
  // Marks and carets grow with the font height they are chosen for.
  for (int first : {41, 62}) {
    for (int n = first + 1; n < first + 6; ++n) {
      EXPECT_GT(entry(n).heightWord & 0x3FFF, entry(n - 1).heightWord & 0x3FFF) << n;
    }
  }
}

// ---- Font -------------------------------------------------------------------

TEST(SystemFiles, FontChainHasAFirstRealFontAndAnAlias) {
  Bytes font = ReadProgramFile("YIS.FNT");
  std::vector<PartRecord> records = Records(font);
  ASSERT_FALSE(records.empty());
  const PartRecord& first = records[0];
  std::uint16_t width = ReadU16LE(first.head + 4);
  std::uint16_t height = ReadU16LE(first.head + 6);
  ASSERT_EQ(width, 6);
  ASSERT_EQ(height, 8);
  std::size_t rowBytes = (width + 7) / 8;
  ASSERT_EQ(first.length, 8 + 256 * height * rowBytes);
  auto glyph = [&](unsigned char c) { return first.head + 8 + c * height * rowBytes; };
  auto pixels = [&](unsigned char c) {
    int n = 0;
    for (std::size_t i = 0; i < height * rowBytes; ++i) n += __builtin_popcount(glyph(c)[i]);
    return n;
  };
  EXPECT_EQ(pixels(' '), 0);
  for (unsigned char c = '!'; c <= '~'; ++c) EXPECT_GT(pixels(c), 0) << c;
  for (int c : {0, 13, 200}) EXPECT_EQ(pixels(c), 0);
  // Pixels stay inside the cell: bits above the cell width are clear.
  for (int c = 0; c < 256; ++c) {
    for (std::size_t r = 0; r < height; ++r) EXPECT_EQ(glyph(c)[r] & ~0x3F, 0) << c;
  }
  // 'T' has its full top bar and its stem in the middle column (bit 2).
  EXPECT_EQ(glyph('T')[0], 0x1F);
  EXPECT_EQ(glyph('T')[3], 0x04);
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(ReadU16LE(records[1].head + 4), 0xFFFF);
  EXPECT_EQ(ReadU16LE(records[1].head + 6), records[0].kind);
}

}  // namespace
