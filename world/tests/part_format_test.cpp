/*
 * Checks the rules of the part format in memory: which headers are accepted, how a failure is
 * worded, how a header is prepared for saving, and how record and name lists are walked. Header
 * tests build a 256-byte header, change a field and read the result from the exit text or the
 * recorded alerts. Wording comes from the system message table, so a test sets the entries it
 * needs before the call and the fixture restores the built-in ones. The list tests need no
 * fixture: they build word lists, many of them broken, and expect the walk to stop inside the
 * given bounds.
 */
#include "world/part_format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/exit_text.h"
#include "engine/base/system_messages.h"
#include "world/tests/alert_recorder.h"

namespace {

// A header with a good signature and the given version; a null tag leaves the tag bytes zero.
// Tests spoil single fields afterwards.
std::vector<std::uint8_t> Header(const char* tag, std::uint8_t major, std::uint8_t minor) {
  std::vector<std::uint8_t> h(PART_HEADER_SIZE, 0);
  std::memcpy(h.data(), PartSignature, PART_SIGNATURE_SIZE);
  if (tag != nullptr) std::memcpy(h.data() + PART_HEADER_TAG, tag, std::strlen(tag));
  h[254] = major;
  h[255] = minor;
  return h;
}

class PartFormatTest : public testing::Test {
 protected:
  void SetUp() override {
    RestoreBuiltInSystemMessages();
    ResetAlerts(DIALOGUE_RESULT_OK);
    // Mode 0 leaves the question about newer versions open to be asked each time; tests that want
    // silence or a single question change it.
    VersionQuestionMode = 0;
    QuietPartErrors = 0;
    PartSearchEnabled = 1;
    PartSizeProbe = 0;
    ResetExitText();
  }
  // Some tests point message entries at their own local strings. Restoring the table here keeps
  // those addresses from being used by a later test.
  void TearDown() override { RestoreBuiltInSystemMessages(); }
};

// One header and the verdict expected for it. The version is compared as a signed word with the
// major number in the high byte, so 0x80 with minor 0 is negative and lies below every minimum,
// while kinds without a minimum accept it.
struct HeaderCase {
  const char* what;
  const char* wanted;       // tag passed to the check
  const char* stored;       // tag in the header
  std::uint8_t major, minor;
  bool signatureOk;
  std::int16_t result;
  // Null stands for a passing header, which must leave the normal exit text untouched.
  const char* exitText;     // expected exit text after a failure
};

// The exit text names the part by the whole path it was looked for at.
const HeaderCase kHeaderCases[] = {
    {"world part passes", "WRLD", "WRLD", 4, 0, true, 0, nullptr},
    {"bad signature", "WRLD", "WRLD", 4, 0, false, -1, "ERROR: World file C:\\W\\castle.wld invalid."},
    {"other kind", "WRLD", "SHAP", 4, 0, true, -1, "ERROR: World file C:\\W\\castle.wld invalid."},
    {"world below 1.00", "WRLD", "WRLD", 0, 0xFF, true, -1,
     "ERROR: World file C:\\W\\castle.wld format is obsolete."},
    {"configuration 1.06", "CNFG", "CNFG", 1, 6, true, -1,
     "ERROR: Configuration file C:\\W\\castle.wld format is obsolete."},
    {"configuration 1.07", "CNFG", "CNFG", 1, 7, true, 0, nullptr},
    {"negative version", "PALT", "PALT", 0x80, 0, true, -1,
     "ERROR: Palette file C:\\W\\castle.wld format is obsolete."},
    {"devices have no minimum", "DDRV", "DDRV", 0x80, 0, true, 0, nullptr},
    {"container has no minimum", ".ZWD", ".ZWD", 0, 1, true, 0, nullptr},
    {"container tag wrong", ".ZWD", "WRLD", 4, 0, true, -1, "ERROR: ZWD file C:\\W\\castle.wld invalid."},
    {".QN. skips tag and version", ".QN.", "XXXX", 0x90, 0, true, 0, nullptr},
    {".QN. still needs the signature", ".QN.", ".QN.", 4, 0, false, -1,
     "ERROR:  file C:\\W\\castle.wld invalid."},
    {"old resources", "RSRC", "RSRC", 3, 0, true, 0, nullptr},
    {"sound kind mismatch has no name", "SOUN", "WRLD", 4, 0, true, -1,
     "ERROR:  file C:\\W\\castle.wld invalid."},
    {"unknown tag equal", "ABCD", "ABCD", 0, 0, true, 0, nullptr},
    {"unknown tag different", "ABCD", "ABCE", 4, 0, true, -1, "ERROR:  file C:\\W\\castle.wld invalid."},
};

TEST_F(PartFormatTest, HeaderChecksGiveTheReasonOfEachFault) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.what);
    ResetExitText();
    auto h = Header(c.stored, c.major, c.minor);
    // Flipping one bit in the fourth byte is enough to break the signature.
    if (!c.signatureOk) h[3] ^= 0x20;
    // The last argument 0 means no alerts: the reason goes to the exit text alone.
    EXPECT_EQ(CheckPartHeader("C:\\W\\castle.wld", h.data(), c.wanted, 0), c.result);
    if (c.exitText != nullptr) {
      EXPECT_STREQ(ExitMessagePointer, c.exitText);
    } else {
      EXPECT_STREQ(ExitMessagePointer, "Program terminated normally");
    }
    EXPECT_TRUE(RecordedAlerts().empty());
  }
}

TEST_F(PartFormatTest, NullTagAcceptsAnything) {
  std::vector<std::uint8_t> junk(PART_HEADER_SIZE, 0xEE);
  EXPECT_EQ(CheckPartHeader("X.BIN", junk.data(), nullptr, 1), 0);
  // Without a wanted tag the header is not looked at, so even a null header passes. This is the
  // case for raw binary files.
  EXPECT_EQ(CheckPartHeader("X.BIN", nullptr, nullptr, 1), 0);
}

TEST_F(PartFormatTest, NewerVersionAsksOnlyWhenAllowed) {
  // The question needs a text of its own here, so that the recorded alert can be told from others.
  SystemMessageTable[MESSAGE_NEWER_VERSION_QUESTION] = "Newer part. Load it?";
  // Version 4.01 is one step above 4.00, the version that saving writes.
  auto h = Header("WRLD", 4, 1);

  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  EXPECT_EQ(CheckPartHeader("A.WLD", h.data(), "WRLD", 1), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, "Newer part. Load it?");
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 2);
  EXPECT_EQ(RecordedAlerts()[0].style, 3);

  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(CheckPartHeader("A.WLD", h.data(), "WRLD", 1), 0);
  EXPECT_EQ(RecordedAlerts().size(), 1u);

  // Cancel is set as the answer on purpose: a question asked by mistake would turn the results
  // below into -1. A last argument of 2, a size probe and mode 2 each pass the newer part
  // silently.
  ResetAlerts(DIALOGUE_RESULT_CANCEL);
  EXPECT_EQ(CheckPartHeader("A.WLD", h.data(), "WRLD", 2), 0);  // alerts, but no question
  PartSizeProbe = 1;
  EXPECT_EQ(CheckPartHeader("A.WLD", h.data(), "WRLD", 1), 0);
  PartSizeProbe = 0;
  VersionQuestionMode = 2;
  EXPECT_EQ(CheckPartHeader("A.WLD", h.data(), "WRLD", 1), 0);
  EXPECT_TRUE(RecordedAlerts().empty());
}

// Mode 1 asks for the first newer part and then moves to 2, so a load made of several parts puts
// the question once. The second file passes on the first answer.
TEST_F(PartFormatTest, OneLoadAsksAtMostOnce) {
  auto h = Header("SHAP", 5, 0);
  VersionQuestionMode = 1;
  ResetAlerts(DIALOGUE_RESULT_OK);
  EXPECT_EQ(CheckPartHeader("A.SHP", h.data(), "SHAP", 1), 0);
  EXPECT_EQ(VersionQuestionMode, 2);
  EXPECT_EQ(CheckPartHeader("B.SHP", h.data(), "SHAP", 1), 0);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
}

// A reason, the errno present when it is reported, and the ending the exit text must have.
struct ReasonCase {
  int reason;
  int error;
  // Copied to PartSearchEnabled; with the search off, a missing file is worded as a path that was
  // not found.
  std::uint8_t searching;
  const char* ending;
};

// Only the read/write reason is refined by errno: the too large case carries ENOENT and keeps its
// own text. Numbers without a text, such as 77 and -3, fall back to "invalid". The endings for EIO
// and EMFILE depend on the C library's own message texts.
const ReasonCase kReasonCases[] = {
    {PART_ERROR_READ_WRITE, ENOENT, 1, " not found."},
    {PART_ERROR_READ_WRITE, ENOENT, 0, " path not found."},
    // A file the user may not read or write is not write protected; a
    // read-only file system is.
    {PART_ERROR_READ_WRITE, EACCES, 1, " - permission denied."},
    {PART_ERROR_READ_WRITE, EPERM, 1, " - permission denied."},
    {PART_ERROR_READ_WRITE, EROFS, 1, " - write protected."},
    {PART_ERROR_READ_WRITE, ENOSPC, 1, " - disk full."},
    // Any other cause in the system's own words.
    {PART_ERROR_READ_WRITE, EIO, 1, " could not be read or written: Input/output error."},
    {PART_ERROR_READ_WRITE, EMFILE, 1, " could not be read or written: Too many open files."},
    {PART_ERROR_READ_WRITE, 0, 1, " could not be read or written."},
    {PART_ERROR_NOT_FOUND, 0, 1, " not found."},
    {PART_ERROR_NOT_FOUND, 0, 0, " path not found."},
    {PART_ERROR_TOO_LARGE, ENOENT, 0, " too large."},
    {PART_ERROR_OUT_OF_MEMORY, 0, 1, " - out of memory."},
    {PART_ERROR_DIRECTORY_FULL, 0, 1, " - ZWD directory full."},
    {PART_ERROR_NO_DATA, 0, 1, " - no data to save."},
    {PART_ERROR_SAVE_YVS, 0, 1, " can't save to .YVS script file."},
    {PART_ERROR_SAVE_SCRIPT_ZWD, 0, 1, " can't save script to .ZWD file."},
    {PART_ERROR_READ_ONLY, 0, 1, " invalid."},
    {77, 0, 1, " invalid."},
    {-3, 0, 1, " invalid."},
};

TEST_F(PartFormatTest, ExitTextEndsWithTheRefinedReason) {
  for (const ReasonCase& c : kReasonCases) {
    SCOPED_TRACE(c.reason);
    PartSearchEnabled = c.searching;
    // Set right before the report, since a library call in between could change errno.
    errno = c.error;
    ReportPartError("C:\\W\\A.PAL", "PALT", c.reason, 0);
    // Compares addresses, not texts: the exit message points into the shared PartErrorText buffer,
    // so the next report replaces its contents.
    EXPECT_EQ(ExitMessagePointer, PartErrorText);
    EXPECT_EQ(std::string(PartErrorText), std::string("ERROR: Palette file C:\\W\\A.PAL") + c.ending);
  }
}

TEST_F(PartFormatTest, ExitTextKeepsALongPathAndItsReason) {
  // 3 + 250 + 6 characters make a path of 259. The reason stands behind it, so a buffer sized for
  // short names would lose the most useful part.
  std::string path = "C:\\" + std::string(250, 'D') + "\\A.WLD";
  ReportPartError(path.c_str(), "WRLD", PART_ERROR_SIGNATURE, 0);
  EXPECT_EQ(std::string(PartErrorText), "ERROR: World file " + path + " invalid.");
}

TEST_F(PartFormatTest, AlertUsesTheFileErrorFormatAndTheReasonField) {
  SystemMessageTable[MESSAGE_FILE_ERROR_FORMAT] = "Cannot use %s: %s";
  // Reasons are picked by position, counted from 0 between backslashes. Nine fields stand before
  // "missing", so it belongs to reason 9.
  SystemMessageTable[MESSAGE_PART_ERROR_LIST] = "not a part\\r1\\r2\\r3\\r4\\r5\\r6\\r7\\r8\\missing";
  ReportPartError("C:\\W\\castle.wld", "WRLD", PART_ERROR_NOT_FOUND, 1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  // The alert shows the bare file name in capitals, whereas the exit text has the whole path as
  // given.
  EXPECT_EQ(RecordedAlerts()[0].text, "Cannot use CASTLE.WLD: missing");
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  EXPECT_EQ(RecordedAlerts()[0].style, 1);

  QuietPartErrors = 1;
  // Quiet mode suppresses the alert, so the count stays at the one recorded before.
  ReportPartError("C:\\W\\castle.wld", "WRLD", PART_ERROR_NOT_FOUND, 1);
  EXPECT_EQ(RecordedAlerts().size(), 1u);
}

TEST_F(PartFormatTest, AnAlertNamesTheRealCause) {
  SystemMessageTable[MESSAGE_FILE_ERROR_FORMAT] = "Cannot use %s: %s";
  // Field n of the list names reason n.
  std::string list;
  for (int reason = 0; reason <= PART_ERROR_PERMISSION_DENIED; ++reason) {
    // Separators go only between fields; one in front of the first would shift each reason by one.
    if (reason != 0) list += "\\";
    list += reason == PART_ERROR_READ_WRITE         ? "unreadable."
            : reason == PART_ERROR_PERMISSION_DENIED ? "permission denied."
                                                      : "other.";
  }
  // The table keeps the pointer, so the string must not change or go away while reports are made.
  SystemMessageTable[MESSAGE_PART_ERROR_LIST] = list.c_str();
  const struct {
    int error;
    const char* said;
  } cases[] = {{EACCES, "Cannot use ROOM.ZWD: permission denied."},
               {EIO, "Cannot use ROOM.ZWD: unreadable: Input/output error."}};
  // EACCES changes the reason to permission denied and so picks that field. EIO has no reason of
  // its own: it keeps the read/write field, whose final full stop gives way to a colon and the
  // system's text.
  for (const auto& c : cases) {
    ResetAlerts(DIALOGUE_RESULT_OK);
    errno = c.error;
    ReportPartError("C:\\W\\ROOM.ZWD", ".ZWD", PART_ERROR_READ_WRITE, 1);
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    EXPECT_EQ(RecordedAlerts()[0].text, c.said);
  }
}

TEST_F(PartFormatTest, HostileFileErrorFormatIsShownAsPlainText) {
  // The alert has two strings to offer, name and reason. A format that asks for fewer, more, other
  // or reordered arguments must not reach the formatter, so it is shown letter for letter.
  const char* hostile[] = {"%s%n", "%d: %s", "%s %s %s", "%*s%s", "%1$s %2$s", "%s"};
  for (const char* format : hostile) {
    SCOPED_TRACE(format);
    ResetAlerts(DIALOGUE_RESULT_OK);
    SystemMessageTable[MESSAGE_FILE_ERROR_FORMAT] = format;
    ReportPartError("A.WLD", "WRLD", PART_ERROR_SIGNATURE, 1);
    ASSERT_EQ(RecordedAlerts().size(), 1u);
    EXPECT_EQ(RecordedAlerts()[0].text, format);
  }
}

// With no format or reason list in the built-in messages the alert is still raised, only without
// text. The last argument 2 allows alerts just as 1 does.
TEST_F(PartFormatTest, MissingAlertMessagesGiveAnEmptyAlert) {
  ReportPartError("A.WLD", "WRLD", PART_ERROR_SIGNATURE, 2);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].text, "");
}

// Names are looked up by the first four characters, which is why WRLDX still gives World. A null
// tag means a binary file, while an unknown or unnamed kind gives an empty text and not null.
TEST_F(PartFormatTest, KindNames) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "Binary"}, {"CNFG", "Configuration"}, {"WRLD", "World"}, {"SHAP", "Shape"},
      {"PALT", "Palette"}, {"FONT", "Font"},          {"RESC", "Resource"}, {"RSRC", "Resource"},
      {"SPRT", "Sprite"},  {"DDRV", "Devices"},       {"MESS", "Message"}, {".ZWD", "ZWD"},
      {"SOUN", ""},        {"PRNT", ""},              {"", ""},            {"WRLDX", "World"},
  };
  for (const auto& [tag, name] : cases) {
    SCOPED_TRACE(tag != nullptr ? tag : "(null)");
    EXPECT_STREQ(PartKindName(tag), name);
  }
  // The name is read from the message table at the time of the call, so a translated entry takes
  // effect at once.
  SystemMessageTable[61] = "Welt";
  EXPECT_STREQ(PartKindName("WRLD"), "Welt");
}

// Tags, extensions and names by kind number are ranges of the message table: the world tag is
// message 2 and the container extension message 29.
TEST_F(PartFormatTest, KindTablesAreSystemMessages) {
  EXPECT_STREQ(PartKindTag(PART_KIND_WORLD), "WRLD");
  EXPECT_STREQ(SystemMessage(2), "WRLD");
  EXPECT_STREQ(PartKindExtension(PART_KIND_CONTAINER), "ZWD");
  EXPECT_STREQ(SystemMessage(29), "ZWD");
  EXPECT_STREQ(PartKindTextExtension(PART_KIND_SPRITE), "YIS");
  EXPECT_STREQ(PartKindTextExtension(PART_KIND_DEVICES), "");
  // Looked up by number a sound part is called Binary, while PartKindName has no name for the SOUN
  // tag.
  EXPECT_STREQ(PartKindNameText(PART_KIND_SOUND), "Binary");
  EXPECT_STREQ(PartKindTag(PART_KIND_BINARY), "");
  // Numbers outside the kinds must give an empty text and not a neighbouring message from the
  // table.
  EXPECT_STREQ(PartKindTag(18), "");
  EXPECT_STREQ(PartKindTag(19), "");
  EXPECT_STREQ(PartKindExtension(-1), "");
  EXPECT_STREQ(SystemMessage(0), "");
}

TEST_F(PartFormatTest, PrepareRaisesCounterAndRewritesDescription) {
  SystemMessageTable[MESSAGE_HEADER_DESCRIPTION] = "%s file %s, save %d, version %d.%02d";
  auto h = Header("WRLD", 3, 2);
  // Fills the description field, bytes 48 to 227, to the last byte, so that leftovers of an old
  // text would be seen behind the new one.
  std::memset(h.data() + 48, 'x', 180);
  // The save counter sits at 250, right before the version bytes; preparing the header raises it
  // from 6 to 7.
  WriteU32LE(h.data() + 250, 6);
  WriteU32LE(h.data() + 228, 0xDEADBEEF);
  PreparePartHeader(PartSignature, h.data(), "CASTLE.WLD", "WRLD");
  const PartHeader& p = *AsPartHeader(h.data());
  EXPECT_EQ(PartSaveCounter(p), 7u);
  // The header came in as 3.02 and leaves as 4.00, major number in the high byte.
  EXPECT_EQ(PartVersion(p), 0x0400);
  EXPECT_STREQ(p.description, "World file CASTLE.WLD, save 7, version 4.00");
  EXPECT_EQ(h[227], 0);
  // The word right behind the description is cleared as well, whatever it held.
  EXPECT_EQ(ReadU32LE(h.data() + 228), 0u);
}

TEST_F(PartFormatTest, PrepareKeepsNewerVersionAndIgnoresForeignHeaders) {
  auto h = Header("WRLD", 4, 1);
  std::strcpy(reinterpret_cast<char*>(h.data() + 48), "kept");
  PreparePartHeader(PartSignature, h.data(), "A.WLD", "WRLD");
  // The counter rises from 0 to 1 although the version, 4.01, is newer than the one written and
  // stays as it is.
  EXPECT_EQ(PartSaveCounter(*AsPartHeader(h.data())), 1u);
  EXPECT_EQ(PartVersion(*AsPartHeader(h.data())), 0x0401);
  EXPECT_STREQ(reinterpret_cast<char*>(h.data() + 48), "kept");

  auto foreign = Header("WRLD", 1, 0);
  // One wrong signature byte makes the header foreign, and then none of its 256 bytes may change.
  foreign[0] = 'X';
  auto before = foreign;
  PreparePartHeader(PartSignature, foreign.data(), "A.WLD", "WRLD");
  EXPECT_EQ(foreign, before);
}

TEST_F(PartFormatTest, LongDescriptionStopsBeforeOffset228) {
  SystemMessageTable[MESSAGE_HEADER_DESCRIPTION] = "%s%s %d %d %d";
  std::string longName(300, 'N');
  auto h = Header("WRLD", 4, 0);
  PreparePartHeader(PartSignature, h.data(), longName.c_str(), "WRLD");
  EXPECT_EQ(h[227], 0);
  // The field has 180 bytes from 48 on: 179 characters and the ending zero at 227.
  EXPECT_EQ(std::strlen(reinterpret_cast<char*>(h.data() + 48)), 179u);
  // The tag starts at 244, so an overlong description would have run into it.
  EXPECT_EQ(h[244], 'W');
}

TEST_F(PartFormatTest, HostileDescriptionFormatIsCopiedNotFormatted) {
  // The format expects strings and numbers in a fixed pattern. One that differs is stored as the
  // description itself, without being formatted.
  SystemMessageTable[MESSAGE_HEADER_DESCRIPTION] = "%n%s%s%s%s%s%s";
  auto h = Header("WRLD", 4, 0);
  PreparePartHeader(PartSignature, h.data(), "A.WLD", "WRLD");
  EXPECT_STREQ(reinterpret_cast<char*>(h.data() + 48), "%n%s%s%s%s%s%s");
}

// ---- record walks ----

// Little builder for record lists.
struct Bytes {
  std::vector<std::uint8_t> v;
  // Appends a word low byte first, as the part format stores it, and returns the builder so that
  // calls can be chained.
  Bytes& Word(std::uint16_t w) {
    v.push_back(static_cast<std::uint8_t>(w));
    v.push_back(static_cast<std::uint8_t>(w >> 8));
    return *this;
  }
  // The length is worked out from the body: two words give 4 + 2 * 2 = 8. Broken lengths are
  // written with Word instead.
  Bytes& Record(std::uint16_t kind, std::vector<std::uint16_t> body) {
    Word(kind).Word(static_cast<std::uint16_t>(4 + 2 * body.size()));
    for (auto w : body) Word(w);
    return *this;
  }
};

// Counts the records of a plain list; -1 when it is broken.
int CountRecords(const std::vector<std::uint8_t>& bytes, bool topBitEnds) {
  // With topBitEnds set, a kind of 0x8000 or more ends the list; otherwise only 0xFFFF does.
  RecordWalk walk{bytes.data(), bytes.data() + bytes.size(), topBitEnds};
  int n = 0;
  // The loop comes to an end because a record shorter than its four-byte head counts as broken, so
  // each accepted one moves the walk forward.
  for (;;) {
    PartRecord r;
    RecordStep s = NextRecord(walk, &r);
    if (s == RECORD_STEP_END) return n;
    if (s == RECORD_STEP_BROKEN) return -1;
    ++n;
  }
}

TEST(RecordWalkTest, BrokenListsStopWithoutReadingOn) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int records;
  };
  // A length of 0 would hold the walk on the same record for ever if it were accepted.
  std::vector<std::uint8_t> lengthZero = Bytes().Record(3, {1}).Word(5).Word(0).Word(0xFFFF).v;
  std::vector<std::uint8_t> lengthTwo = Bytes().Word(5).Word(2).Word(0xFFFF).v;
  // The record claims 40 bytes, but only 8 are left from its head to the end of the list.
  std::vector<std::uint8_t> pastEnd = Bytes().Word(5).Word(40).Word(1).Word(0xFFFF).v;
  std::vector<std::uint8_t> noEnd = Bytes().Record(1, {}).Record(2, {7, 7}).v;
  std::vector<std::uint8_t> halfWord = Bytes().Record(1, {}).v;
  // A single 0xFF is half of an end word; testing it as a word would read one byte too far.
  halfWord.push_back(0xFF);
  std::vector<std::uint8_t> headOnly = Bytes().Word(5).v;
  const Case cases[] = {
      {"well formed", Bytes().Record(1, {}).Record(2, {9}).Word(0xFFFF).v, 2},
      {"empty list", Bytes().Word(0xFFFF).v, 0},
      {"no bytes", {}, -1},
      {"length 0", lengthZero, -1},
      {"length below the head", lengthTwo, -1},
      {"record past the end", pastEnd, -1},
      {"no end word", noEnd, -1},
      {"half an end word", halfWord, -1},
      {"kind without length", headOnly, -1},
      {"top bit ends a plain list", Bytes().Record(1, {}).Word(0x8001).Record(2, {}).v, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy of exactly the list's size, so any read past it is caught.
    std::vector<std::uint8_t> exact(c.bytes);
    EXPECT_EQ(CountRecords(exact, true), c.records);
  }
}

// A list of runs has an end word behind each run and one more to close the whole. The plain check
// is satisfied at the first end word, so it passes lists whose later runs are cut off; the check
// for runs must follow them to the end.
TEST(RecordWalkTest, WholeListsOfRuns) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool plainWhole, runsWhole;
  };
  const Case cases[] = {
      {"two runs", Bytes().Record(1, {}).Word(0xFFFF).Record(2, {}).Word(0xFFFF).Word(0xFFFF).v,
       true, true},
      {"no runs", Bytes().Word(0xFFFF).v, true, true},
      {"last run not closed", Bytes().Record(1, {}).Word(0xFFFF).Record(2, {}).v, true, false},
      {"list end missing", Bytes().Record(1, {}).Word(0xFFFF).v, true, false},
      {"zero-length record", Bytes().Word(1).Word(0).Word(0xFFFF).Word(0xFFFF).v, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> exact(c.bytes);
    RecordWalk walk{exact.data(), exact.data() + exact.size(), true};
    EXPECT_EQ(RecordListIsWhole(walk, false), c.plainWhole);
    EXPECT_EQ(RecordListIsWhole(walk, true), c.runsWhole);
  }
}

TEST(RecordWalkTest, NameListRunsEndOnlyAtFFFF) {
  // Kind 0x8001 has its top bit set. In a name list that is an ordinary kind and two records are
  // counted; under the plain rule the list ends before the first.
  auto bytes = Bytes().Record(0x8001, {}).Record(2, {}).Word(0xFFFF).v;
  EXPECT_EQ(CountRecords(bytes, false), 2);
  EXPECT_EQ(CountRecords(bytes, true), 0);
}

TEST(RecordWalkTest, BodyOfAPartStartsAfterTheHeader) {
  auto part = Header("WRLD", 4, 0);
  auto body = Bytes().Record(4, {1, 2}).Word(0xFFFF).v;
  part.insert(part.end(), body.begin(), body.end());
  RecordWalk walk = PartBodyWalk(part.data(), part.size());
  PartRecord r;
  ASSERT_EQ(NextRecord(walk, &r), RECORD_STEP_RECORD);
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.length, 8);
  // The head pointer is the start of the record, kind word included, so the body is found 4 bytes
  // further on.
  EXPECT_EQ(r.head, part.data() + 256);
  EXPECT_EQ(NextRecord(walk, &r), RECORD_STEP_END);
  // A used length of just the header leaves no room for an end word, which is a broken list and
  // not an empty one.
  RecordWalk empty = PartBodyWalk(part.data(), 256);
  EXPECT_EQ(NextRecord(empty, &r), RECORD_STEP_BROKEN);
}

// A name list: part-wide run, then one run per item.
std::vector<std::uint8_t> SampleNameList() {
  // The first record of each later run names its item in the first body word. In bytes, the
  // part-wide run with its end word takes 0 to 7, object 12's opening record 8 to 15, and its kind
  // 9 record starts at 16.
  return Bytes()
      .Record(4, {0xAAAA})          // part-wide layer list
      .Word(0xFFFF)
      .Record(0, {12, 0x4141})      // object 12's name
      .Record(9, {0x0C0C})
      .Word(0xFFFF)
      .Record(7, {30})              // sprite 30
      .Record(9, {0x1E1E})
      .Record(9, {0x1F1F})
      .Word(0xFFFF)
      .Record(9, {0x0101})          // a run without an opening record
      .Word(0xFFFF)
      .Word(0xFFFF)
      .v;
}

TEST(NameListTest, FindsTheFirstRecordOfAnItem) {
  auto list = SampleNameList();
  NameListBounds b{list.data(), list.data() + list.size()};
  const std::uint8_t* r = FindItemRecord(30, 9, b);
  ASSERT_NE(r, nullptr);
  // Sprite 30 has two records of kind 9; the lookup returns the first, 0x1E1E.
  EXPECT_EQ(ReadU16LE(r + 4), 0x1E1E);
  r = FindItemRecord(12, 0, b);
  ASSERT_NE(r, nullptr);
  // The opening record can itself be asked for by its kind. Its body starts with the id at offset
  // 4, so the name is at 6.
  EXPECT_EQ(ReadU16LE(r + 6), 0x4141);
  EXPECT_EQ(FindItemRecord(12, 9, b), list.data() + 16);
  EXPECT_EQ(FindItemRecord(13, 9, b), nullptr);
  EXPECT_EQ(FindItemRecord(0xFFFF, 9, b), nullptr);  // an item without an opener never matches
  EXPECT_EQ(FindItemRecord(0xAAAA, 4, b), nullptr);  // the part-wide run is skipped
  EXPECT_EQ(FindItemRecord(1, 9, {nullptr, nullptr}), nullptr);
}

TEST(NameListTest, EmptyAndBrokenListsGiveNull) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  auto cut = SampleNameList();
  cut.erase(cut.end() - 4, cut.end());  // the last run and the list end are missing
  auto zero = SampleNameList();
  zero[16] = 0;  // the object's name record gets length 0
  zero[17] = 0;
  // The opening record is only a head, so the word where its id would be is already the kind of
  // the next record.
  auto shortOpener = Bytes().Word(0xFFFF).Record(7, {}).Record(9, {}).Word(0xFFFF).Word(0xFFFF).v;
  const Case cases[] = {
      {"first run empty, then the end", Bytes().Word(0xFFFF).Word(0xFFFF).v},
      {"nothing after the first run", Bytes().Word(0xFFFF).v},
      {"first run never ends", Bytes().Record(4, {1}).v},
      {"cut short", cut},
      {"record of length 0", zero},
      {"opening record too short for its id", shortOpener},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> exact(c.bytes);
    NameListBounds b{exact.data(), exact.data() + exact.size()};
    // Two lookups, one with values that occur in the sample list and one with an item and kind
    // that do not, so that both ways through the runs are tried.
    EXPECT_EQ(FindItemRecord(0x0101, 9, b), nullptr);
    EXPECT_EQ(FindItemRecord(77, 77, b), nullptr);
  }
}

// No result is compared: a read past the end shows as a crash or in a memory checker. The fixed
// seed gives the same lists on each run, so a failure can be repeated.
TEST(NameListTest, RandomBytesNeverReadPastTheEnd) {
  // Mostly small kinds and lengths, so that walks get far before breaking.
  std::mt19937 random(1234);
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::uint8_t> bytes(random() % 96);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      std::uint32_t r = random();
      // About a quarter of the bytes become 0xFF, to make end words likely; the rest lie between 0
      // and 11, close to real kinds and lengths.
      bytes[i] = (r & 3) == 0 ? 0xFF : static_cast<std::uint8_t>((r >> 8) % 12);
    }
    NameListBounds b{bytes.data(), bytes.data() + bytes.size()};
    FindItemRecord(static_cast<std::uint16_t>(random() % 4), static_cast<std::uint16_t>(random() % 12), b);
    // Odd rounds use the plain ending rule and even rounds the name list rule.
    RecordWalk walk{bytes.data(), bytes.data() + bytes.size(), (round & 1) != 0};
    RecordListIsWhole(walk, true);
    RecordListIsWhole(walk, false);
  }
}

TEST(NameListTest, LocatedFromTheHeaderWithinTheUsedLength) {
  auto part = Header("WRLD", 4, 0);
  auto body = Bytes().Word(0xFFFF).v;
  part.insert(part.end(), body.begin(), body.end());
  std::uint32_t at = static_cast<std::uint32_t>(part.size());
  auto list = SampleNameList();
  part.insert(part.end(), list.begin(), list.end());
  auto used = static_cast<std::int32_t>(part.size());

  // The header word at 240 gives the list's offset. 0 means no list, an offset equal to the used
  // length lies just past the last byte, and 0x80000010 would turn negative as a signed number;
  // only an offset inside the part is taken.
  const std::pair<std::uint32_t, bool> offsets[] = {
      {0, false}, {at, true}, {static_cast<std::uint32_t>(used), false}, {0x80000010u, false}};
  for (auto [offset, found] : offsets) {
    SCOPED_TRACE(offset);
    WriteU32LE(part.data() + 240, offset);
    NameListBounds b = LocateNameList(part.data(), used);
    EXPECT_EQ(b.list != nullptr, found);
    if (found) {
      EXPECT_EQ(b.end, part.data() + used);
    }
  }

  WriteU32LE(part.data() + 240, at);
  // Only this part's list is known: no bank another test installed.
  ShapeNameList = {nullptr, nullptr};
  WorldNameList = LocateNameList(part.data(), used);
  EXPECT_NE(FindWorldItemRecord(30, 9), nullptr);
  EXPECT_EQ(FindShapeItemRecord(30, 9), nullptr);
  ShapeNameList = WorldNameList;
  EXPECT_NE(FindShapeItemRecord(30, 9), nullptr);
  // FindItemRecordAt gets no end, only a start, and so depends on the start matching one of the
  // two known lists.
  EXPECT_EQ(FindItemRecordAt(30, 9, WorldNameList.list), FindWorldItemRecord(30, 9));
  // The same bytes at another address: the contents are good, but without a known end the lookup
  // gives null.
  std::vector<std::uint8_t> elsewhere(list);
  EXPECT_EQ(FindItemRecordAt(30, 9, elsewhere.data()), nullptr);  // bounds unknown
  EXPECT_EQ(FindItemRecordAt(30, 9, nullptr), nullptr);
  // Both lists point into the local part, which is gone after this test, so the globals must not
  // keep them.
  WorldNameList = ShapeNameList = {nullptr, nullptr};
}

}  // namespace
