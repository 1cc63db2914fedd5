/*
 * Checks how world records in memory become a running world: the records are checked, objects are
 * indexed and linked to their parents, and current values are restored from the stored initial
 * ones. Tests build record lists with TestObject and WorldRecords, place them in low memory
 * because the program keeps 32-bit addresses, and run SetUpWorldWithin, or SetUpWorld where the
 * bounds come from a bank. Results are read back through ObjectRecordOf and ObjectSlotRecord.
 * Nearly everything touched is process-wide state, so the fixture and the tests save it and put it
 * back; recorded alerts and replaced services show what set-up reported.
 */
#include "world/instantiate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/viewer_mode.h"
#include "engine/engine_settings.h"
#include "engine/base/exit_text.h"
#include "engine/camera.h"
#include "engine/frame_cycle.h"
#include "engine/viewpoint_record.h"
#include "render/lighting.h"
#include "script/builtin_engine_links.h"
#include "script/script_shared_state.h"
#include "engine/host/library_services.h"
#include "engine/host/viewer_service_record.h"
#include "engine/world_clock.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "script/script_machine.h"
#include "world/insert_world_bytes.h"
#include "world/layers.h"
#include "world/motion_paths.h"
#include "world/part_banks.h"
#include "world/part_format.h"
#include "world/shape_store.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/world_builder.h"
#include "world/world_layout.h"

namespace {

std::uint32_t Addr(const void* p) { return Address32(p); }
std::int32_t I32(const std::uint8_t* r, std::size_t at) { return ReadI32LE(r + at); }

// A script of a resume block (state word 0x12345678), a declaration block of
// one long and one 3-element short array (storage filled with 0xAA), initial
// values 0x11223344 and {1, 2, 3}, then the end opcode.
Bytes ScriptCode() {
  // Opcode, a four-byte state word and two zero bytes: seven bytes in all.
  Bytes code = {0x0E, 0x78, 0x56, 0x34, 0x12, 0, 0};
  // The block holds 2 variables in 18 bytes. Each table entry is a type and an offset counted from
  // the start of those 18 bytes: the table takes 0 to 5, the long 6 to 9, and the array 10 to 17
  // with its count and three elements.
  Bytes declarations = {0x0F, 2, 18, 0, 0x43, 6, 0, 0x01, 10, 0};
  declarations.resize(4 + 18, 0xAA);
  // The element count is stored with the array itself, and a reset relies on it to know how many
  // initial values to take.
  declarations[4 + 10] = 3;  // element count of the array
  declarations[4 + 11] = 0;
  code.insert(code.end(), declarations.begin(), declarations.end());
  // The byte after the opcode is the done mark. The body of 13 bytes is a count of 2, then index 0
  // with four bytes of value, then index 1 with three two-byte elements: 1 + 1 + 4 + 1 + 6.
  Bytes initial = {0x10, 0, 13, 0, 2, 0, 0x44, 0x33, 0x22, 0x11, 1, 1, 0, 2, 0, 3, 0};
  code.insert(code.end(), initial.begin(), initial.end());
  code.push_back(0x00);
  return code;
}
// Offsets in ScriptCode().
constexpr std::size_t CODE_STATE = 1;
// The 7-byte resume block, the 4-byte head of the declaration block, then the variable's offset
// from its table: 17 for the long and 21 for the array.
constexpr std::size_t CODE_LONG = 7 + 4 + 6;
constexpr std::size_t CODE_ARRAY = 7 + 4 + 10;
// Skips the 7-byte resume block, the 22-byte declaration block and the opcode, which gives 30.
constexpr std::size_t CODE_INIT_DONE = 7 + 22 + 1;

// Holds a part made of a zero header and `records` in `bank` for one test,
// putting back what the bank held.
class HeldPart {
 public:
  // The old bank fields are saved in the initialiser list, before the body overwrites them.
  HeldPart(PartBank& bank, const Bytes& records) : bank_(bank), saved_{bank.buffer, bank.capacity, bank.used} {
    Bytes part(PART_HEADER_SIZE, 0);
    part.insert(part.end(), records.begin(), records.end());
    low_ = std::make_unique<LowRecords>(part);
    bank.buffer = low_->data();
    // Capacity and used are both the exact part size, so there are no spare bytes behind the
    // records.
    bank.capacity = bank.used = static_cast<std::uint32_t>(part.size());
  }
  // This body runs before low_ is destroyed, so the bank stops pointing at the held memory before
  // that memory goes.
  ~HeldPart() {
    bank_.buffer = saved_.buffer;
    bank_.capacity = saved_.capacity;
    bank_.used = saved_.used;
  }
  std::uint8_t* records() const { return low_->data() + PART_HEADER_SIZE; }

 private:
  PartBank& bank_;
  struct {
    std::uint8_t* buffer;
    std::uint32_t capacity;
    std::uint32_t used;
  } saved_;
  std::unique_ptr<LowRecords> low_;
};

struct SetupCalls {
  std::vector<std::string> steps;
  int exitCode = 0;
};
// The service replacements are plain function pointers and cannot capture the fixture, so they
// reach its record through this pointer. It is valid only between SetUp and TearDown.
SetupCalls* calls = nullptr;
// A message of the world's message part.
constexpr char kSeven[] = "seven";

// Runs each test in view mode "running" with a fresh slot store, and replaces the calls that would
// close dialogues or end the program by ones that only record. The order of the recorded steps is
// itself part of what the tests check.
class InstantiateTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(0);
    RestoreBuiltInSystemMessages();
    ResetExitText();
    calls = &record_;
    // The program's set-up services, with the dialogue close and the end of
    // the program recorded instead.
    saved_ = WorldSetup;
    // After start-up a part error is an alert.
    DriverEnv.reportPartErrors = true;
    savedMode_ = ViewModeByte;
    savedFlags_ = ViewFlags;
    ViewModeByte = VIEW_MODE_RUNNING;
    ViewFlags = 0;
    WorldSetup.closeFocusedChain = [] { calls->steps.push_back("close dialogues"); };
    savedBefore_ = ViewerServiceRecord.slot[ServiceSlot::HookBeforeWorldSetup];
    savedAfter_ = ViewerServiceRecord.slot[ServiceSlot::HookAfterWorldSetup];
    // The slots hold untyped pointers. The unary plus turns the lambda into a function pointer,
    // which can then be cast.
    ViewerServiceRecord.slot[ServiceSlot::HookBeforeWorldSetup] =
        reinterpret_cast<void*>(+[] { calls->steps.push_back("before"); });
    ViewerServiceRecord.slot[ServiceSlot::HookAfterWorldSetup] =
        reinterpret_cast<void*>(+[] { calls->steps.push_back("after"); });
    // A value that set-up is expected to replace by 1, so a missed write can be seen.
    TimerFlags.store(0xDEAD);
    WorldSetup.endProgram = [](int code) { calls->exitCode = code; };
    // Message 7 is used by the label test, which expects its number to be turned into this text's
    // address.
    savedMessage_ = MessageTable[7];
    MessageTable[7] = Address32(kSeven);
    // A store of known initial size for each test, since one test makes it grow and another
    // depends on its capacity.
    AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES);
  }
  void TearDown() override {
    MessageTable[7] = savedMessage_;
    WorldSetup = saved_;
    DriverEnv.reportPartErrors = false;
    ViewModeByte = savedMode_;
    ViewFlags = savedFlags_;
    ViewerServiceRecord.slot[ServiceSlot::HookBeforeWorldSetup] = savedBefore_;
    ViewerServiceRecord.slot[ServiceSlot::HookAfterWorldSetup] = savedAfter_;
    TimerFlags.store(0);
    FrameTimerFlags = 0;
    LocalStation = CurrentStation = 0;
    FreeMotionPaths();
    // Repeated here so that a test stopped by a failed assertion does not leave allocation refused
    // for the next one.
    SetLowArenaFaultHook(nullptr);
    // The tests' worlds are local objects and are gone by now, so the index and the world's bounds
    // must not keep addresses into them.
    ClearObjectIndex();
    InstantiatedWorld = {};
    calls = nullptr;
  }
  SetupCalls record_;
  WorldSetupServices saved_;
  void* savedBefore_ = nullptr;
  void* savedAfter_ = nullptr;
  std::uint32_t savedMessage_ = 0;
  std::uint8_t savedMode_ = 0;
  std::uint32_t savedFlags_ = 0;
};

// ---- The default world --------------------------------------------------------

Bytes DefaultWorldRecords() {
  // A root object with viewpoints, colours and a light, and one child. The root's run takes 68 +
  // 456 + 10 + 68 bytes and a 2-byte end mark, 604 in all; with the child's 70 and the list end
  // that makes 676.
  TestObject root;
  root.number = 0;
  root.size[0] = root.size[1] = root.size[2] = 0x7FFFFFFF;
  // The body is a 2-byte count, one full entry of 54 bytes and 99 short ones of 4: 2 + 54 + 396 =
  // 452.
  Bytes viewpoints(452, 0);
  WriteU16LE(&viewpoints[0], 100);
  WriteU16LE(&viewpoints[2], 54);     // entry 0
  WriteU16LE(&viewpoints[4], 0);      // rides object 0
  for (std::size_t at : {6, 8, 10}) WriteU16LE(&viewpoints[at], 0xFFFF);
  // Entries 1 to 99 are only a length of 4 and 0xFFFF in place of an object number, but they must
  // be there because the count says 100.
  for (int e = 0; e < 99; ++e) {
    WriteU16LE(&viewpoints[2 + 54 + 4 * e], 4);
    WriteU16LE(&viewpoints[2 + 54 + 4 * e + 2], 0xFFFF);
  }
  root.records.push_back(Record(SLOT_VIEWPOINTS, viewpoints));
  root.records.push_back(Record(SLOT_COLOURS, {216, 7, 1, 200, 3, 1}));
  Bytes light = BlankRecord(SLOT_LIGHT, 68);
  PutU32(light, 4, 2048);
  PutU32(light, 8, 2048);
  PutU16(light, 12, 0xE000);
  // The same three numbers are written to the current place at 14 and the initial one at 26, so
  // restoring the light changes nothing.
  for (std::size_t base : {14, 26}) {
    PutU32(light, base, static_cast<std::uint32_t>(-724));
    PutU32(light, base + 4, 1448);
    PutU32(light, base + 8, static_cast<std::uint32_t>(-1254));
  }
  PutU16(light, 54, 200);
  PutU16(light, 56, 200);
  for (int i = 58; i <= 63; ++i) light[i] = 0xFF;
  root.records.push_back(light);
  TestObject anchor;
  anchor.number = 1;
  anchor.size[0] = 20000, anchor.size[1] = 300, anchor.size[2] = 20000;
  anchor.position[0] = 2000000, anchor.position[2] = 2000000;
  anchor.shape = 0;
  root.children.push_back(anchor);
  return WorldRecords({root});
}

TEST_F(InstantiateTest, DefaultWorldBecomesRootAndAnchorBox) {
  const Bytes bytes = DefaultWorldRecords();
  // The sum comes to 676 bytes. The offsets tested below depend on this exact layout.
  ASSERT_EQ(bytes.size(), 1094u - 256u - 162u);  // records end where the NameList begins (932)
  LowRecords world(bytes);
  ScriptMachine.valueDepth = 5;  // left by a script of the previous world
  GlobalCounters[3] = 9;
  // Together with the lines around it, this leaves the traces of an earlier world, which set-up
  // has to clear.
  FrameTimerFlags = 0x10;
  LocalStation = 3;
  CurrentStation = 7;
  StationViewpoints[5] = 9;
  SetUpWorldWithin(world.bytes(), {});
  EXPECT_EQ(ScriptMachine.valueDepth, 0);
  EXPECT_EQ(GlobalCounters[3], 0);

  const std::uint8_t* root = ObjectRecordOf(0);
  const std::uint8_t* anchor = ObjectRecordOf(1);
  ASSERT_NE(root, nullptr);
  ASSERT_NE(anchor, nullptr);
  EXPECT_EQ(root, world.data());
  // The child's run starts straight after the root's 604 bytes, and the root's child link is that
  // same distance.
  EXPECT_EQ(anchor, world.data() + 604);
  EXPECT_EQ(ReadI32LE(root + OBJECT_CHILD), 604);
  EXPECT_EQ(ReadU16LE(root + OBJECT_RUN_LENGTH), 604);
  EXPECT_EQ(ReadU16LE(anchor + OBJECT_RUN_LENGTH), 70);
  // The highest kind decides how many slots an object gets, kind 0 included, so the root has 18
  // and the child, with only its object record, has one.
  EXPECT_EQ(ObjectHighestKind(0), SLOT_VIEWPOINTS);
  EXPECT_EQ(ObjectHighestKind(1), SLOT_OBJECT);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(I32(root, OBJECT_POSITION + 4 * a), 0);
    EXPECT_EQ(I32(root, OBJECT_SIZE + 4 * a), 0x7FFFFFFF);
  }
  EXPECT_EQ(I32(anchor, OBJECT_SIZE), 20000);
  EXPECT_EQ(I32(anchor, OBJECT_SIZE + 4), 300);
  EXPECT_EQ(I32(anchor, OBJECT_SIZE + 8), 20000);
  EXPECT_EQ(I32(anchor, OBJECT_POSITION), 2000000);
  EXPECT_EQ(I32(anchor, OBJECT_POSITION + 4), 0);
  EXPECT_EQ(I32(anchor, OBJECT_POSITION + 8), 2000000);
  EXPECT_EQ(ReadI16LE(anchor + OBJECT_SHAPE), 0);
  EXPECT_EQ(ReadU32LE(root + OBJECT_PARENT), 0u);
  EXPECT_EQ(ReadU32LE(anchor + OBJECT_PARENT), Addr(root));
  // The anchor's slots follow the root's 18 in the store.
  EXPECT_EQ(ObjectIndex.slots[0], Addr(SlotStore));
  EXPECT_EQ(ObjectIndex.slots[1], Addr(SlotStore + 18));
  EXPECT_EQ(ReadU32LE(root + OBJECT_SLOTS), Addr(SlotStore));
  // The world viewpoints were read from the root's list.
  const std::uint8_t* list = ObjectSlotRecord(0, SLOT_VIEWPOINTS);
  // Entry 0 follows the record's 4-byte head and 2-byte count, and entry 1 follows it 54 bytes
  // later.
  EXPECT_EQ(ViewpointEntryTable[0], Addr(list + 6));
  EXPECT_EQ(ViewpointEntryTable[1], Addr(list + 6 + 54));
  // Libraries reach the same records through their service.
  EXPECT_EQ(GetObjectSlotPointer(1, SLOT_OBJECT), anchor);
  EXPECT_EQ(GetObjectSlotPointer(0, SLOT_LIGHT), ObjectSlotRecord(0, SLOT_LIGHT));
  // Object 1 has no slot for kind 1, so the answer is null and not a neighbour's slot.
  EXPECT_EQ(GetObjectSlotPointer(1, 1), nullptr);
  EXPECT_EQ(ObjectSlotRecord(0, SLOT_SCRIPT), nullptr);
  EXPECT_EQ(WorldDefaults.skyColour, 216);
  EXPECT_EQ(WorldDefaults.groundStep, 1);
  const std::uint8_t* light = ObjectSlotRecord(0, SLOT_LIGHT);
  EXPECT_EQ(ReadU16LE(light + LIGHT_FLAGS), 0xE000);
  EXPECT_EQ(ReadU32LE(light + 4), 2048u);
  EXPECT_EQ(TimerFlags.load(), 1u);
  EXPECT_EQ(FrameTimerFlags, 1u);
  EXPECT_EQ(CurrentStation, LocalStation);
  // Each station's viewpoint starts as the station's own number, so the 9 written above is gone.
  EXPECT_EQ(StationViewpoints[5], 5);
  EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(InstantiateTest, BankFormIsBoundedByTheBanksAllocation) {
  const Bytes records = DefaultWorldRecords();
  Bytes part(PART_HEADER_SIZE, 0);
  part.insert(part.end(), records.begin(), records.end());
  LowRecords bank(part);
  // Only an address is given here. The end of the records has to come from the memory block that
  // the address lies in.
  SetUpWorld(bank.data() + PART_HEADER_SIZE, nullptr);
  EXPECT_NE(ObjectRecordOf(1), nullptr);
  EXPECT_TRUE(RecordedAlerts().empty());

  // The restart sets up what the banks hold.
  {
    HeldPart held(WorldBank, records);
    ClearObjectIndex();
    // Takes no address: it works from whatever the world bank holds, and so needs the bank filled
    // first.
    SetUpWorldAgain();
    EXPECT_EQ(ObjectRecordOf(0), held.records());
  }

  // The world bank's records end where its part ends, whatever follows.
  Bytes padded = records;
  padded.resize(records.size() + 300, 0xEE);
  {
    HeldPart held(WorldBank, padded);
    // Leaves the 300 bytes of 0xEE inside the allocation but outside the part, so that the two
    // limits differ.
    WorldBank.used -= 300;
    SetUpWorld(held.records(), nullptr);
    EXPECT_EQ(InstantiatedWorld.length, records.size());
    EXPECT_NE(ObjectRecordOf(1), nullptr);
  }

  // Records that do not sit 256 bytes into a bank are not walked at all.
  static std::uint8_t loose[8] = {0, 0, 68, 0, 0, 0, 0, 0};
  // Nothing is indexed and one alert is recorded, because the end of these records cannot be
  // found.
  SetUpWorld(loose, nullptr);
  EXPECT_FALSE(ObjectExists(0));
  EXPECT_EQ(RecordedAlerts().size(), 1u);
}

TEST_F(InstantiateTest, IndexFollowsTheWorldBankWhenItMovesOrShifts) {
  const Bytes records = DefaultWorldRecords();
  Bytes part(PART_HEADER_SIZE, 0);
  part.insert(part.end(), records.begin(), records.end());
  // InsertWorldBytes may replace the buffer, so the test gives the bank a real allocation of its
  // own instead of borrowed test memory, and puts the old fields back at the end.
  const PartBank savedBank = WorldBank;
  WorldBank = PartBank{};
  ASSERT_TRUE(FillPartBank(WorldBank, part.data(), static_cast<std::uint32_t>(part.size()), 0));
  SetUpWorldAgain();
  ASSERT_EQ(ObjectRecordOf(0), WorldBank.buffer + PART_HEADER_SIZE);
  // Kept as a distance from the buffer's start, since an address would be worthless after the
  // move.
  const std::ptrdiff_t anchor = ObjectRecordOf(1) - WorldBank.buffer;

  // Bytes added after everything: the bank has to move to hold them.
  const std::vector<std::uint8_t> extra(4 * WorldBank.capacity, 0);
  // The extra bytes are four times the capacity, so they cannot fit and the buffer must change.
  const std::uint8_t* before = WorldBank.buffer;
  InsertWorldBytes(WorldBank.buffer + WorldBank.used, static_cast<std::int32_t>(extra.size()), 0,
                   WorldBank.buffer + WorldBank.capacity, extra.data());
  ASSERT_EQ(OutOfMemoryFlag, 0);
  ASSERT_NE(WorldBank.buffer, before);
  EXPECT_EQ(ObjectRecordOf(0), WorldBank.buffer + PART_HEADER_SIZE);
  EXPECT_EQ(ObjectRecordOf(1) - WorldBank.buffer, anchor);
  EXPECT_EQ(InstantiatedWorld.records, WorldBank.buffer + PART_HEADER_SIZE);
  // The bytes went in after the end of the records, so the world's own length has not grown.
  EXPECT_EQ(InstantiatedWorld.length, records.size());

  // Bytes inserted in front of the anchor box's run shift its records only.
  InsertWorldBytes(WorldBank.buffer + anchor, 8, 0, WorldBank.buffer + WorldBank.capacity, nullptr);
  EXPECT_EQ(ObjectRecordOf(0), WorldBank.buffer + PART_HEADER_SIZE);
  // Only what lies at or behind the insertion point moves by 8. The root in front stays, while the
  // world's length grows by the same 8.
  EXPECT_EQ(ObjectRecordOf(1) - WorldBank.buffer, anchor + 8);
  EXPECT_EQ(InstantiatedWorld.length, records.size() + 8);

  // The buffer is freed by the test that filled it, before the saved fields replace its address.
  FreeMemory(WorldBank.buffer);
  WorldBank = savedBank;
}

// ---- A nested world ------------------------------------------------------------

TEST_F(InstantiateTest, NestedObjectsGetTheirSlotsInTreeOrder) {
  // The tree is root 0 with children 5 and 3, and 5 with children 7 and 9. The numbers are out of
  // order on purpose of the check: slots must follow the tree and not the object numbers.
  TestObject root;
  TestObject a;
  a.number = 5;
  a.records.push_back(Record(SLOT_TEXT, {'h', 'i', 0}));
  a.records.push_back(ScriptRecord(SLOT_SCRIPT, ScriptCode()));
  a.records.push_back(BlankRecord(SLOT_LIGHT, 68));
  TestObject b;
  b.number = 7;
  b.records.push_back(BlankRecord(SLOT_MOTION, 252));
  TestObject c;
  c.number = 9;
  c.records.push_back(Record(SLOT_INITIAL_SIZE, {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0}));
  c.records.push_back(Record(SLOT_INITIAL_POSITION, {4, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}));
  TestObject d;
  d.number = 3;
  d.records.push_back(Record(SLOT_SOUNDS, {0, 0}));
  a.children = {b, c};
  root.children = {a, d};
  LowRecords world(WorldRecords({root}));
  SetUpWorldWithin(world.bytes(), {});

  // Pre-order: root (1 slot), a (15), b (23), c (22), d (30).
  const std::uint32_t base = Addr(SlotStore);
  // An entry is four bytes, and the starting entries add up to 0, 1, 16, 39 and 61 for objects 0,
  // 5, 7, 9 and 3.
  EXPECT_EQ(ObjectIndex.slots[0], base);
  EXPECT_EQ(ObjectIndex.slots[5], base + 4 * 1);
  EXPECT_EQ(ObjectIndex.slots[7], base + 4 * (1 + 15));
  EXPECT_EQ(ObjectIndex.slots[9], base + 4 * (1 + 15 + 23));
  EXPECT_EQ(ObjectIndex.slots[3], base + 4 * (1 + 15 + 23 + 22));
  EXPECT_EQ(ObjectHighestKind(3), SLOT_SOUNDS);  // 30 entries for kinds 0 and 29
  EXPECT_EQ(ObjectSlotRecord(3, 28), nullptr);
  EXPECT_EQ(ReadU16LE(ObjectSlotRecord(3, SLOT_SOUNDS)), SLOT_SOUNDS);
  EXPECT_EQ(ReadU16LE(ObjectSlotRecord(5, SLOT_TEXT) + 4), 'h' | ('i' << 8));
  // A kind above the object's highest has no slot. Without that limit the look-up would read the
  // first slot of object 7.
  EXPECT_EQ(ObjectSlotRecord(5, SLOT_LIGHT + 1), nullptr);
  EXPECT_FALSE(ObjectExists(2));
  // Minus one marks a number without an object; zero would mean an object that has only its object
  // record.
  EXPECT_EQ(ObjectIndex.highestKind[2], -1);

  EXPECT_EQ(ReadU32LE(ObjectRecordOf(5) + OBJECT_PARENT), Addr(ObjectRecordOf(0)));
  EXPECT_EQ(ReadU32LE(ObjectRecordOf(7) + OBJECT_PARENT), Addr(ObjectRecordOf(5)));
  EXPECT_EQ(ReadU32LE(ObjectRecordOf(9) + OBJECT_PARENT), Addr(ObjectRecordOf(5)));
  EXPECT_EQ(ReadU32LE(ObjectRecordOf(3) + OBJECT_PARENT), Addr(ObjectRecordOf(0)));
  // Initial size and position come after the ObjectRecord and still count.
  EXPECT_EQ(I32(ObjectRecordOf(9), OBJECT_SIZE + 8), 3);
  EXPECT_EQ(I32(ObjectRecordOf(9), OBJECT_POSITION), 4);
  // The script's variables were reset.
  const std::uint8_t* code = ObjectSlotRecord(5, SLOT_SCRIPT) + SCRIPT_CODE_OFFSET;
  EXPECT_EQ(ReadU32LE(code + CODE_STATE), 0u);
  EXPECT_EQ(ReadU32LE(code + CODE_LONG), 0x11223344u);
  // Two bytes of element count and two elements of two bytes come before the third element.
  EXPECT_EQ(ReadU16LE(code + CODE_ARRAY + 2 + 4), 3);
  // The 91 entries counted here are what the slot store needs to hold this world.
  EXPECT_EQ(CountNestedRecords(world.bytes()), 1u + 15 + 23 + 22 + 30);
}

// ---- Per-kind restoring --------------------------------------------------------

TEST_F(InstantiateTest, ObjectFlagsKeepStoredInitialStates) {
  struct Case {
    std::uint32_t storedFlags;
    std::uint32_t options;
    std::uint32_t expected;
  };
  // Stored bits 30, 26 and 11 are initial states, and set-up copies them to bits 31, 27 and 12:
  // 0x04000800 becomes 0x0C001800. In the last row those three are clear and the current bits are
  // set, so nothing remains.
  const Case cases[] = {
      {0x40000000, 0, 0xC0000000},               // initially invisible
      {0x00000000, OPTION_HIDDEN, 0x80000000},   // hidden option alone
      {0x04000800, 0, 0x0C001800},               // automatic animation, no hit bookkeeping
      {0xBB7DD7FF, 0, 0x00000000},               // current bits are not kept
  };
  for (const Case& c : cases) {
    TestObject root;
    root.flags = c.storedFlags;
    root.options = c.options;
    // A trigger left in the stored record must not fire in the new world, so the field has to come
    // back as zero.
    root.triggers = 0x1234;
    LowRecords world(WorldRecords({root}));
    SetUpWorldWithin(world.bytes(), {});
    EXPECT_EQ(ReadU32LE(ObjectRecordOf(0) + OBJECT_FLAGS), c.expected) << std::hex << c.storedFlags;
    EXPECT_EQ(ReadU16LE(ObjectRecordOf(0) + OBJECT_TRIGGERS), 0);
    EXPECT_EQ(ReadU32LE(ObjectRecordOf(0) + OBJECT_OPTIONS), c.options);
  }
}

TEST_F(InstantiateTest, CurrentColoursComeFromInitialOnesOrTheShape) {
  // The shape bank: run 0 the default shape, run 1 shape 0 without colours,
  // run 2 shape 1 with a kind-3 record.
  Bytes shapes(PART_HEADER_SIZE, 0);
  for (const Bytes& r : {Record(0, {0, 0, 0, 0}), Bytes{0xFF, 0xFF}, Record(0, {0, 0, 0, 0}),
                         Bytes{0xFF, 0xFF}, Record(3, {41, 42, 43}), Bytes{0xFF, 0xFF}, Bytes{0xFF, 0xFF}})
    shapes.insert(shapes.end(), r.begin(), r.end());
  LowRecords shapeBank(shapes);
  // The shape bank's fields are reached through pointers, so they are saved and put back by hand.
  std::uint8_t* const savedBank = *ShapeBankFields.buffer;
  const std::uint32_t savedCapacity = *ShapeBankFields.capacity, savedUsed = *ShapeBankFields.used;
  *ShapeBankFields.buffer = shapeBank.data();
  *ShapeBankFields.capacity = *ShapeBankFields.used = static_cast<std::uint32_t>(shapes.size());

  TestObject root;
  TestObject plain;  // kind 1 then kind 2
  plain.number = 1;
  plain.records = {Record(SLOT_COLOURS, {1, 2, 3}), Record(SLOT_INITIAL_COLOURS, {7, 8, 9})};
  TestObject reversed;  // kind 2 then kind 1
  reversed.number = 2;
  reversed.records = {Record(SLOT_INITIAL_COLOURS, {7, 8}), Record(SLOT_COLOURS, {1, 2, 3})};
  TestObject alone;  // kind 1 without kind 2 keeps its colours
  alone.number = 3;
  alone.records = {Record(SLOT_COLOURS, {1, 2, 3})};
  TestObject fromShape;
  fromShape.number = 4;
  // Shape 1 is the third run, because run 0 is the default shape and shape 0 is run 1.
  fromShape.shape = 1;
  fromShape.options = OPTION_SHAPE_COLOURS;
  fromShape.records = {Record(SLOT_COLOURS, {1, 2, 3, 4}), Record(SLOT_INITIAL_COLOURS, {7, 8, 9, 9})};
  root.children = {plain, reversed, alone, fromShape};
  LowRecords world(WorldRecords({root}));
  // The shape records are passed with their own length, without the part header, so that colours
  // can be looked up within bounds.
  SetUpWorldWithin(world.bytes(), {shapeBank.data() + PART_HEADER_SIZE,
                                   static_cast<std::uint32_t>(shapes.size() - PART_HEADER_SIZE)});
  *ShapeBankFields.buffer = savedBank;
  *ShapeBankFields.capacity = savedCapacity;
  *ShapeBankFields.used = savedUsed;
  // The index was built on the test's shape bank, so it is rebuilt once the old bank is back.
  RebuildShapeIndex();

  auto colours = [](int n) {
    const std::uint8_t* r = ObjectSlotRecord(n, SLOT_COLOURS);
    return Bytes(r + 4, r + ReadU16LE(r + 2));
  };
  EXPECT_EQ(colours(1), (Bytes{7, 8, 9}));
  EXPECT_EQ(colours(2), (Bytes{7, 8, 3}));  // only the initial body's length is copied
  EXPECT_EQ(colours(3), (Bytes{1, 2, 3}));
  // The shape has three colours, so the fourth stays 4 as stored. With the shape option on, the
  // initial colours are not used; otherwise it would be 9.
  EXPECT_EQ(colours(4), (Bytes{41, 42, 43, 4}));
}

TEST_F(InstantiateTest, RecordsGetCurrentValuesFromInitialOnes) {
  TestObject root;
  // In the records below mostly the initial fields are filled and the current ones left zero, so a
  // value found in a current field must have been copied there. Here the initial angles at 10, 12
  // and 14 belong at 4, 6 and 8.
  Bytes rotation = BlankRecord(SLOT_ROTATION, 16);
  PutU16(rotation, 10, 100), PutU16(rotation, 12, 200), PutU16(rotation, 14, 300);
  Bytes animation = BlankRecord(SLOT_ANIMATION, 6 + 2 * 14);
  PutU16(animation, 4, 2);
  for (int e = 0; e < 2; ++e) {
    // An entry has 14 bytes, with the initial values at 4, 8, 11 and 13 and the current ones just
    // before them at 2, 6, 10 and 12.
    const std::size_t at = 6 + 14 * e;
    PutU16(animation, at + 4, static_cast<std::uint16_t>(11 + e));
    PutU16(animation, at + 8, static_cast<std::uint16_t>(21 + e));
    animation[at + 11] = static_cast<std::uint8_t>(31 + e);
    animation[at + 13] = static_cast<std::uint8_t>(41 + e);
  }
  Bytes light = BlankRecord(SLOT_LIGHT, 68);
  PutU32(light, 8, 777);
  PutU16(light, 12, 0x1FFF);  // on bit clear, initially-on clear, bit 12 set
  PutU32(light, 26, 5), PutU32(light, 30, 6), PutU32(light, 34, 7);
  PutU16(light, 44, 8), PutU16(light, 46, 9), PutU16(light, 48, 10);
  PutU16(light, 52, 11), PutU16(light, 56, 12), PutU16(light, 66, 13);
  light[61] = 14, light[62] = 15, light[63] = 16;
  Bytes bends = BlankRecord(SLOT_BENDS, 6 + 18);
  PutU16(bends, 4, 1);
  // In the 18-byte entry the initial values start at 6 and are expected at 0.
  PutU16(bends, 6 + 6, 1), PutU16(bends, 6 + 8, 2), PutU16(bends, 6 + 10, 3);
  Bytes label = BlankRecord(SLOT_LABEL, 20);
  // An address from an earlier session means nothing now. It must be replaced by the address of
  // message 7.
  PutU32(label, 14, 0xDEADBEEF);
  PutU16(label, 18, 7);
  Bytes boxes = BlankRecord(SLOT_COLLISION_BOXES, 6 + 48);
  PutU16(boxes, 4, 1);
  // The six numbers are the second half of the 48-byte entry, and set-up copies them over the
  // first half.
  for (int i = 0; i < 6; ++i) PutU32(boxes, 6 + 24 + 4 * i, static_cast<std::uint32_t>(100 + i));
  Bytes motion = BlankRecord(SLOT_MOTION, 252);
  PutU32(motion, 8, 0x80000040);
  PutU32(motion, 16, 500);
  // Non-zero leftovers in the run-time part of the record, which a restored motion must not carry
  // over.
  PutU16(motion, 20, 3), PutU16(motion, 22, 4), PutU16(motion, 250, 9);
  for (int i = 0; i < 12; ++i) motion[168 + i] = static_cast<std::uint8_t>(i + 1);
  Bytes shades = Record(SLOT_SHADES, {0, 0});
  Bytes initialShades = Record(SLOT_INITIAL_SHADES, {5, 6});
  Bytes texture = BlankRecord(SLOT_TEXTURE, 6 + 26);
  PutU16(texture, 4, 1);
  // Six words at offset 14 of the 26-byte entry, expected from offset 2 on.
  for (int i = 0; i < 6; ++i) PutU16(texture, 6 + 14 + 2 * i, static_cast<std::uint16_t>(60 + i));
  root.records = {rotation, animation, light, bends, label, boxes, motion, shades, initialShades, texture};
  TestObject unlabelled;
  unlabelled.number = 1;
  Bytes noMessage = BlankRecord(SLOT_LABEL, 20);
  PutU32(noMessage, 14, 0xDEADBEEF);
  // 0xFFFF means no message, so the stale address must become null instead of being looked up.
  PutU16(noMessage, 18, 0xFFFF);
  unlabelled.records = {noMessage};
  root.children = {unlabelled};
  LowRecords world(WorldRecords({root}));
  SetUpWorldWithin(world.bytes(), {});

  const std::uint8_t* r = ObjectSlotRecord(0, SLOT_ROTATION);
  EXPECT_EQ(ReadU16LE(r + 4), 100);
  EXPECT_EQ(ReadU16LE(r + 8), 300);
  r = ObjectSlotRecord(0, SLOT_ANIMATION);
  EXPECT_EQ(ReadU16LE(r + 6 + 2), 11);
  EXPECT_EQ(ReadU16LE(r + 20 + 6), 22);
  EXPECT_EQ(r[20 + 10], 32);
  EXPECT_EQ(r[6 + 12], 41);
  r = ObjectSlotRecord(0, SLOT_LIGHT);
  EXPECT_EQ(ReadU32LE(r + 4), 777u);
  // The initially-on bit is clear, so the light stays off. Bit 12 is dropped as well, and the
  // lower twelve bits are kept.
  EXPECT_EQ(ReadU16LE(r + LIGHT_FLAGS), 0x0FFF);
  EXPECT_EQ(I32(r, 14), 5);
  EXPECT_EQ(I32(r, 22), 7);
  EXPECT_EQ(ReadU16LE(r + 38), 8);
  EXPECT_EQ(ReadU16LE(r + 42), 10);
  EXPECT_EQ(ReadU16LE(r + 50), 11);
  EXPECT_EQ(ReadU16LE(r + 54), 12);
  EXPECT_EQ(ReadU16LE(r + 64), 13);
  EXPECT_EQ(r[58], 14);
  EXPECT_EQ(r[60], 16);
  r = ObjectSlotRecord(0, SLOT_BENDS);
  EXPECT_EQ(ReadU16LE(r + 6), 1);
  EXPECT_EQ(ReadU16LE(r + 10), 3);
  r = ObjectSlotRecord(0, SLOT_LABEL);
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(ReadU32LE(r + LABEL_TEXT_POINTER))), "seven");
  EXPECT_EQ(ReadU32LE(ObjectSlotRecord(1, SLOT_LABEL) + LABEL_TEXT_POINTER), 0u);
  r = ObjectSlotRecord(0, SLOT_COLLISION_BOXES);
  EXPECT_EQ(I32(r, 6), 100);
  EXPECT_EQ(I32(r, 6 + 20), 105);
  r = ObjectSlotRecord(0, SLOT_MOTION);
  EXPECT_EQ(ReadU32LE(r + 4), 0x80000040u);
  EXPECT_EQ(ReadU32LE(r + 12), 500u);
  // The state of a motion that has not yet touched anything: no hits, no ground speed, and 0xFFFF
  // as the object stood on.
  EXPECT_EQ(ReadU16LE(r + MOTION_HIT_OBJECT), 0);
  EXPECT_EQ(ReadU16LE(r + MOTION_HIT_CUBE), 0);
  EXPECT_EQ(ReadU16LE(r + MOTION_STATE), 0x8000);
  EXPECT_EQ(ReadU16LE(r + 246), 0xFFFF);
  EXPECT_EQ(ReadU16LE(r + MOTION_OBJECT_ON), 0xFFFF);
  EXPECT_EQ(ReadU16LE(r + MOTION_GROUND_VELOCITY), 0);
  EXPECT_EQ(r[156], 1);
  EXPECT_EQ(r[167], 12);
  r = ObjectSlotRecord(0, SLOT_SHADES);
  EXPECT_EQ(r[4], 5);
  EXPECT_EQ(r[5], 6);
  r = ObjectSlotRecord(0, SLOT_TEXTURE);
  EXPECT_EQ(ReadU16LE(r + 6 + 2), 60);
  EXPECT_EQ(ReadU16LE(r + 6 + 12), 65);
}

TEST_F(InstantiateTest, RootWithoutColourRecordGetsBuiltInDefaults) {
  // Values unlike the built-in ones, so the comparison fails if set-up leaves the defaults of an
  // earlier world.
  WorldDefaults = {1, 2, 3, 4, 5, 6};
  TestObject root;
  LowRecords world(WorldRecords({root}));
  SetUpWorldWithin(world.bytes(), {});
  EXPECT_EQ(std::memcmp(&WorldDefaults, &BUILT_IN_WORLD_DEFAULTS, sizeof WorldDefaults), 0);
}

// ---- Script variables ----------------------------------------------------------

TEST_F(InstantiateTest, ResetScriptVariablesRestoresInitialValues) {
  Bytes record = ScriptRecord(SLOT_SCRIPT, ScriptCode());
  LowRecords low(record);
  std::uint8_t* code = low.data() + SCRIPT_CODE_OFFSET;
  // As a script leaves them after running.
  WriteU32LE(code + CODE_STATE, 99);
  WriteU32LE(code + CODE_LONG, 5);
  // The first element follows the 2-byte count. The count itself is left alone, since the reset
  // needs it to know the array's length.
  WriteU16LE(code + CODE_ARRAY + 2, 77);
  ResetScriptVariables(low.data());
  EXPECT_EQ(ReadU32LE(code + CODE_STATE), 0u);
  EXPECT_EQ(ReadU32LE(code + CODE_LONG), 0x11223344u);
  EXPECT_EQ(ReadU16LE(code + CODE_ARRAY), 3);  // the element count stays
  EXPECT_EQ(ReadU16LE(code + CODE_ARRAY + 2), 1);
  EXPECT_EQ(ReadU16LE(code + CODE_ARRAY + 6), 3);
  // The mark tells that the initial values have been put in; it was 0 in the script as built.
  EXPECT_EQ(code[CODE_INIT_DONE], 1);
}

TEST_F(InstantiateTest, InitialValuesWithoutDeclarationsAreMarkedNotDone) {
  // The done mark starts at 1, the body is a single zero count, and the end opcode follows. No
  // declaration block comes first, so the mark must go back to 0, yet the script still counts as
  // well formed.
  Bytes code = {0x10, 1, 1, 0, 0, 0x00};
  Bytes record = ScriptRecord(SLOT_SCRIPT, code);
  LowRecords low(record);
  EXPECT_TRUE(ResetScriptVariablesWithin(low.data(), low.data() + record.size()));
  EXPECT_EQ(low.data()[4 + 1], 0);
}

TEST_F(InstantiateTest, BrokenScriptsAreNotWrittenPastTheirRecord) {
  struct Case {
    const char* what;
    Bytes code;
  };
  // The third row puts a variable at offset 9 of a 3-byte block. In the fourth the array's 2-byte
  // count starts at offset 3 of a 4-byte block and would end at 5. In the last, a long needs four
  // bytes but only one is left in its initial-value block.
  const Case cases[] = {
      {"no end opcode", {0x0E, 1, 2, 3, 4, 0, 0}},
      {"block longer than the record", {0x0F, 0, 40, 0, 0}},
      {"variable outside its block", {0x0F, 1, 3, 0, 0x43, 9, 0, 0}},
      {"array count outside its block", {0x0F, 1, 4, 0, 0x01, 3, 0, 0, 0}},
      {"initial value for a missing variable",
       {0x0F, 0, 0, 0, 0x10, 0, 3, 0, 1, 0, 7, 0}},
      {"initial value longer than its block",
       {0x0F, 1, 7, 0, 0x43, 3, 0, 0, 0, 0, 0, 0x10, 0, 3, 0, 1, 0, 7, 0}},
  };
  for (const Case& c : cases) {
    Bytes record = ScriptRecord(SLOT_SCRIPT, c.code);
    record.resize(record.size() + 16, 0x5A);  // guard bytes after the record
    LowRecords low(record);
    // The end passed to the reset lies before the 16 guard bytes, so any change in them is a write
    // past the record.
    const std::uint8_t* end = low.data() + record.size() - 16;
    EXPECT_FALSE(ResetScriptVariablesWithin(low.data(), end)) << c.what;
    for (std::size_t i = record.size() - 16; i < record.size(); ++i)
      ASSERT_EQ(low.data()[i], 0x5A) << c.what;
  }
}

TEST_F(InstantiateTest, KeyScriptsOfBothConfigurationBanksAreReset) {
  // A kind-9 record: key byte, then the script.
  auto keyScript = [] {
    // The key byte moves the script from offset 4 of the record to offset 5, which is why the
    // offsets below start at 5.
    Bytes body = {0x41};
    Bytes code = ScriptCode();
    body.insert(body.end(), code.begin(), code.end());
    Bytes r = Record(9, body);
    WriteU32LE(&r[5 + CODE_STATE], 5);
    return r;
  };
  Bytes configuration = keyScript();
  configuration.insert(configuration.end(), {0xFF, 0xFF});
  // Each bank gets its own copy of the same records, so resetting one cannot hide that the other
  // was missed.
  HeldPart c(ConfigurationBank, configuration), p(PreferencesBank, configuration);
  TestObject root;
  LowRecords world(WorldRecords({root}));
  SetUpWorldWithin(world.bytes(), {});
  EXPECT_EQ(ReadU32LE(c.records() + 5 + CODE_STATE), 0u);
  EXPECT_EQ(ReadU32LE(p.records() + 5 + CODE_STATE), 0u);
  EXPECT_EQ(ReadU32LE(c.records() + 5 + CODE_LONG), 0x11223344u);
}

// ---- Configuration records -----------------------------------------------------

TEST_F(InstantiateTest, ConfigurationViewpointsLightingAndWatchedVariables) {
  Bytes general = BlankRecord(0, 4 + 55);
  // Byte 8 of the general record's body is the ambient light level that set-up takes over.
  general[4 + 8] = 3;
  Bytes viewpoint = BlankRecord(2, 123);
  std::uint8_t* body = viewpoint.data() + 4;
  WriteU16LE(body + 99, 150);                           // startvp out of range
  WriteU16LE(body + 91, 0x8);                           // initially off
  // The four initial words at 109 are copied to the start of the body, giving 10 to 13 at offsets
  // 0 to 6.
  for (int i = 0; i < 4; ++i) WriteU16LE(body + 109 + 2 * i, static_cast<std::uint16_t>(10 + i));
  Bytes second = BlankRecord(2, 123);
  WriteU16LE(second.data() + 4 + 99, 42);
  WriteU16LE(second.data() + 4 + 91, 0x4);              // off now, not initially
  // An entry is a two-byte index, a four-byte value and four more bytes of extra data; an index of
  // 0xFFFF ends the list.
  Bytes watched = Record(16, {3, 0, 0x78, 0x56, 0x34, 0x12, 1, 2, 3, 4,
                              200, 0, 9, 0, 0, 0, 9, 0, 0, 0,   // index 200 is ignored
                              0xFF, 0xFF});
  Bytes configuration;
  for (const Bytes& r : {general, viewpoint, second, watched}) configuration.insert(configuration.end(), r.begin(), r.end());
  configuration.insert(configuration.end(), {0xFF, 0xFF});
  HeldPart c(ConfigurationBank, configuration);
  TestObject root;
  LowRecords world(WorldRecords({root}));
  SetUpWorldWithin(world.bytes(), {});

  EXPECT_EQ(AmbientLevel, 3);
  // The fixture does not put this global back, so the test does it here.
  AmbientLevel = 0;
  const std::uint8_t* v = c.records() + general.size() + 4;
  // The start viewpoint 150 is out of range and becomes 0, both in its own field at 99 and in the
  // current one at 103.
  EXPECT_EQ(ReadU16LE(v + 99), 0);
  EXPECT_EQ(ReadU16LE(v + 103), 0);
  EXPECT_EQ(ReadU16LE(v + 0), 10);
  EXPECT_EQ(ReadU16LE(v + 6), 13);
  // Bit 0x8, initially off, also switches on bit 0x4, off now. In the second viewpoint 0x8 is
  // clear, so its stored 0x4 is removed.
  EXPECT_EQ(ReadU16LE(v + 91), 0xC);
  const std::uint8_t* w = c.records() + general.size() + viewpoint.size() + 4;
  EXPECT_EQ(ReadU16LE(w + 103), 42);
  EXPECT_EQ(ReadU16LE(w + 91), 0);
  EXPECT_EQ(WatchedVariables[3], 0x12345678);
  EXPECT_EQ(WatchedVariableExtras[3], 0x04030201u);
  // Variables that the list does not name get these fixed starting values, not zero.
  EXPECT_EQ(WatchedVariables[4], static_cast<std::int32_t>(0x80000000u));
  EXPECT_EQ(WatchedVariableExtras[99], 0xFF010000u);
}

TEST_F(InstantiateTest, ViewpointsAreReplacedOnTheirWorldViewpoints) {
  // Viewpoint 1 heads the chain, rides world viewpoint 0 and has moved off it.
  Bytes body(sizeof(ViewpointRecord), 0);
  auto* v = reinterpret_cast<ViewpointRecord*>(body.data());
  v->startvp = 0;
  // A world viewpoint and an offset that differ from the start, so that staying in place can be
  // told from being put back.
  v->worldvp = 7;
  v->xvoff = 12345;
  v->zoom = 3;
  // Ends the chain, so this is the only viewpoint that is visited.
  v->nextwin = -1;
  LowRecords viewpoint(body);
  std::uint8_t* const savedEntry = ViewpointPointerTable[1];
  const int savedCount = ViewpointPointerCount;
  const std::int16_t savedHead = ViewpointChainHead;
  // The table, its count and the chain's head must agree before set-up runs, since the walk goes
  // from the head through the table.
  ViewpointPointerTable[1] = viewpoint.data();
  ViewpointPointerCount = 2;
  ViewpointChainHead = 1;
  ResetCameraState();

  LowRecords world(DefaultWorldRecords());
  SetUpWorldWithin(world.bytes(), {});
  // Packed records are read by copy.
  ViewpointRecord placed, camera;
  std::memcpy(&placed, viewpoint.data(), sizeof placed);
  std::memcpy(&camera, &CameraRecord, sizeof camera);
  // The braces make copies of the fields: the record is packed, and the comparison takes
  // references, which cannot be bound to packed fields.
  EXPECT_EQ(std::uint16_t{placed.worldvp}, std::uint16_t{camera.worldvp});
  EXPECT_EQ(std::int32_t{placed.xvoff}, std::int32_t{camera.xvoff});
  EXPECT_EQ(std::int16_t{placed.zoom}, std::int16_t{camera.zoom});
  // Equal values alone could mean that neither record was touched; this shows that the offset did
  // change.
  EXPECT_NE(std::int32_t{placed.xvoff}, 12345);
  EXPECT_EQ(StationViewpoints[CurrentStation], 0);

  ViewpointPointerTable[1] = savedEntry;
  ViewpointPointerCount = savedCount;
  ViewpointChainHead = savedHead;
  ResetCameraState();
}

TEST_F(InstantiateTest, TheWorldIsLitWhenTheViewFlagsAskForIt) {
  LowRecords world(DefaultWorldRecords());
  for (std::uint32_t flags : {0u, VIEW_FLAG_RELIGHT}) {
    // A count that a fresh collection would not leave, so any change from 7 shows that the
    // lighting pass ran.
    LightCount = 7;
    ViewFlags = flags;
    SetUpWorldWithin(world.bytes(), {});
    // The lighting pass starts its collection of lights afresh.
    EXPECT_EQ(LightCount != 7, flags != 0) << flags;
  }
  LightCount = 0;
}

TEST_F(InstantiateTest, ViewModeDecidesDialoguesAndLayersAndViewFlagsTheLighting) {
  struct Case {
    std::uint8_t mode;
    std::uint32_t flags;
    std::vector<std::string> steps;
    std::uint16_t layerBits;  // word 3 after set-up
  };
  // Only the running mode closes the dialogues, and it clears the layers. World editing keeps the
  // layer bits, and mode 64 clears them without closing anything.
  const Case cases[] = {
      {VIEW_MODE_RUNNING, 0, {"close dialogues", "before", "after"}, 0},
      {VIEW_MODE_WORLD_EDITING, 0, {"before", "after"}, 0x8001},
      {64, 0, {"before", "after"}, 0},
  };
  for (const Case& c : cases) {
    // The steps pile up over set-ups, so they are emptied for each row.
    calls->steps.clear();
    ViewModeByte = c.mode;
    ViewFlags = c.flags;
    LayerBits[3] = 0x8001;
    TestObject root;
    LowRecords world(WorldRecords({root}));
    SetUpWorldWithin(world.bytes(), {});
    EXPECT_EQ(calls->steps, c.steps) << int{c.mode};
    EXPECT_EQ(LayerBits[3], c.layerBits) << int{c.mode};
  }
  // The layer word is shared by later tests, and the fixture does not reset it.
  LayerBits[3] = 0;
}

// ---- Checking ------------------------------------------------------------------

// A world of a root with two children; `edit` breaks it.
struct BrokenCase {
  const char* what;
  void (*edit)(Bytes& w);
};

Bytes SmallWorld() {
  TestObject root, a, b;
  a.number = 1;
  b.number = 2;
  b.records.push_back(BlankRecord(SLOT_LIGHT, 68));
  root.children = {a, b};
  return WorldRecords({root});
}
// Offsets in SmallWorld(): root 0, a 70, b 140, list end 140 + 140.
constexpr std::size_t RUN_A = 70;
// Root and object 1 are 68-byte records with a 2-byte end mark, 70 bytes each, so object 2 starts
// at 140 and its light record at 208.
constexpr std::size_t RUN_B = 140;

TEST_F(InstantiateTest, SmallWorldIsSound) {
  const Bytes w = SmallWorld();
  ASSERT_EQ(w.size(), RUN_B + 68 + 68 + 2 + 2);
  EXPECT_TRUE(WorldRecordsAreSound(w.data(), static_cast<std::uint32_t>(w.size())));
  Bytes part(PART_HEADER_SIZE, 0);
  part.insert(part.end(), w.begin(), w.end());
  EXPECT_TRUE(CheckWorldPart(part.data(), static_cast<std::uint32_t>(part.size())));
  // A part that ends with its header has no room for even a list end and is refused, whereas the
  // two bytes of a bare list end below are a valid, empty world.
  EXPECT_FALSE(CheckWorldPart(part.data(), PART_HEADER_SIZE));
  const Bytes empty = {0xFF, 0xFF};
  EXPECT_TRUE(WorldRecordsAreSound(empty.data(), 2));
}

TEST_F(InstantiateTest, BrokenWorldsAreRefused) {
  // Links are signed distances from the run that holds them, so RUN_B - RUN_A, 70, leads from
  // object 1 to object 2. RUN_B + 70 is the length field of the light record. A link must lead to
  // the start of a run that no other link has reached, which rules out cycles and shared children.
  const BrokenCase cases[] = {
      {"list cut short", [](Bytes& w) { w.erase(w.end() - 1, w.end()); }},
      {"no list end", [](Bytes& w) { w.erase(w.end() - 2, w.end()); }},
      {"record length below 4", [](Bytes& w) { PutU16(w, RUN_B + 70, 2); }},
      {"record past the end", [](Bytes& w) { PutU16(w, RUN_B + 70, 0x7000); }},
      {"child before the list", [](Bytes& w) { PutU32(w, OBJECT_CHILD, static_cast<std::uint32_t>(-8)); }},
      {"child past the list", [](Bytes& w) { PutU32(w, OBJECT_CHILD, 0x10000); }},
      {"child into the middle of a run", [](Bytes& w) { PutU32(w, OBJECT_CHILD, RUN_A + 4); }},
      {"sibling back to itself", [](Bytes& w) { PutU32(w, RUN_B + OBJECT_SIBLING, 0); PutU32(w, RUN_A + OBJECT_SIBLING, 0);
                                                PutU32(w, RUN_A + OBJECT_CHILD, RUN_B - RUN_A); PutU32(w, RUN_B + OBJECT_CHILD, static_cast<std::uint32_t>(RUN_A - RUN_B)); }},
      {"two links to one run", [](Bytes& w) { PutU32(w, RUN_A + OBJECT_CHILD, RUN_B - RUN_A); }},
      {"link onto the list end", [](Bytes& w) { PutU32(w, RUN_B + OBJECT_SIBLING, w.size() - 2 - RUN_B); }},
      {"object number 32700", [](Bytes& w) { PutU16(w, RUN_A + OBJECT_NUMBER, 32700); }},
      {"light record too short", [](Bytes& w) { PutU16(w, RUN_B + 70, 64); PutU16(w, RUN_B + 68 + 64, 0x55); }},
      {"second object record in a run", [](Bytes& w) { PutU16(w, RUN_B + 68, 0); }},
      {"first run not an object", [](Bytes& w) { PutU16(w, 0, 1); }},
  };
  for (const BrokenCase& c : cases) {
    // Each edit works on a fresh world, so one row's damage cannot make the next row pass.
    Bytes w = SmallWorld();
    c.edit(w);
    EXPECT_FALSE(WorldRecordsAreSound(w.data(), static_cast<std::uint32_t>(w.size()))) << c.what;
  }
}

TEST_F(InstantiateTest, CountedEntriesAndScriptsMustFitTheirRecords) {
  struct Case {
    const char* what;
    Bytes record;
  };
  // Writes a count into a record whose length the caller chooses, so that the two can disagree.
  auto counted = [](std::uint16_t kind, std::uint16_t count, std::size_t length) {
    Bytes r = BlankRecord(kind, length);
    PutU16(r, 4, count);
    return r;
  };
  // The records fall just short of what they claim. Two animation entries need 6 + 2 * 14 = 34
  // bytes and get 33, one bend needs 24 and gets 23, and three collision boxes are claimed where
  // two fit. A motion record needs 252 bytes and gets 250.
  const Case cases[] = {
      {"animation", counted(SLOT_ANIMATION, 2, 6 + 14 + 13)},
      {"bends", counted(SLOT_BENDS, 1, 6 + 17)},
      {"collision boxes", counted(SLOT_COLLISION_BOXES, 3, 6 + 48 * 2)},
      {"textures", counted(SLOT_TEXTURE, 1, 20)},
      {"sound list", counted(SLOT_SOUNDS, 4, 12)},
      {"motion record", BlankRecord(SLOT_MOTION, 250)},
      {"label", BlankRecord(SLOT_LABEL, 18)},
      {"rotation", BlankRecord(SLOT_ROTATION, 14)},
      {"script without end", Record(SLOT_SCRIPT, {0x29, 0x29})},
      {"timer script without code", Record(SLOT_TIMER_SCRIPT, {1, 0})},
  };
  for (const Case& c : cases) {
    TestObject root;
    root.records.push_back(c.record);
    const Bytes w = WorldRecords({root});
    EXPECT_FALSE(WorldRecordsAreSound(w.data(), static_cast<std::uint32_t>(w.size()))) << c.what;
  }
}

TEST_F(InstantiateTest, LoaderCheckReportsInvalidWorld) {
  Bytes w = SmallWorld();
  PutU32(w, OBJECT_CHILD, 0x10000);
  // With a last argument of 1 the refusal is shown as an alert; with 0, further down, it only goes
  // into the exit text, which must name the file.
  EXPECT_EQ(CheckWorldRecords("C:\\WORLDS\\BAD.WLD", w.data(), static_cast<std::uint32_t>(w.size()), 1), -1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  ResetAlerts(0);
  EXPECT_EQ(CheckWorldRecords("BAD.WLD", w.data(), static_cast<std::uint32_t>(w.size()), 0), -1);
  EXPECT_TRUE(RecordedAlerts().empty());
  EXPECT_NE(std::string(ExitMessagePointer).find("BAD.WLD"), std::string::npos);
  const Bytes good = SmallWorld();
  EXPECT_EQ(CheckWorldRecords("GOOD.WLD", good.data(), static_cast<std::uint32_t>(good.size()), 1), 0);
}

TEST_F(InstantiateTest, SetUpOfABrokenWorldIndexesNothingAndSaysSo) {
  Bytes w = SmallWorld();
  // The sibling link of object 1 leads 70 bytes back, to the root, and so closes a cycle.
  PutU32(w, RUN_A + OBJECT_SIBLING, static_cast<std::uint32_t>(-static_cast<std::int32_t>(RUN_A)));
  LowRecords world(w);
  SetUpWorldWithin(world.bytes(), {});
  EXPECT_EQ(RecordedAlerts().size(), 1u);
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(ObjectExists(n));
  // A world that is refused does not end the program: it runs on without objects.
  EXPECT_EQ(calls->exitCode, 0);
  EXPECT_EQ(calls->steps.back(), "after");  // set-up still finishes
}

TEST_F(InstantiateTest, TreeBuildStopsOnALinkCycleInAnUncheckedWorld) {
  Bytes w = SmallWorld();
  // Object 2's sibling link leads back to object 1, so the two would follow each other for ever.
  PutU32(w, RUN_B + OBJECT_SIBLING, static_cast<std::uint32_t>(RUN_A - RUN_B));
  LowRecords world(w);
  // These steps stand in for set-up without its check. The world's bounds are set and the slot
  // table is made large enough before the tree is built, because the build writes into that table.
  InstantiatedWorld = world.bytes();
  WorldLayoutChanged();
  ASSERT_EQ(GrowSlotTable(), 0);
  // The build has to notice the cycle by itself and give up, and the arena check shows that it
  // stayed inside its memory.
  EXPECT_FALSE(BuildObjectTree(world.bytes(), world.data(), nullptr));
  EXPECT_TRUE(LowArenaCheck());
}

// ---- The slot store ------------------------------------------------------------

TEST_F(InstantiateTest, SlotStoreGrowsByHalfAgainForABigWorld) {
  // Each child has a sound record as its highest kind and so takes 30 slots, which makes a small
  // record list need a large store.
  TestObject root;
  for (int n = 1; n <= 200; ++n) {
    TestObject o;
    o.number = static_cast<std::uint16_t>(n);
    o.records.push_back(Record(SLOT_SOUNDS, {0, 0}));
    root.children.push_back(o);
  }
  LowRecords world(WorldRecords({root}));
  const std::uint32_t needed = CountNestedRecords(world.bytes());
  ASSERT_EQ(needed, 1u + 200 * 30);
  SetUpWorldWithin(world.bytes(), {});
  // 6001 entries are needed, and the store grows to 9001, half as much again, rounded down.
  EXPECT_EQ(SlotStoreCapacity, needed * 3 / 2);
  // One entry for the root and 30 for each of the 199 objects before it: entry 5971.
  EXPECT_EQ(ObjectIndex.slots[200], Addr(SlotStore + 1 + 199 * 30));
}

// A true answer makes the low arena refuse the request, here for any size.
bool RefuseEverything(std::size_t) { return true; }

TEST_F(InstantiateTest, SlotStoreThatCannotGrowEndsTheProgram) {
  TestObject root;
  // Ten objects more than the present store can hold at 30 slots each, so growing cannot be
  // avoided.
  const int objects = static_cast<int>(SlotStoreCapacity / 30 + 10);
  for (int n = 1; n <= objects; ++n) {
    TestObject o;
    o.number = static_cast<std::uint16_t>(n);
    o.records.push_back(Record(SLOT_SOUNDS, {0, 0}));
    root.children.push_back(o);
  }
  LowRecords world(WorldRecords({root}));
  const std::uint32_t capacity = SlotStoreCapacity;
  SetLowArenaFaultHook(RefuseEverything);
  // The end of the program is only recorded by the fixture, so set-up returns here and its result
  // can be looked at.
  SetUpWorldWithin(world.bytes(), {});
  SetLowArenaFaultHook(nullptr);
  EXPECT_EQ(calls->exitCode, -1);
  EXPECT_STREQ(ExitMessagePointer, SystemMessage(MESSAGE_SLOT_STORE_EXHAUSTED));
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
  // The failed growth must leave the old store's size as it was.
  EXPECT_EQ(SlotStoreCapacity, capacity);
}

// ---- Fuzz entry ----------------------------------------------------------------

TEST_F(InstantiateTest, FuzzEntryTakesMutatedWorldsWithoutHarm) {
  Bytes part(256, 0);
  const Bytes records = DefaultWorldRecords();
  part.insert(part.end(), records.begin(), records.end());
  std::uint32_t seed = 12345;
  // A linear congruential generator with a fixed start, so the mutations are the same in each run.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 400; ++round) {
    Bytes mutated = part;
    const int edits = 1 + static_cast<int>(next() % 6);
    // Only record bytes are changed, never the header. The value is taken from bit 16 upwards
    // because the low bits of such a generator repeat quickly.
    for (int e = 0; e < edits; ++e) mutated[256 + next() % records.size()] = static_cast<std::uint8_t>(next() >> 16);
    // Every fiftieth round also cuts the part, possibly down to its bare header.
    if (round % 50 == 0) mutated.resize(256 + next() % records.size());
    EXPECT_EQ(FuzzInstantiateWorld(mutated.data(), mutated.size()), 0);
  }
  // Writes outside a block might go unnoticed in the round that made them, so the arena is checked
  // once at the end.
  EXPECT_TRUE(LowArenaCheck());
}

}  // namespace
