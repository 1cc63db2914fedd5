/*
 * Runs the calls that delete, add and replace viewpoints, gauges and pointer zones against a
 * configuration part held in memory. A test builds a record list with PartBuilder and hands it to
 * Install, which fills ConfigurationBank and rebuilds the viewpoint table; the edits then name
 * their targets by number. Results are read back in two ways, through the table and by walking the
 * records in DriverEnv.configuration, so a table that no longer matches its part shows up. Record
 * pointers are fetched again after an edit, since an edit can move the part.
 */
#include "engine/viewpoint_editing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/config_records.h"
#include "engine/tests/viewpoint_test_support.h"
#include "world/memory_blocks.h"
#include "world/part_banks.h"

namespace {

// A 119-byte viewpoint record body with its gauges.
std::vector<std::uint8_t> ViewpointBody(std::uint16_t flags, std::int16_t next, std::int16_t zone,
                                        const std::vector<std::uint16_t>& gaugeVariables = {}) {
  ViewpointRecord r{};
  r.winflags = flags;
  r.nextwin = next;
  r.zonerecord = zone;
  // The index fields need -1 because 0 is a real record number: zonerecord 0 names the first
  // pointer-zone record in these tests.
  r.keyrecord = -1;
  r.backpicture = -1;
  r.backdrop = -1;
  r.zoom = 8192;
  // The count and the appended blocks come from the same vector, so the two cannot disagree.
  r.gaugecount = static_cast<std::uint16_t>(gaugeVariables.size());
  std::vector<std::uint8_t> body(sizeof r);
  std::memcpy(body.data(), &r, sizeof r);
  for (std::uint16_t variable : gaugeVariables) {
    std::vector<std::uint8_t> gauge(GAUGE_SIZE, 0);
    WriteU16LE(gauge.data() + 8, 1);  // a number gauge
    WriteU16LE(gauge.data() + 10, variable);
    body.insert(body.end(), gauge.begin(), gauge.end());
  }
  return body;
}

// A pointer-zone body: a u16 count, then that many blocks. A block starts with its own number from
// 1, so a test can tell which zone it reads; Zones(3) marks its blocks 1, 2 and 3.
std::vector<std::uint8_t> Zones(std::uint16_t count) {
  std::vector<std::uint8_t> body(2 + POINTER_ZONE_SIZE * count, 0);
  WriteU16LE(body.data(), count);
  for (std::uint16_t i = 0; i < count; ++i) WriteU16LE(body.data() + 2 + POINTER_ZONE_SIZE * i, i + 1);
  return body;
}

class ViewpointEditingTest : public ViewpointTest {
 protected:
  void Install(PartBuilder& records) {
    const std::vector<std::uint8_t> list = records.Finish();
    std::vector<std::uint8_t> part(PART_HEADER_SIZE, 0);
    part.insert(part.end(), list.begin(), list.end());
    ASSERT_TRUE(FillPartBank(ConfigurationBank, part.data(), static_cast<std::uint32_t>(part.size()), 64));
    SetConfigurationParts({ConfigurationBank.buffer, ConfigurationBank.capacity, ConfigurationBank.used},
                          {nullptr, 0, 0});
    // Comes after the part is set: SetUp left seven records from Views() in the table, and the
    // rebuild has to replace them with the installed ones.
    RebuildViewpointTable();
    ViewpointChainHead = 1;
    CurrentViewpoint = 1;
    // The camera rides the current viewpoint, as every frame leaves it.
    LoadCameraFrom(ViewpointAt(1));
  }
  // Detaches the part before its bank is freed, so that no span is left on released memory. The
  // base class comes last and puts back the saved table and spans.
  void TearDown() override {
    SetConfigurationParts({nullptr, 0, 0}, {nullptr, 0, 0});
    FreePartBank(ConfigurationBank);
    ViewpointTest::TearDown();
  }
  // The chain's links, from the head.
  std::vector<int> Chain() {
    std::vector<int> numbers;
    // The step limit ends the walk on a chain that loops. A link to an empty entry is still
    // listed, then ends the walk.
    for (int n = ViewpointChainHead, steps = 0; n >= 0 && steps < 60; ++steps) {
      numbers.push_back(n);
      n = ViewpointAt(n) != nullptr ? ViewpointAt(n)->nextwin : -1;
    }
    return numbers;
  }
  int CountKind(std::uint16_t kind) {
    int n = 0;
    ConfigurationRecordWalk walk(DriverEnv.configuration);
    ConfigRecord r;
    while (walk.Next(&r)) n += r.kind == kind;
    return n;
  }
};

// Taking 3 out links 2 to the old 4, and the numbers above 3 drop by one: 1, 2, 4, 5 becomes 1, 2,
// 3, 4.
TEST_F(ViewpointEditingTest, DeletingAViewpointRenumbersTheLinksBehindIt) {
  PartBuilder records;
  for (int n = 1; n <= 5; ++n) {
    records.Record(CONFIG_VIEWPOINT, ViewpointBody(n == 1 ? WIN_GROUP : WIN_FULL, n < 5 ? n + 1 : -1, n == 1 ? 0 : -1));
  }
  records.Record(CONFIG_POINTER_ZONES, Zones(1));
  Install(records);
  ASSERT_EQ(Chain(), (std::vector<int>{1, 2, 3, 4, 5}));
  ASSERT_EQ(DeleteViewpoint(3), 0);
  EXPECT_EQ(Chain(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(CountKind(CONFIG_VIEWPOINT), 4);
  EXPECT_EQ(CountKind(CONFIG_POINTER_ZONES), 1);  // still used by the group head
  // The bank follows the part the edit moved.
  EXPECT_EQ(ConfigurationBank.buffer, ConfigurationPart.buffer);
  EXPECT_EQ(ConfigurationBank.used, ConfigurationPart.used);
}

TEST_F(ViewpointEditingTest, DeletingTheLastViewpointLeavesOneFullDisplayGroup) {
  PartBuilder records;
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_GROUP, -1, 0, {7}));
  records.Record(CONFIG_POINTER_ZONES, Zones(3));
  Install(records);
  ASSERT_EQ(DeleteViewpoint(1), 0);
  ASSERT_EQ(CountKind(CONFIG_VIEWPOINT), 1);
  ASSERT_EQ(CountKind(CONFIG_POINTER_ZONES), 1);
  const ViewpointRecord* r = ViewpointAt(1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(V(r->winflags), WIN_FULL | WIN_ASPECT | WIN_GROUP);
  EXPECT_EQ(V(r->gaugecount), 0);
  EXPECT_EQ(V(r->nextwin), -1);
  EXPECT_EQ(CurrentViewpoint, 1);
  // Entry 0 is counted too, so one viewpoint gives 2.
  EXPECT_EQ(ViewpointPointerCount, 2);
  EXPECT_EQ(ReadU16LE(PointerZoneSelection), 1);  // the fresh zone record
}

// A gauge removed from the middle keeps its block, so the gauges behind it keep their numbers. The
// count goes 4, 4 (gauge 2 marked), 3 (gauge 4 cut off), 1 (gauge 3 and the marked 2 cut off).
TEST_F(ViewpointEditingTest, RemovedGaugesInTheMiddleStayMarkedUntilTheyAreLast) {
  PartBuilder records;
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_GROUP, -1, -1, {11, 12, 13, 14}));
  Install(records);
  // The entry forms count gauges from 1.
  ASSERT_EQ(RemoveGaugeEntry(1, 2), 0);
  EXPECT_EQ(V(ViewpointAt(1)->gaugecount), 4);
  ASSERT_EQ(RemoveGaugeEntry(1, 4), 0);
  EXPECT_EQ(V(ViewpointAt(1)->gaugecount), 3);
  ASSERT_EQ(RemoveGaugeEntry(1, 3), 0);  // gauges 3 and 2 both go now
  EXPECT_EQ(V(ViewpointAt(1)->gaugecount), 1);
  EXPECT_EQ(V(CameraRecord.gaugecount), 1);  // the camera follows the record
  EXPECT_EQ(RemoveGaugeEntry(1, 2), -1);
  // Appended again behind the last one.
  std::uint8_t gauge[GAUGE_SIZE] = {};
  WriteU16LE(gauge + 10, 21);
  // Number 9 lies beyond the count of 1, so the gauge is appended and its number from 1, here 2,
  // comes back.
  EXPECT_EQ(AddGaugeEntry(gauge, 1, 9), 2);
  EXPECT_EQ(V(ViewpointAt(1)->gaugecount), 2);
  const auto* body = reinterpret_cast<const std::uint8_t*>(ViewpointAt(1));
  EXPECT_EQ(ReadU16LE(body + VIEWPOINT_RECORD_SIZE + GAUGE_SIZE + 10), 21);
  ConfigurationRecordWalk walk(DriverEnv.configuration);
  ConfigRecord r;
  ASSERT_TRUE(walk.Next(&r));
  // The body has shrunk to two gauge blocks, so removed gauges at the end are cut out of the
  // record, not just left uncounted.
  EXPECT_EQ(r.bodyLength, VIEWPOINT_RECORD_SIZE + 2u * GAUGE_SIZE);
}

TEST_F(ViewpointEditingTest, ReplacingAZoneWritesOnlyTheZone) {
  PartBuilder records;
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_GROUP, -1, 0));
  records.Record(CONFIG_POINTER_ZONES, Zones(2));
  Install(records);
  std::uint8_t zone[POINTER_ZONE_SIZE];
  std::memset(zone, 0x5A, sizeof zone);
  // Zones count from 0, unlike gauges. Index 0 exists, so it is overwritten in place and the
  // second zone keeps its mark of 2.
  EXPECT_EQ(AddPointerZoneEntry(zone, 0, 0), 0);
  ConfigurationRecordWalk walk(DriverEnv.configuration);
  ConfigRecord r;
  ASSERT_TRUE(walk.Next(&r));
  ASSERT_TRUE(walk.Next(&r));
  ASSERT_EQ(r.kind, CONFIG_POINTER_ZONES);
  EXPECT_EQ(ReadU16LE(r.body), 2);
  EXPECT_EQ(r.body[2], 0x5A);
  EXPECT_EQ(r.body[2 + POINTER_ZONE_SIZE], 2);
  // Beyond the count: appended, its index the old count.
  EXPECT_EQ(AddPointerZoneEntry(zone, 0, 40), 2);
  // Three zones are there after the append. Removing index 0 takes its block out at once, leaving
  // two, and index 5 is refused.
  EXPECT_EQ(RemovePointerZoneEntry(0, 0), 0);
  EXPECT_EQ(RemovePointerZoneEntry(0, 5), -1);
  ConfigurationRecordWalk again(DriverEnv.configuration);
  ASSERT_TRUE(again.Next(&r));
  ASSERT_TRUE(again.Next(&r));
  EXPECT_EQ(ReadU16LE(r.body), 2);
  EXPECT_EQ(r.bodyLength, 2 + 2u * POINTER_ZONE_SIZE);
}

TEST_F(ViewpointEditingTest, AnAddedViewpointJoinsItsGroup) {
  PartBuilder records;
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_GROUP, 2, 0));
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_FULL, 3, -1));
  records.Record(CONFIG_VIEWPOINT, ViewpointBody(WIN_GROUP, -1, 0));
  records.Record(CONFIG_POINTER_ZONES, Zones(1));
  Install(records);
  const std::vector<std::uint8_t> added = ViewpointBody(WIN_FULL, -1, -1);
  // The record gets the next free number, 4, but is linked in at the end of the group of viewpoint
  // 1, before the next head, 3.
  ASSERT_EQ(AddViewpointEntry(added.data(), 1), 4);
  EXPECT_EQ(Chain(), (std::vector<int>{1, 2, 4, 3}));
  // A new group head of its own gets a pointer-zone record.
  const std::vector<std::uint8_t> group = ViewpointBody(WIN_GROUP, -1, -1);
  ASSERT_EQ(AddViewpoint(group.data(), 3), 5);
  EXPECT_EQ(Chain(), (std::vector<int>{1, 2, 4, 3, 5}));
  EXPECT_EQ(CountKind(CONFIG_POINTER_ZONES), 2);
  // The head came with -1; record 0 was already there, so its new zone record is number 1.
  EXPECT_EQ(V(ViewpointAt(5)->zonerecord), 1);
}

}  // namespace
