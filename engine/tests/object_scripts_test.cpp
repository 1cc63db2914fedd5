/*
 * Runs the object script pass over small worlds and checks which scripts ran and in what order. In
 * most tests FakeRun stands in for the script machine: it notes the object and slot of each call
 * in ran and returns the status that the script's behaviour byte asks for. The pass first lists
 * the objects of the tree, then goes through an object's main, triggered and timer scripts, which
 * appear in the expected lists as slots 6, 8 and 9. Suspension is kept as option bits in the
 * object's record, so several tests make successive passes over one world. The last test puts the
 * real machine back.
 */
#include "engine/object_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/frame_cycle.h"
#include "engine/frame_phases.h"
#include "script/script_machine.h"
#include "world/instantiate.h"
#include "world/tests/world_builder.h"

namespace {

// Each test script's byte code pushes one behaviour byte (a small integer
// literal) and ends, so it is well-formed code; the fake machine records who
// ran and acts as the byte says.
enum Behaviour : std::uint8_t {
  FINISH = 1,         // status 0
  KEEP_RUNNING = 2,   // status 1
  SUSPEND = 3,        // status 0 with a resume point left
  END_PASS = 4,       // the pass ends
  FAIL = 5,           // an error status
  DELETE_SELF = 6,    // removes its own object from the index, status 0
};

// The defaulted comparison lets whole lists be compared, so a wrong order or an extra run fails as
// well as a missing one.
struct Ran {
  std::uint16_t object;
  std::uint16_t slot;
  bool operator==(const Ran&) const = default;
};
// The hooks installed by SetUp carry no state of their own, so they and the tests share these
// three globals.
std::vector<Ran> ran;
bool suspended = false;
std::uint32_t timerBits = 0;

// The pass must have filled in ObjectScriptPass before it calls the machine. Code starts 4 bytes
// into a main script's record and 6 into the other two kinds, which hold a 16-bit mask first.
std::int16_t FakeRun(std::uint16_t object, std::uint16_t slot, std::uint8_t* record, std::uint8_t* code) {
  EXPECT_EQ(ObjectScriptPass.object, object);
  EXPECT_EQ(ObjectScriptPass.attributeIndex, slot);
  EXPECT_EQ(ObjectScriptPass.record, record);
  EXPECT_EQ(code, record + (slot == SLOT_SCRIPT ? 4 : 6));
  ran.push_back({object, slot});
  // Cleared on each run, so that one script's suspension is not taken for the next one's when the
  // pass asks leftResumePoint.
  suspended = false;
  switch (code[1]) {
    case KEEP_RUNNING: return 1;
    case SUSPEND: suspended = true; return 0;
    case END_PASS: return OBJECT_PASS_END_STATUS;
    case FAIL: return -8;
    case DELETE_SELF:
      // Empties the object's index entry in the middle of the pass, after the list of objects has
      // already been made.
      ObjectIndex.slots[object] = 0;
      ObjectIndex.highestKind[object] = -1;
      return 0;
    default: return 0;
  }
}

constexpr std::uint8_t PUSH_BYTE = 0xF0;
Bytes Main(Behaviour b) { return ScriptRecord(SLOT_SCRIPT, {PUSH_BYTE, b, 0}); }
Bytes Triggered(Behaviour b, std::uint16_t mask) {
  return ScriptRecord(SLOT_TRIGGERED_SCRIPT, {PUSH_BYTE, b, 0}, mask);
}
Bytes Timer(Behaviour b, std::uint16_t mask) { return ScriptRecord(SLOT_TIMER_SCRIPT, {PUSH_BYTE, b, 0}, mask); }
// Changes the behaviour of object n's script in slot k.
void SetBehaviour(int n, int k, Behaviour b) { ObjectSlotRecord(n, k)[MASKED_SCRIPT_CODE_OFFSET + 1] = b; }

TestObject Object(std::uint16_t n, std::vector<Bytes> records, std::vector<TestObject> children = {}) {
  TestObject o;
  o.number = n;
  o.records = std::move(records);
  o.children = std::move(children);
  return o;
}

// Fixture that swaps in the fake hooks and restores the saved ones. world_ owns the bytes the
// world is set up in, so it has to live as long as the records are used.
class ObjectScriptsTest : public testing::Test {
 protected:
  void SetUp() override {
    ran.clear();
    suspended = false;
    timerBits = 0;
    saved_ = ObjectScriptCalls;
    ObjectScriptCalls.runScript = FakeRun;
    ObjectScriptCalls.leftResumePoint = [] { return suspended; };
    ObjectScriptCalls.frameTimerFlags = [] { return timerBits; };
    savedSetup_ = WorldSetup;
    WorldSetup = {};
    AllocateSlotStore(SLOT_STORE_INITIAL_ENTRIES);
  }
  void TearDown() override {
    ObjectScriptCalls = saved_;
    WorldSetup = savedSetup_;
    // The index is cleared before world_ is released, so that it does not go on leading into freed
    // records.
    ClearObjectIndex();
    InstantiatedWorld = {};
    world_.reset();
  }
  // Sets up a world whose root has `children`.
  void Load(std::vector<TestObject> children, std::vector<Bytes> rootRecords = {}) {
    TestObject root = Object(0, std::move(rootRecords), std::move(children));
    world_ = std::make_unique<LowRecords>(WorldRecords({root}));
    SetUpWorldWithin(world_->bytes(), {});
  }
  void Pass() { RunObjectScripts(ObjectRecordOf(0)); }
  std::uint8_t* Record(int n) { return ObjectRecordOf(n); }
  // Adds bits to the field and leaves those already there, unlike the plain WriteU16LE calls that
  // set the triggers.
  void SetWord(int n, std::size_t field, std::uint32_t bits) {
    WriteU32LE(Record(n) + field, ReadU32LE(Record(n) + field) | bits);
  }

  std::unique_ptr<LowRecords> world_;
  ObjectScriptMachine saved_;
  WorldSetupServices savedSetup_;
};

TEST_F(ObjectScriptsTest, MainScriptsRunInTreeOrderWithoutTheRoot) {
  Load({Object(4, {Main(FINISH)}, {Object(2, {Main(FINISH)}, {Object(9, {Main(FINISH)})}),
                                   Object(6, {Main(FINISH)})}),
        Object(1, {Main(FINISH)})},
       {Main(FINISH)});
  Pass();
  // A parent comes before its children, and an object's whole subtree before its next sibling: 4,
  // then 2 with its child 9, then 6, then 1. The numbers are out of order on purpose of the check:
  // sorting by number would give another list. The root's own script is neither run nor counted.
  EXPECT_EQ(ran, (std::vector<Ran>{{4, 6}, {2, 6}, {9, 6}, {6, 6}, {1, 6}}));
  EXPECT_EQ(ObjectScriptPass.count, 5);
}

TEST_F(ObjectScriptsTest, DeadObjectHidesItsSubtreeAndScriptsOffSkipsOnlyItself) {
  Load({Object(1, {Main(FINISH)}, {Object(2, {Main(FINISH)})}),
        Object(3, {Main(FINISH)}, {Object(4, {Main(FINISH)})})});
  SetWord(1, OBJECT_FLAGS, OBJECT_FLAG_DEAD);
  SetWord(3, OBJECT_FLAGS, OBJECT_FLAG_SCRIPTS_OFF);
  Pass();
  // Object 2 is lost with its dead parent 1, while object 4 still runs under 3, which only has its
  // own scripts off.
  EXPECT_EQ(ran, (std::vector<Ran>{{4, 6}}));
}

TEST_F(ObjectScriptsTest, LaterScriptsRunOnlyAfterAFinishedOne) {
  struct Case {
    Behaviour main;
    std::vector<Ran> expected;
  };
  const Case cases[] = {
      {FINISH, {{1, 6}, {1, 8}, {1, 9}}},
      {KEEP_RUNNING, {{1, 6}}},
      {FAIL, {{1, 6}}},
  };
  for (const Case& c : cases) {
    ran.clear();
    Load({Object(1, {Main(c.main), Triggered(FINISH, 0x1), Timer(FINISH, 0x2)})});
    // Trigger and timer bits both match their masks, so the main script's status alone decides
    // whether the other two run.
    WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0x1);
    timerBits = 0x2;
    Pass();
    EXPECT_EQ(ran, c.expected) << int{c.main};
  }
}

TEST_F(ObjectScriptsTest, TriggeredScriptNeedsAMatchingBitAndResumesWhenSuspended) {
  Load({Object(1, {Triggered(SUSPEND, 0x4)}), Object(2, {Main(FINISH), Triggered(FINISH, 0x4)})});
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0x3);  // no bit of the mask
  WriteU16LE(Record(2) + OBJECT_TRIGGERS, 0x3);
  Pass();
  // Masks are tested bit by bit: 0x3 & 0x4 is 0, so neither triggered script starts, and object 2
  // runs only its main script.
  EXPECT_EQ(ran, (std::vector<Ran>{{2, 6}}));

  ran.clear();
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0x4);
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 8}, {2, 6}}));
  EXPECT_TRUE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TRIGGERED_SUSPENDED);
  EXPECT_EQ(ReadU16LE(Record(1) + OBJECT_TRIGGERS), 0x4);  // the pass leaves trigger bits alone

  // The trigger is gone but the suspended script goes on, and once it
  // finishes the mark is cleared.
  ran.clear();
  // With no trigger bit left, the suspension mark is the only thing that can start the script in
  // this pass.
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0);
  SetBehaviour(1, SLOT_TRIGGERED_SCRIPT, FINISH);
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 8}, {2, 6}}));
  EXPECT_FALSE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TRIGGERED_SUSPENDED);
  ran.clear();
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{2, 6}}));
}

TEST_F(ObjectScriptsTest, TimerScriptsRunOnTheirBitsOrWhenSuspended) {
  Load({Object(1, {Timer(SUSPEND, 0x2)}), Object(2, {Timer(FINISH, 0x4)})});
  Pass();  // no timer bit this frame
  EXPECT_TRUE(ran.empty());

  timerBits = 0x2;
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 9}}));
  EXPECT_TRUE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TIMER_SUSPENDED);

  ran.clear();
  timerBits = 0;
  Pass();  // only the suspended one
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 9}}));

  ran.clear();
  // 0x6 holds both 0x2 and 0x4, so the two timer scripts are due together; object 1 now finishes
  // and loses its mark.
  timerBits = 0x6;
  SetBehaviour(1, SLOT_TIMER_SCRIPT, FINISH);
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 9}, {2, 9}}));
  EXPECT_FALSE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TIMER_SUSPENDED);
}

TEST_F(ObjectScriptsTest, EndOfPassFromTheThirdObjectStopsEverythingAfterIt) {
  Load({Object(1, {Main(FINISH)}), Object(2, {Main(FINISH)}), Object(3, {Main(END_PASS), Timer(FINISH, 1)}),
        Object(4, {Main(FINISH)}), Object(5, {Main(FINISH)})});
  // The bit matches object 3's timer script, so only the end status keeps that script out, along
  // with objects 4 and 5.
  timerBits = 1;
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 6}, {2, 6}, {3, 6}}));
}

TEST_F(ObjectScriptsTest, EndOfPassFromATriggeredScriptKeepsItsSuspensionMark) {
  Load({Object(1, {Triggered(END_PASS, 1)}), Object(2, {Main(FINISH)})});
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 1);
  Pass();
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 8}}));
  // FakeRun leaves suspended false for END_PASS, so the mark does not come from a resume point. It
  // stays set because the pass ends here, where a finished script would have had it cleared.
  EXPECT_TRUE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TRIGGERED_SUSPENDED);
}

TEST_F(ObjectScriptsTest, ScriptThatDeletesItsObjectLetsThePassGoOn) {
  Load({Object(1, {Main(DELETE_SELF), Triggered(FINISH, 1)}), Object(2, {Main(FINISH)})});
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 1);
  Pass();
  // The main script returned 0 and the trigger matches, yet {1, 8} is absent: a finished status is
  // not enough once the object has left the index. Object 2 is still reached.
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 6}, {2, 6}}));
}

TEST_F(ObjectScriptsTest, CollectionModes) {
  Load({Object(1, {Main(FINISH)}, {Object(2, {Main(FINISH)})}), Object(3, {Main(FINISH)})});
  struct Case {
    int from;
    std::uint16_t mode;
    std::vector<std::uint16_t> listed;
  };
  // Started from object 1 with all three bits, the list takes the sibling 3 before the child 2.
  const Case cases[] = {
      {1, COLLECT_SELF, {1}},
      {1, COLLECT_SELF | COLLECT_CHILDREN, {1, 2}},
      {1, COLLECT_SELF | COLLECT_SIBLINGS | COLLECT_CHILDREN, {1, 3, 2}},
      {1, COLLECT_SIBLINGS, {}},  // siblings are walked but listed only with the children bit
  };
  for (const Case& c : cases) {
    CollectAndRunScripts(Record(c.from), c.mode);
    // The list is still in place after the scripts have run; only its first count entries belong
    // to this collection.
    std::vector<std::uint16_t> listed(ObjectScriptPass.list, ObjectScriptPass.list + ObjectScriptPass.count);
    EXPECT_EQ(listed, c.listed) << c.mode;
  }
}

TEST_F(ObjectScriptsTest, WithoutAScriptMachineNothingRuns) {
  Load({Object(1, {Main(FINISH)})});
  ObjectScriptCalls.runScript = nullptr;
  Pass();
  EXPECT_TRUE(ran.empty());
  // Objects are still collected when there is no machine to run them.
  EXPECT_EQ(ObjectScriptPass.count, 1);
}

TEST_F(ObjectScriptsTest, TheFrameRunsThePassOnTheWorldsRootWithItsTimerBits) {
  ResetFramePhases();
  Load({Object(1, {Main(FINISH), Timer(FINISH, 0x4)})});
  // Puts back the hook saved by SetUp, so the timer bits come from FrameTimerFlags and not from
  // the test's timerBits.
  ObjectScriptCalls.frameTimerFlags = saved_.frameTimerFlags;
  FrameTimerFlags = 0x4;
  ASSERT_EQ(FrameCalls.worldRoot(), Record(0));
  FrameCalls.runObjectScripts(FrameCalls.worldRoot());
  // This global is not restored by TearDown, so it is zeroed here before later tests can see it.
  FrameTimerFlags = 0;
  EXPECT_EQ(ran, (std::vector<Ran>{{1, 6}, {1, 9}}));
}

TEST_F(ObjectScriptsTest, TheScriptMachineRunsTheScriptsAndKeepsASuspendedOneGoing) {
  ObjectScriptCalls = saved_;  // the real machine
  ObjectScriptCalls.frameTimerFlags = [] { return timerBits; };
  // Resume block (nothing saved), wait for the next frame, end.
  const Bytes waits = {0x0E, 0, 0, 0, 0, 0, 0, 0x80, 0x00};
  Load({Object(1, {ScriptRecord(SLOT_SCRIPT, {0x00}), ScriptRecord(SLOT_TRIGGERED_SCRIPT, waits, 0x2)}),
        Object(2, {ScriptRecord(SLOT_SCRIPT, {0x00})})});
  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0x2);
  Pass();
  EXPECT_TRUE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TRIGGERED_SUSPENDED);
  // Object 2's main script was the last to run, so the machine's state names it and not the
  // suspended script of object 1.
  EXPECT_EQ(ScriptMachine.currentObject, 2);
  EXPECT_EQ(ScriptMachine.attributeIndex, SLOT_SCRIPT);

  WriteU16LE(Record(1) + OBJECT_TRIGGERS, 0);
  Pass();  // resumed after the wait, runs to its end
  EXPECT_FALSE(ReadU32LE(Record(1) + OBJECT_OPTIONS) & OPTION_TRIGGERED_SUSPENDED);
  // The resume data lies inside the script's own code, after the 6 bytes before the code and the
  // 1-byte opcode. It reads zero again once the script has run to its end.
  EXPECT_EQ(ReadU32LE(ObjectSlotRecord(1, SLOT_TRIGGERED_SCRIPT) + 6 + 1), 0u);
}

}  // namespace
