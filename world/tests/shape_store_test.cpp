/*
 * Tests the shape store on banks put together byte by byte. The builders at the top make records
 * and join them into runs closed by 0xFFFF; ShapePart lays the runs behind a header and adds a
 * name list, and InstalledBank makes the part the current bank. The tests then edit, compare,
 * check, import and extract shapes and read the result back through global tables. Run 0 is shape
 * -1, so run numbers are one above shape numbers. An import takes two steps: ImportShapes gives a
 * table with the file's numbers, and MergeImportedShapes puts the bank's numbers into it.
 */
#include "world/shape_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/alert_box.h"
#include "engine/base/system_messages.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "platform/tests/test_folder.h"
#include "world/part_edit_state.h"
#include "world/part_format.h"
#include "world/tests/alert_recorder.h"
#include "world/tests/bank_fixture.h"

namespace {

using Rec = std::vector<std::uint8_t>;

// A head of four words, then four words a point, so Points(3) claims 8 + 8 * 3 = 32 bytes. The
// second word of a point is its place, which makes the points of one record distinct.
Rec Points(std::uint16_t count) {
  Bytes r;
  r.u16(SHAPE_RECORD_POINTS).u16(static_cast<std::uint16_t>(8 + 8 * count)).u16(count).u16(1);
  for (int i = 0; i < count; ++i) r.u16(0).u16(static_cast<std::uint16_t>(i)).u16(0).u16(0);
  return r.b;
}
Rec Edges(const std::vector<std::pair<int, int>>& edges) {
  Bytes r;
  r.u16(SHAPE_RECORD_EDGES).u16(static_cast<std::uint16_t>(6 + 4 * edges.size())).u16(static_cast<std::uint16_t>(edges.size()));
  for (auto [a, b] : edges) r.u16(static_cast<std::uint16_t>(a)).u16(static_cast<std::uint16_t>(b));
  return r.b;
}
// Facets differ in length, so the body is built first and the record's size taken from it. A facet
// is a count byte, a zero byte and a word, then one word an edge: the triangle's takes 4 + 2 * 3 =
// 10 bytes and its record 16.
Rec Facets(const std::vector<std::vector<std::uint16_t>>& facets) {
  Bytes body;
  for (const auto& f : facets) {
    body.u8(static_cast<std::uint8_t>(f.size())).u8(0).u16(1);
    for (std::uint16_t e : f) body.u16(e);
  }
  Bytes r;
  r.u16(SHAPE_RECORD_FACETS).u16(static_cast<std::uint16_t>(6 + body.size())).u16(static_cast<std::uint16_t>(facets.size())).add(body.b);
  return r.b;
}
Rec Colours(std::uint16_t kind, const std::vector<std::uint8_t>& colours) {
  Bytes r;
  r.u16(kind).u16(static_cast<std::uint16_t>(4 + colours.size())).add(colours);
  return r.b;
}
Rec Shape(const std::vector<Rec>& records) {
  Bytes r;
  for (const Rec& rec : records) r.add(rec);
  r.u16(0xFFFF);
  return r.b;
}
// Numbers 0 to 7 are the box corners, which need no record, and a shape's own points follow from
// 8; three points are 8, 9 and 10. The whole run is 32 + 18 + 16 + 5 + 2 = 73 bytes.
Rec Triangle(std::uint8_t colour = 5) {
  return Shape({Points(3), Edges({{8, 9}, {9, 10}, {10, 8}}), Facets({{0, 1, 2}}), Colours(3, {colour})});
}
Rec Square() {
  return Shape({Edges({{0, 1}, {1, 3}, {3, 2}, {2, 0}}), Facets({{0, 1, 2, 3}}), Colours(3, {7})});
}
Rec Marker() { return Shape({Points(1), Colours(6, std::vector<std::uint8_t>(12, 0))}); }

struct Named {
  Rec run;
  const char* name;  // null: no name
};

// A shape part; entry 0 is the default shape (number -1).
Bytes ShapePart(const std::vector<Named>& shapes, bool withNames = true) {
  Bytes p = PartHead("SHAP");
  for (const Named& s : shapes) p.add(s.run);
  p.u16(0xFFFF);
  if (!withNames) return p;
  // The offset is set before the list is written, while the size is still the place where the list
  // will start. The list's first run is left empty.
  SetNameListOffset(p, static_cast<std::uint32_t>(p.size()));
  p.u16(0xFFFF);
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    if (shapes[i].name == nullptr) continue;
    // A name record is three words and a field of 32 bytes, 38 in all. Entry i gets number i - 1,
    // so entry 0 is written as 0xFFFF.
    p.u16(SHAPE_NAME_KIND).u16(38).u16(static_cast<std::uint16_t>(static_cast<int>(i) - 1)).text(shapes[i].name, 32).u16(0xFFFF);
  }
  p.u16(0xFFFF);
  return p;
}

std::string NameOf(int number) {
  // The cast turns -1 into 0xFFFF, the number ShapePart writes for the default shape. The name
  // begins behind the record's three words.
  const std::uint8_t* r = FindShapeItemRecord(static_cast<std::uint16_t>(number), SHAPE_NAME_KIND);
  return r != nullptr ? reinterpret_cast<const char*>(r + 6) : "<none>";
}

// Shape s's run in the bank.
Rec BankRun(int s) {
  const auto* start = static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[s]));
  const auto* end = static_cast<const std::uint8_t*>(PointerFrom32(ShapeTable[s + 1]));
  // The last shape has no next entry to end at, so its records are stepped over by their sizes,
  // and the end word is counted in as it is for the others.
  if (end == nullptr) {
    end = start;
    while (ReadU16LE(end) != 0xFFFF) end += ReadU16LE(end + 2);
    end += 2;
  }
  return {start, end};
}

// Counts the default shape too, so a bank whose highest shape is 3 gives 5. The limit ends the
// count when no entry is zero.
int RunCount() {
  int n = 0;
  while (n < SHAPE_RUN_LIMIT && ShapeIndex.runs[n] != 0) ++n;
  return n;
}

class ShapeStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetAlerts(DIALOGUE_RESULT_OK);
    RestoreBuiltInSystemMessages();
    PartModifiedFlags = 0;
    OutOfMemoryFlag = 0;
    ImportColourMap = nullptr;
    QuietPartErrors = 0;
    VersionQuestionMode = 0;
  }
  void TearDown() override {
    SetLowArenaFaultHook(nullptr);
    RestoreBuiltInSystemMessages();
    DropImportedShapes();
    // May still point at a map on the stack of the test that has just ended.
    ImportColourMap = nullptr;
    ShapeNameList = {nullptr, nullptr};
  }
};

TEST_F(ShapeStoreTest, IndexPointsAtRunsEdgesAndFacets) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), "  Group  "}, {Square(), " Cube "}, {Triangle(), nullptr}}).b);
  RebuildShapeIndex();
  EXPECT_EQ(RunCount(), 3);
  EXPECT_EQ(ShapeIndex.runs[0], Address32(bank.data() + 256));
  // ShapeTable starts one run later than ShapeIndex.runs, so shape 0 is run 1. A run that lacks a
  // record has 0 in its place, as the marker has for edges; otherwise the entry leads past kind
  // and size to the count.
  EXPECT_EQ(ShapeTable[0], ShapeIndex.runs[1]);
  EXPECT_EQ(ShapeIndex.edges[0], 0u);
  EXPECT_EQ(ReadU16LE(PointerFrom32(ShapeIndex.edges[1])), 4);  // the edge count
  EXPECT_EQ(ReadU16LE(PointerFrom32(ShapeIndex.facets[2])), 1);
  EXPECT_EQ(BankRun(1), Triangle());
  EXPECT_EQ(NameOf(-1), "  Group  ");
  EXPECT_EQ(NameOf(0), " Cube ");
}

TEST_F(ShapeStoreTest, ClearedShapesAreReusedLowestFirst) {
  std::vector<Named> shapes = {{Marker(), nullptr}};
  for (int i = 0; i < 10; ++i) shapes.push_back({Square(), nullptr});
  InstalledBank bank(ShapeBankFields, ShapePart(shapes).b, 0);
  EXPECT_EQ(ClearShape(7), 0);
  EXPECT_EQ(ClearShape(3), 0);
  // A cleared shape keeps its place with a run cut from 47 bytes to 18 and the free name, so the
  // shapes above it keep their numbers.
  EXPECT_EQ(NameOf(7), FREE_SHAPE_NAME);
  EXPECT_EQ(BankRun(7).size(), 18u);
  EXPECT_EQ(PartModifiedFlags, 0x0004);
  // The lowest free number, 3, is taken before 7 although 7 was cleared first. A number outside
  // the store, 4000, is handled like -1; with no free shape left the next one goes behind shape 9.
  EXPECT_EQ(ReplaceShape(Triangle().data(), "Tri", -1), 3);
  EXPECT_EQ(ReplaceShape(Triangle(9).data(), "Tri2", 4000), 7);
  EXPECT_EQ(ReplaceShape(Triangle().data(), "Tri3", -1), 10);  // appended
  EXPECT_EQ(NameOf(3), "Tri");
  EXPECT_EQ(NameOf(7), "Tri2");
  EXPECT_EQ(BankRun(7), Triangle(9));
  EXPECT_EQ(RunCount(), 12);
  EXPECT_TRUE(CheckShapePart(bank.data(), bank.used()));
}

TEST_F(ShapeStoreTest, ClearOutsideTheStoreChangesNothing) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}, {Square(), nullptr}}).b);
  const std::vector<std::uint8_t> before = bank.bytes();
  for (std::int16_t n : {-1, 1, 4999, 5000}) EXPECT_EQ(ClearShape(n), -1) << n;
  EXPECT_EQ(bank.bytes(), before);
}

TEST_F(ShapeStoreTest, FullStore) {
  std::vector<Named> shapes = {{Marker(), nullptr}};
  for (int i = 0; i < SHAPE_LIMIT; ++i) shapes.push_back({Square(), nullptr});
  InstalledBank bank(ShapeBankFields, ShapePart(shapes).b);
  EXPECT_EQ(ReplaceShape(Triangle().data(), "Last", 4999), 4999);
  EXPECT_EQ(BankRun(4999), Triangle());
  const std::vector<std::uint8_t> before = bank.bytes();
  EXPECT_EQ(ReplaceShape(Triangle().data(), "More", -1), -1);
  EXPECT_EQ(bank.bytes(), before);
  EXPECT_TRUE(RecordedAlerts().empty());
}

TEST_F(ShapeStoreTest, FirstNameMakesANameList) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}}, false).b);
  // The part has no name list yet. Shape 0 is one past the end, so the run is appended, and a list
  // is made to hold its name.
  EXPECT_EQ(ReplaceShape(Square().data(), "Box", 0), 0);
  const std::uint32_t names = ReadU32LE(bank.data() + PART_HEADER_NAME_LIST);
  ASSERT_NE(names, 0u);
  EXPECT_EQ(ReadU16LE(bank.data() + names), 0xFFFF);  // the empty first run
  EXPECT_EQ(NameOf(0), "Box");
  EXPECT_TRUE(CheckShapePart(bank.data(), bank.used()));
}

// A NameList offset outside the part: the part is refused, and an edit of a
// bank that holds one never moves the offset into the header.
TEST_F(ShapeStoreTest, ANameListOutsideThePartIsRefusedAndNeverMoved) {
  // 0xFFFFFFF0 moved up by the 73 bytes of a triangle's run would wrap round to 57, inside the
  // header; 0x10 lies there already, and 0x7FFFFFFF is far past the end.
  for (std::uint32_t offset : {0xFFFFFFF0u, 0x10u, 0x7FFFFFFFu}) {
    std::vector<std::uint8_t> part = ShapePart({{Marker(), nullptr}, {Square(), nullptr}}).b;
    WriteU32LE(part.data() + PART_HEADER_NAME_LIST, offset);
    EXPECT_FALSE(CheckShapePart(part.data(), static_cast<std::uint32_t>(part.size()))) << offset;
    InstalledBank bank(ShapeBankFields, part);
    ReplaceShape(Triangle().data(), "Tri", 1);  // grows the run of shape 1 and names it
    // The list that was no list stays where it was, or a new one is made
    // inside the part; never one that leads into the header.
    const std::uint32_t names = ReadU32LE(bank.data() + PART_HEADER_NAME_LIST);
    EXPECT_TRUE(names == offset || (names >= PART_HEADER_SIZE && names < bank.used())) << offset;
    EXPECT_EQ(std::vector<std::uint8_t>(bank.data(), bank.data() + PART_HEADER_NAME_LIST),
              std::vector<std::uint8_t>(part.begin(), part.begin() + PART_HEADER_NAME_LIST))
        << "nothing is written into the header";
  }
}

// A NameList that starts inside the part's own runs, or on the word that ends
// them, is refused: naming a shape would write its name over shape data.
TEST_F(ShapeStoreTest, ANameListInsideTheRunsIsRefused) {
  const std::vector<std::uint8_t> valid = ShapePart({{Marker(), nullptr}, {Square(), nullptr}}).b;
  ASSERT_TRUE(CheckShapePart(valid.data(), static_cast<std::uint32_t>(valid.size())));
  const std::uint32_t names = ReadU32LE(valid.data() + PART_HEADER_NAME_LIST);
  ASSERT_GT(names, PART_HEADER_SIZE + 2u);
  // The marker's 34 bytes and the square's 47 follow the 256 of the header, so the list's end word
  // is at 337 and the names start at 339. The words at 335 and 337 read 0xFFFF, as an empty first
  // name run does, so an offset has to be judged by its place and not by what it points at.
  const std::uint32_t listEnd = names - 2;
  ASSERT_EQ(ReadU16LE(valid.data() + listEnd), 0xFFFF);
  const struct {
    std::uint32_t offset;
    bool accepted;
  } cases[] = {
      {PART_HEADER_SIZE, false},      // the first run's first record
      {PART_HEADER_SIZE + 8, false},  // inside the first run
      {listEnd - 2, false},           // the last run's end word
      {listEnd, false},               // the list's end word
      {names, true},                  // where the part has it
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> part = valid;
    WriteU32LE(part.data() + PART_HEADER_NAME_LIST, c.offset);
    EXPECT_EQ(CheckShapePart(part.data(), static_cast<std::uint32_t>(part.size())), c.accepted) << c.offset;
  }
}

TEST_F(ShapeStoreTest, LongNamesAreCut) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}}).b);
  const std::string longName(40, 'n');
  EXPECT_EQ(ReplaceShape(Square().data(), longName.c_str(), -1), 0);
  EXPECT_EQ(NameOf(0), std::string(31, 'n'));
}

struct DifferCase {
  const char* what;
  Rec a, b;
  std::int16_t differ;
};

TEST_F(ShapeStoreTest, ShapesDifferCases) {
  // Facets decide: when neither side has any, the shapes count as equal whatever their points and
  // colours. With facets, the edges, points and kind 3 colours must match too, and a colour table
  // of another length is a difference.
  const std::vector<DifferCase> cases = {
      {"equal", Triangle(), Triangle(), 0},
      {"no facets on either side", Shape({Points(3), Colours(3, {1})}), Shape({Points(1), Colours(3, {2, 3})}), 0},
      {"facet counts", Triangle(), Square(), 1},
      {"edges differ", Shape({Points(3), Edges({{8, 9}}), Facets({{0}})}),
       Shape({Points(3), Edges({{9, 10}}), Facets({{0}})}), 1},
      {"points differ", Shape({Points(3), Edges({{8, 9}}), Facets({{0}})}),
       Shape({Points(2), Edges({{8, 9}}), Facets({{0}})}), 1},
      {"colour table", Triangle(5), Triangle(6), 1},
      {"colour table length", Triangle(5), Shape({Points(3), Edges({{8, 9}, {9, 10}, {10, 8}}), Facets({{0, 1, 2}}), Colours(3, {5, 5})}), 1},
      {"kind 4 is not compared",
       Shape({Points(3), Edges({{8, 9}, {9, 10}, {10, 8}}), Facets({{0, 1, 2}}), Colours(4, {1})}),
       Shape({Points(3), Edges({{8, 9}, {9, 10}, {10, 8}}), Facets({{0, 1, 2}}), Colours(4, {2})}), 0},
  };
  for (const DifferCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShapesDiffer(c.a.data(), static_cast<std::uint32_t>(c.a.size()), c.b.data(),
                           static_cast<std::uint32_t>(c.b.size())),
              c.differ);
  }
}

TEST_F(ShapeStoreTest, CheckShapeRunCases) {
  Rec truncated = Triangle();
  // Takes off the end word and the last two bytes of the 5-byte colour record, so the walk meets
  // the end of the data in the middle of a record.
  truncated.erase(truncated.end() - 4, truncated.end());
  Rec longFacet = Shape({Edges({{0, 1}}), {2, 0, 10, 0, 1, 0, 9, 0, 1, 0}});
  // Points(2) gives 8 and 9, so an edge to 10 is refused. In a facet's edge word the top bit marks
  // the edge as reversed: 0x8000 is still edge 0 and is accepted. The raw edge record of 6 bytes
  // claims 9 edges and has room for none.
  const std::pair<const char*, std::pair<Rec, bool>> cases[] = {
      {"triangle", {Triangle(), true}},
      {"box corners only", {Square(), true}},
      {"edge to a missing point", {Shape({Points(2), Edges({{8, 10}})}), false}},
      {"edge past the corners without points", {Shape({Edges({{0, 8}})}), false}},
      {"facet to a missing edge", {Shape({Edges({{0, 1}}), Facets({{1}})}), false}},
      {"reversed edge reference", {Shape({Edges({{0, 1}}), Facets({{0x8000}})}), true}},
      {"facet past its record", {longFacet, false}},
      {"edge count past its record", {Shape({{1, 0, 6, 0, 9, 0}}), false}},
      {"no end", {truncated, false}},
  };
  for (const auto& [what, c] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(CheckShapeRun(c.first.data(), static_cast<std::uint32_t>(c.first.size())), c.second);
  }
}

TEST_F(ShapeStoreTest, BrokenRunsAreRefused) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}, {Square(), nullptr}}).b);
  const std::vector<std::uint8_t> before = bank.bytes();
  EXPECT_EQ(ReplaceShape(Shape({Points(1), Edges({{8, 12}})}).data(), "Bad", 0), -1);
  EXPECT_EQ(ReplaceShape(nullptr, "Bad", 0), -1);
  EXPECT_EQ(bank.bytes(), before);
}

// A bank of about 1000 bytes: growing it by half again needs a bigger block.
Bytes RoomyPart() {
  std::vector<Named> shapes = {{Marker(), nullptr}};
  for (int i = 0; i < 20; ++i) shapes.push_back({Square(), nullptr});
  return ShapePart(shapes);
}

TEST_F(ShapeStoreTest, GrowthFailureAlertsAndSetsTheFlag) {
  InstalledBank bank(ShapeBankFields, RoomyPart().b, 0);
  SetLowArenaFaultHook([](std::size_t) { return true; });
  EXPECT_EQ(ReplaceShape(Triangle().data(), "T", -1), -1);
  EXPECT_EQ(OutOfMemoryFlag, 1);
  ASSERT_EQ(RecordedAlerts().size(), 1u);
  EXPECT_EQ(RecordedAlerts()[0].captionKind, 3);
}

TEST_F(ShapeStoreTest, GrowthFailureStepsAnImportPastItsChunk) {
  InstalledBank bank(ShapeBankFields, RoomyPart().b, 0);
  std::uint8_t stack[64] = {};
  stack[1] = 16;
  WriteU32LE(stack + 2, 20);
  WriteU32LE(stack + 10, 256);
  PartEditState = stack;
  SetLowArenaFaultHook([](std::size_t) { return true; });
  const Rec run = Triangle();
  InsertShapeBytes(bank.data() + 256, static_cast<std::int32_t>(run.size()), 0, nullptr, run.data());
  EXPECT_EQ(PartEditState, stack + 34);
  // The pointer leads into this test's own array and the fixture does not reset it, so it must be
  // cleared before the array goes.
  PartEditState = nullptr;
}

// Two worlds: the bank, and a shape part written to a file and imported.
class ShapeImportTest : public ShapeStoreTest {
 protected:
  std::string WritePart(const Bytes& part) {
    const std::string folder = MakeTestFolder("shape-import");
    const std::string path = folder + "/OTHER.SHP";
    EXPECT_EQ(WriteWholeFile(path.c_str(), part.b.data(), static_cast<std::int32_t>(part.size())),
              static_cast<std::int32_t>(part.size()));
    return path;
  }
  static std::vector<std::pair<std::string, std::int32_t>> Table(const std::uint8_t* table) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    // An entry is a 32-bit name address, a 32-bit number and one byte, 9 bytes in all; a zero
    // address ends the table.
    for (const std::uint8_t* e = table; ReadU32LE(e) != 0; e += SHAPE_TABLE_ENTRY_SIZE) {
      out.emplace_back(static_cast<const char*>(PointerFrom32(ReadU32LE(e))), ReadI32LE(e + 4));
    }
    return out;
  }
};

TEST_F(ShapeImportTest, MergeReusesEqualShapesAndRenamesClashes) {
  SystemMessageTable[504] = "[%d]";
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), "Group"}, {Square(), "Box[new]"}, {Triangle(), "Tri"}}).b, 0);
  const std::string path = WritePart(ShapePart({{Marker(), "Group"},
                                                {Triangle(), "Same"},
                                                {Triangle(8), "Box[new]"},
                                                {Square(), FREE_SHAPE_NAME},
                                                {Triangle(9), "Fresh"}}));
  std::uint8_t* table = ImportShapes(path.c_str());
  ASSERT_NE(table, nullptr);
  // The file's shape 2 carries the free name and is left out, so the numbers go from 1 to 3. They
  // are still the file's numbers, which the merge replaces.
  EXPECT_EQ(Table(table), (std::vector<std::pair<std::string, std::int32_t>>{
                              {"Group", -1}, {"Same", 0}, {"Box[new]", 1}, {"Fresh", 3}}));
  EXPECT_EQ(MergeImportedShapes(table), 0);
  // Equal shapes answer the bank's numbers; new ones are appended.
  const std::int32_t numbers[] = {ReadI32LE(table + 4), ReadI32LE(table + 13), ReadI32LE(table + 22),
                                  ReadI32LE(table + 31)};
  // Same equals the bank's Tri and takes its number 1 without a new run. Triangle(8) clashes with
  // Box[new] by name alone, so it is appended as 2 with [new] replaced through message 504; Fresh
  // follows as 3.
  EXPECT_EQ(numbers[0], -1);
  EXPECT_EQ(numbers[1], 1);
  EXPECT_EQ(numbers[2], 2);
  EXPECT_EQ(numbers[3], 3);
  EXPECT_EQ(NameOf(2), "Box[3]");
  EXPECT_EQ(NameOf(3), "Fresh");
  EXPECT_EQ(BankRun(2), Triangle(8));
  EXPECT_EQ(RunCount(), 5);
  EXPECT_TRUE(CheckShapePart(bank.data(), bank.used()));
  FreeMemory(table);
  // Nothing is held any more.
  EXPECT_EQ(MergeImportedShapes(nullptr), 0);
}

TEST_F(ShapeImportTest, StrayBytesBeforeTheNameListAreDropped) {
  Bytes part = ShapePart({{Marker(), nullptr}, {Square(), "Box"}});
  // Eight stray bytes between the run list and the NameList.
  const std::uint32_t names = ReadU32LE(part.b.data() + PART_HEADER_NAME_LIST);
  // The list moves from 339 to 347, and the header's offset must follow it, or it would lead to
  // the stray bytes.
  part.b.insert(part.b.begin() + names, 8, 0xAB);
  SetNameListOffset(part, names + 8);
  InstalledBank bank(ShapeBankFields, part.b);
  std::uint8_t* table = ImportShapes(WritePart(ShapePart({{Marker(), nullptr}, {Triangle(), "Tri"}})).c_str());
  ASSERT_NE(table, nullptr);
  // The import alone has already closed the gap, before anything is merged: the list is back at
  // 339.
  EXPECT_EQ(ReadU32LE(bank.data() + PART_HEADER_NAME_LIST), names);
  EXPECT_EQ(MergeImportedShapes(table), 0);
  EXPECT_TRUE(CheckShapePart(bank.data(), bank.used()));
  EXPECT_EQ(NameOf(0), "Box");
  EXPECT_EQ(NameOf(1), "Tri");
  FreeMemory(table);
}

TEST_F(ShapeImportTest, ColourMapAppliesToImportedColours) {
  std::uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = static_cast<std::uint8_t>(255 - i);
  ImportColourMap = map;
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}, {Triangle(250), "Tri"}}).b);
  const std::string path = WritePart(ShapePart({{Marker(), nullptr}, {Triangle(5), "Tri"}}));
  std::uint8_t* table = ImportShapes(path.c_str());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(MergeImportedShapes(table), 0);
  // Colour 5 became 250: the same as the bank's shape 0.
  EXPECT_EQ(ReadI32LE(table + 4), 0);
  EXPECT_EQ(RunCount(), 2);
  FreeMemory(table);
}

TEST_F(ShapeImportTest, BrokenFilesAreNotImported) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), nullptr}}).b);
  Bytes badEdge = ShapePart({{Marker(), nullptr}, {Shape({Points(1), Edges({{8, 40}})}), "Bad"}});
  EXPECT_EQ(ImportShapes(WritePart(badEdge).c_str()), nullptr);
  Bytes cut = ShapePart({{Marker(), nullptr}, {Triangle(), "T"}}, false);
  cut.b.erase(cut.b.end() - 6, cut.b.end());
  EXPECT_EQ(ImportShapes(WritePart(cut).c_str()), nullptr);
  Bytes wrongKind = ShapePart({{Marker(), nullptr}});
  std::memcpy(wrongKind.b.data() + PART_HEADER_TAG, "PALT", 4);
  EXPECT_EQ(ImportShapes(WritePart(wrongKind).c_str()), nullptr);
  EXPECT_EQ(RecordedAlerts().size(), 3u);
  EXPECT_EQ(MergeImportedShapes(nullptr), 0);
}

TEST_F(ShapeImportTest, SubsetHoldsTheTableShapesInOrder) {
  InstalledBank bank(ShapeBankFields, ShapePart({{Marker(), "Group"}, {Square(), "Box"}, {Triangle(), nullptr},
                                                 {Triangle(3), "Three"}}).b);
  WriteU32LE(bank.data() + PART_HEADER_SAVE_COUNTER, 6);
  Bytes table;
  // The numbers choose the shapes. The address only has to be non-zero, since a zero one ends the
  // table; the names in the new part come from the bank.
  for (std::int32_t s : {-1, 2, 0, 1}) table.u32(Address32("x")).u32(static_cast<std::uint32_t>(s)).u8(0);
  table.fill(9, 0);
  std::uint32_t size = 0;
  std::uint8_t* part = BuildShapeSubset(table.b.data(), &size);
  ASSERT_NE(part, nullptr);
  EXPECT_TRUE(CheckShapePart(part, size));
  EXPECT_EQ(ReadU32LE(part + PART_HEADER_SAVE_COUNTER), 7u);
  // The new numbers are written back into the table, counted in its order behind the default
  // shape: the second entry's 2 becomes 0, and the fourth's 1 becomes 2.
  EXPECT_EQ(ReadI32LE(table.b.data() + 4 + 9), 0);
  EXPECT_EQ(ReadI32LE(table.b.data() + 4 + 27), 2);
  // Read it back as a bank: shape 0 is the old shape 2, shape 1 the square.
  InstalledBank other(ShapeBankFields, std::vector<std::uint8_t>(part, part + size));
  RebuildShapeIndex();
  EXPECT_EQ(RunCount(), 4);
  EXPECT_EQ(BankRun(0), Triangle(3));
  EXPECT_EQ(BankRun(1), Square());
  EXPECT_EQ(NameOf(-1), "Group");
  EXPECT_EQ(NameOf(0), "Three");
  EXPECT_EQ(NameOf(1), "Box");
  EXPECT_EQ(NameOf(2), "<none>");
  FreeMemory(part);
}

}  // namespace
