/*
 * Pins the built-in default configuration, world, shapes and palette parts to their exact bytes. A
 * table-driven test first checks the header fields and the extent of the record list for all four.
 * The later tests then read records at fixed offsets within each part, and the last one runs the
 * checking functions over the same bytes. Record lengths count their own 4-byte head, and a 0xFFFF
 * word ends a run. ASSERT guards the sizes and kinds that later offsets depend on, while EXPECT
 * covers independent values.
 */
#include "world/default_parts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "include/little_endian.h"
#include "include/part_header.h"
#include "world/palette_bank.h"
#include "world/part_format.h"
#include "world/shape_store.h"

namespace {

// One row per default part. The part is held as a function and called inside the loop, so a
// failure is reported under that row's trace.
struct Template {
  const char* what;
  DefaultPart (*part)();
  // Whole part in bytes, header included.
  std::uint16_t size;
  const char* tag;
  const char* description;
  // Offset of the name list from the start of the part. Zero means there is none, and also tells
  // the test to expect one plain record list instead of a list of runs.
  std::uint32_t nameList;
};

// The sizes follow from the records. The configuration is 256 header bytes, one record of 59,
// three of 84 and the 2-byte end mark: 256 + 59 + 252 + 2 = 569.
const Template kTemplates[] = {
    {"configuration", DefaultConfigurationPart, 569, "CNFG", "Default configuration file ", 0},
    {"world", DefaultWorldPart, 1094, "WRLD", "Default world file ", 932},
    {"shapes", DefaultShapesPart, 528, "SHAP", "Default shape file ", 444},
    {"palette", DefaultPalettePart, 3342, "PALT", "Default palette file ", 0},
};

TEST(DefaultParts, EachIsACompletePartOfItsKind) {
  for (const Template& t : kTemplates) {
    SCOPED_TRACE(t.what);
    const DefaultPart p = t.part();
    ASSERT_EQ(p.size, t.size);
    const PartHeader& h = *AsPartHeader(p.bytes);
    EXPECT_EQ(std::memcmp(h.signature, PartSignature, PART_SIGNATURE_SIZE), 0);
    EXPECT_TRUE(TagMatches(h.tag, t.tag));
    EXPECT_EQ(PartVersion(h), 0x0400);
    EXPECT_EQ(PartSaveCounter(h), 0u);
    EXPECT_EQ(PartNameListOffset(h), t.nameList);
    EXPECT_EQ(PartSecondSectionOffset(h), 0u);
    // The text is wrapped in line breaks and closed by 0x1A, the DOS end-of-text character.
    // Building a std::string from the field also needs a zero byte after it.
    const std::string description = std::string("\n\n\r") + t.description + "\n\r\x1A";
    EXPECT_EQ(std::string(h.description), description);

    // The record list ends exactly where the NameList (or the part) begins.
    RecordWalk walk = PartBodyWalk(p.bytes, p.size);
    // A part with a name list holds several runs, each closed by 0xFFFF, with one more 0xFFFF
    // after the last. A part without one holds a single run.
    const bool runs = t.nameList != 0;
    if (runs) {
      while (ReadU16LE(walk.at) != 0xFFFF) ASSERT_TRUE(SkipRecordRun(walk));
      // Step over the mark that closes the list of runs, so the walk stands on the first byte
      // after it.
      walk.at += 2;
    } else {
      ASSERT_TRUE(SkipRecordRun(walk));
    }
    EXPECT_EQ(walk.at - p.bytes, runs ? t.nameList : t.size);
  }
}

// The records of a plain list, kind by kind.
std::vector<PartRecord> Records(const DefaultPart& p) {
  // Any step result other than a record ends the loop, be it the end of the list or a failure.
  // Callers therefore check the count to notice a list that stops early. The records keep pointers
  // to the part's bytes, which must outlive the DefaultPart passed in.
  std::vector<PartRecord> out;
  RecordWalk walk = PartBodyWalk(p.bytes, p.size);
  PartRecord r;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) out.push_back(r);
  return out;
}

TEST(DefaultParts, ConfigurationNamesTheThreeBasicPartsOnly) {
  const auto records = Records(DefaultConfigurationPart());
  ASSERT_EQ(records.size(), 4u);
  const PartRecord& general = records[0];
  ASSERT_EQ(general.kind, 0);
  ASSERT_EQ(general.length, 59);
  // Skip the 4-byte record head; the offsets below count from the payload.
  const std::uint8_t* b = general.head + 4;
  EXPECT_EQ(b[8], 0x80);
  EXPECT_EQ(ReadU16LE(b + 9), 4);
  EXPECT_EQ(ReadU16LE(b + 11), 1);
  EXPECT_EQ(ReadU32LE(b + 17), 150000u);
  EXPECT_EQ(b[21], 1);
  EXPECT_EQ(ReadU32LE(b + 23), 0x8u);
  EXPECT_EQ(ReadU16LE(b + 27), 1000);
  EXPECT_EQ(ReadU16LE(b + 29), 910);
  EXPECT_EQ(ReadU32LE(b + 33), 100000u);
  EXPECT_EQ(ReadU16LE(b + 37), 0xFFFF);
  EXPECT_EQ(ReadU16LE(b + 39), 0);  // no high word of the movement step

  const struct {
    std::uint16_t kind;
    const char* name;
  } names[] = {{8, "NOTNAMED.WLD"}, {7, "NOTNAMED.SHP"}, {1, "NOTNAMED.PAL"}};
  // Index 0 is the general record, hence the 1 + i. The order of the names is checked too, and 84
  // is the head plus an 80-byte name field.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(records[1 + i].kind, names[i].kind);
    EXPECT_EQ(records[1 + i].length, 84);
    EXPECT_STREQ(reinterpret_cast<const char*>(records[1 + i].head + 4), names[i].name);
  }
}

TEST(DefaultParts, WorldIsTheRootWithOneAnchorObject) {
  const DefaultPart w = DefaultWorldPart();
  const std::uint8_t* root = w.bytes + PART_HEADER_SIZE;
  ASSERT_EQ(ReadU16LE(root), 0);
  ASSERT_EQ(ReadU16LE(root + 2), 68);
  EXPECT_EQ(ReadU16LE(root + 6), 0);
  // Size is three 32-bit values at 26 and position three at 38. The root has the largest signed
  // value for its size and sits at the origin.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadI32LE(root + 26 + 4 * i), 0x7FFFFFFF);
    EXPECT_EQ(ReadI32LE(root + 38 + 4 * i), 0);
  }
  EXPECT_EQ(ReadU16LE(root + 54), 0xFFFF);
  EXPECT_EQ(ReadI32LE(root + 12), 0);

  // The child offset counts from the start of the root record, not from the start of the part.
  const std::uint8_t* anchor = root + ReadI32LE(root + 8);
  // The root's run takes 604 bytes: records of 68, 456, 10 and 68, then the 2-byte end mark.
  ASSERT_EQ(anchor - w.bytes, 256 + 604);
  EXPECT_EQ(ReadU16LE(anchor), 0);
  EXPECT_EQ(ReadU16LE(anchor + 6), 1);
  const std::int32_t size[3] = {20000, 300, 20000};
  const std::int32_t position[3] = {2000000, 0, 2000000};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadI32LE(anchor + 26 + 4 * i), size[i]);
    EXPECT_EQ(ReadI32LE(anchor + 38 + 4 * i), position[i]);
  }
  EXPECT_EQ(ReadU16LE(anchor + 54), 0);
  EXPECT_EQ(ReadU16LE(anchor + 56), 0);
  // The anchor's run ends at 860 + 68 + 2 = 930. The mark closing the list of runs brings that to
  // 932, the name list offset in the table above.
  EXPECT_EQ(ReadU16LE(anchor + 68), 0xFFFF);  // its run ends
  EXPECT_EQ(ReadI32LE(anchor + 8), 0);        // no children

  // The root's other records: viewpoints, world defaults, the light.
  RecordWalk walk{root, w.bytes + w.size};
  PartRecord r;
  std::vector<PartRecord> run;
  while (NextRecord(walk, &r) == RECORD_STEP_RECORD) run.push_back(r);
  // The root object itself is run[0], so its attached records start at index 1. The walk stops at
  // the end of this run and does not reach the anchor.
  ASSERT_EQ(run.size(), 4u);
  EXPECT_EQ(run[1].kind, 17);
  EXPECT_EQ(run[1].length, 456);
  EXPECT_EQ(run[2].kind, 1);
  const std::uint8_t defaults[6] = {216, 7, 1, 200, 3, 1};
  EXPECT_EQ(std::memcmp(run[2].head + 4, defaults, 6), 0);
  const std::uint8_t* light = run[3].head;
  EXPECT_EQ(run[3].kind, 14);
  EXPECT_EQ(run[3].length, 68);
  EXPECT_EQ(ReadU32LE(light + 4), 2048u);
  EXPECT_EQ(ReadU32LE(light + 8), 2048u);
  EXPECT_EQ(ReadU16LE(light + 12), 0xE000);
  EXPECT_EQ(ReadI32LE(light + 14), -724);
  EXPECT_EQ(ReadI32LE(light + 30), 1448);
  EXPECT_EQ(ReadI32LE(light + 34), -1254);
  EXPECT_EQ(ReadU16LE(light + 54), 200);
  EXPECT_EQ(ReadU16LE(light + 56), 200);
  for (int i = 58; i <= 63; ++i) EXPECT_EQ(light[i], 0xFF);
}

TEST(DefaultParts, ViewpointZeroRidesTheRootAndTheOthersOfferNone) {
  const DefaultPart w = DefaultWorldPart();
  // The viewpoint list directly follows the 68-byte root record.
  const std::uint8_t* list = w.bytes + PART_HEADER_SIZE + 68;
  ASSERT_EQ(ReadU16LE(list), 17);
  ASSERT_EQ(ReadU16LE(list + 4), 100);
  // Entries vary in size and start with their own length, so they can only be reached by stepping
  // from one to the next.
  const std::uint8_t* e = list + 6;
  EXPECT_EQ(ReadU16LE(e), 54);
  EXPECT_EQ(ReadU16LE(e + 2), 0);
  EXPECT_EQ(ReadU16LE(e + 4), 0xFFFF);
  EXPECT_EQ(ReadU16LE(e + 6), 0xFFFF);
  EXPECT_EQ(ReadU16LE(e + 8), 0xFFFF);
  EXPECT_EQ(ReadU16LE(e + 10), 0);
  EXPECT_EQ(ReadU16LE(e + 16), 1);
  // Only the low 12 bits are compared; the top four are left out of the check.
  EXPECT_EQ(ReadU16LE(e + 18) & 0x0FFF, 1);
  EXPECT_EQ(ReadU16LE(e + 20), 1);
  EXPECT_EQ(ReadU16LE(e + 22), 16384);
  EXPECT_EQ(e[25], 35);
  EXPECT_EQ(e[29], 1);  // linear
  // The first value is the anchor's 2000000 plus half its size of 20000.
  EXPECT_EQ(ReadI32LE(e + 30), 2010000);
  EXPECT_EQ(ReadI32LE(e + 34), 10000);
  EXPECT_EQ(ReadI32LE(e + 38), 1978000);
  EXPECT_EQ(ReadU16LE(e + 44), 0x8000);
  EXPECT_EQ(ReadU16LE(e + 52), 8192);
  e += 54;
  // The other 99 entries are just a length of 4 and 0xFFFF in place of an object number. With the
  // head, the count and entry zero this gives 6 + 54 + 99 * 4 = 456, the record's length.
  for (int i = 1; i < 100; ++i, e += 4) {
    ASSERT_EQ(ReadU16LE(e), 4) << i;
    ASSERT_EQ(ReadU16LE(e + 2), 0xFFFF) << i;
  }
  EXPECT_EQ(e, list + 456);
}

TEST(DefaultParts, NameListsNameLayersObjectsAndShapes) {
  const DefaultPart w = DefaultWorldPart();
  const NameListBounds names = LocateNameList(w.bytes, w.size);
  ASSERT_NE(names.list, nullptr);
  // The first run holds the layer list.
  ASSERT_EQ(ReadU16LE(names.list), 4);
  // Head and count take 6 bytes, then come two layers of 36 bytes: a 2-byte number and a 34-byte
  // name. That puts the second layer at 6 + 36 = 42 and its name at 44.
  ASSERT_EQ(ReadU16LE(names.list + 2), 6 + 72);
  ASSERT_EQ(ReadU16LE(names.list + 4), 2);
  EXPECT_EQ(ReadU16LE(names.list + 6), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(names.list + 8), "Default");
  EXPECT_EQ(ReadU16LE(names.list + 42), 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(names.list + 44), "System");

  // Kind 0 looks up an object and kind 1 a shape, so number 0 can name both the root object and
  // the cube. The spaces in the shape names are part of the stored text.
  const struct {
    NameListBounds list;
    std::uint16_t id, kind;
    const char* name;
  } cases[] = {
      {names, 0, 0, "RootObject"},
      {names, 1, 0, "Anchor"},
      {LocateNameList(DefaultShapesPart().bytes, DefaultShapesPart().size), 0xFFFF, 1, "  Group  "},
      {LocateNameList(DefaultShapesPart().bytes, DefaultShapesPart().size), 0, 1, " Cube "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* r = FindItemRecord(c.id, c.kind, c.list);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ReadU16LE(r + 2), 38);
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 6), c.name);
    // The name field is 32 bytes, 38 less the 6 before it, and its last byte must be zero.
    EXPECT_EQ(r[6 + 31], 0);
  }
}

TEST(DefaultParts, CubeFacetsCloseAroundTheBox) {
  const DefaultPart s = DefaultShapesPart();
  RecordWalk walk = PartBodyWalk(s.bytes, s.size);
  ASSERT_TRUE(SkipRecordRun(walk));  // the default shape
  PartRecord edges, facets, colours, size;
  ASSERT_EQ(NextRecord(walk, &edges), RECORD_STEP_RECORD);
  ASSERT_EQ(NextRecord(walk, &facets), RECORD_STEP_RECORD);
  ASSERT_EQ(NextRecord(walk, &colours), RECORD_STEP_RECORD);
  ASSERT_EQ(NextRecord(walk, &size), RECORD_STEP_RECORD);
  ASSERT_EQ(edges.kind, 1);
  ASSERT_EQ(ReadU16LE(edges.head + 4), 12);
  ASSERT_EQ(facets.kind, 2);
  // 4 head bytes, a 2-byte count and six facets of 12 bytes: 4 + 2 + 72 = 78.
  ASSERT_EQ(facets.length, 78);
  ASSERT_EQ(ReadU16LE(facets.head + 4), 6);
  EXPECT_EQ(colours.kind, 3);
  const std::uint8_t expectColours[6] = {119, 118, 119, 118, 117, 117};
  EXPECT_EQ(std::memcmp(colours.head + 4, expectColours, 6), 0);
  EXPECT_EQ(size.kind, 6);
  EXPECT_EQ(ReadI32LE(size.head + 4), 10000);

  // Every facet is a closed loop: each edge, walked in its direction, ends
  // where the next begins; and every edge is used once each way.
  int uses[12][2] = {};
  for (int f = 0; f < 6; ++f) {
    const std::uint8_t* facet = facets.head + 6 + 12 * f;
    ASSERT_EQ(facet[0], 4);
    EXPECT_EQ(facet[1], 0);
    EXPECT_EQ(ReadU16LE(facet + 2), f + 1);
    // Vertex numbers are read as unsigned 16-bit values, so -1 can mark "none yet".
    int first = -1, last = -1;
    for (int i = 0; i < 4; ++i) {
      const std::uint16_t ref = ReadU16LE(facet + 4 + 2 * i);
      // The low 15 bits are the edge number and the top bit reverses it. For example, 0x8003 is
      // edge 3 walked from its second vertex to its first.
      const int edge = ref & 0x7FFF;
      const bool reversed = (ref & 0x8000) != 0;
      // Must stop the test here, since the number indexes uses and the edge table.
      ASSERT_LT(edge, 12);
      ++uses[edge][reversed ? 1 : 0];
      const int from = ReadU16LE(edges.head + 6 + 4 * edge + (reversed ? 2 : 0));
      const int to = ReadU16LE(edges.head + 6 + 4 * edge + (reversed ? 0 : 2));
      if (first < 0) first = from;
      if (last >= 0) {
        EXPECT_EQ(from, last) << "facet " << f;
      }
      last = to;
    }
    EXPECT_EQ(last, first) << "facet " << f;
  }
  // Six facets of four edges make 24 uses, two for each of the 12 edges. One use each way means
  // that neighbouring facets run round in the same sense.
  for (auto& use : uses) {
    EXPECT_EQ(use[0], 1);
    EXPECT_EQ(use[1], 1);
  }
}

TEST(DefaultParts, PaletteTables) {
  const std::uint8_t* rgb = DefaultPaletteTable(0);
  const std::uint8_t* shading = DefaultPaletteTable(1);
  const std::uint8_t* ramps = DefaultPaletteTable(2);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(DefaultPaletteTable(3), nullptr);
  const DefaultPart p = DefaultPalettePart();
  // The table pointers stand just past the record head, so kind and length lie at -4 and -2. 772
  // is 4 + 256 * 3.
  EXPECT_EQ(ReadU16LE(rgb - 4), 0);
  EXPECT_EQ(ReadU16LE(rgb - 2), 772);
  EXPECT_EQ(ReadU16LE(shading - 4), 1);
  EXPECT_EQ(ReadU16LE(ramps - 4), 2);
  // Only the 2-byte end mark follows the last table. This subtraction also needs both functions to
  // point into the same storage.
  EXPECT_EQ(ramps + 256 - p.bytes, p.size - 2);

  const std::uint8_t first[16][3] = {{0, 0, 0},       {0, 0, 0},       {0, 0, 167},   {171, 0, 0},
                                     {0, 127, 0},     {171, 0, 171},   {163, 167, 0}, {170, 170, 170},
                                     {85, 85, 85},    {0, 187, 255},   {0, 0, 255},   {255, 0, 0},
                                     {0, 255, 0},     {204, 204, 204}, {255, 255, 0}, {255, 255, 255}};
  EXPECT_EQ(std::memcmp(rgb, first, sizeof first), 0);
  EXPECT_EQ(rgb[16 * 3], 255);  // greys from white
  EXPECT_EQ(rgb[47 * 3], 0);    // down to black
  for (int c : {224, 225, 240, 255}) {
    EXPECT_EQ(rgb[3 * c] | rgb[3 * c + 1] | rgb[3 * c + 2], 0) << c;
  }
  // Ramps get darker step by step.
  auto brightness = [&](int c) { return rgb[3 * c] + rgb[3 * c + 1] + rgb[3 * c + 2]; };
  // A nonzero count means darker steps still follow in the same ramp, so the next colour is
  // compared. Colour 63 has count 0 and is not compared with 64, where a new ramp starts.
  for (int c = 48; c < 223; ++c) {
    if (ramps[c] != 0) {
      EXPECT_GT(brightness(c), brightness(c + 1)) << c;
    }
  }
  // These colours need their own loop, because the count table gives 0 here, as at 230, and the
  // loop above would skip them.
  for (int c = 226; c < 239; ++c) EXPECT_GT(brightness(c), brightness(c + 1)) << c;

  struct RampCase {
    int colour;
    int count;
  };
  // A count is the number of steps left in the ramp: 16 has 31 because its ramp ends at 47. The
  // pairs check both ends of several ramps, and colours outside them give 0.
  const RampCase rampCases[] = {{0, 0},    {15, 0},  {16, 31}, {47, 0},  {48, 15}, {63, 0},
                                {64, 15},  {80, 7},  {87, 0},  {152, 7}, {159, 0}, {160, 15},
                                {208, 15}, {223, 0}, {224, 0}, {230, 0}, {255, 0}};
  for (const RampCase& c : rampCases) EXPECT_EQ(ramps[c.colour], c.count) << c.colour;

  const std::uint8_t c0[8] = {0, 0, 0, 0, 255, 255, 255, 255};
  // Eight bytes per colour, so colour 5 starts at 40. Its first four bytes repeat its own number,
  // whereas 224 and 225 have 7 and 8 there.
  const std::uint8_t c5[8] = {5, 5, 5, 5, 0, 0, 0, 0};
  const std::uint8_t c224[8] = {7, 7, 7, 7, 0, 255, 255, 0};
  const std::uint8_t c225[8] = {8, 8, 8, 8, 0, 255, 255, 0};
  EXPECT_EQ(std::memcmp(shading, c0, 8), 0);
  EXPECT_EQ(std::memcmp(shading + 8 * 5, c5, 8), 0);
  EXPECT_EQ(std::memcmp(shading + 8 * 224, c224, 8), 0);
  EXPECT_EQ(std::memcmp(shading + 8 * 225, c225, 8), 0);
}

TEST(DefaultParts, PassTheChecksTheirLoadersMake) {
  EXPECT_TRUE(CheckShapePart(DefaultShapesPart().bytes, DefaultShapesPart().size));
  EXPECT_TRUE(CheckPalettePart(DefaultPalettePart().bytes, DefaultPalettePart().size));
  // The last argument follows the layout: true for the world's list of runs, false for the
  // configuration's single run.
  EXPECT_TRUE(RecordListIsWhole(PartBodyWalk(DefaultWorldPart().bytes, DefaultWorldPart().size), true));
  EXPECT_TRUE(RecordListIsWhole(
      PartBodyWalk(DefaultConfigurationPart().bytes, DefaultConfigurationPart().size), false));
  // The palette records are the built-in tables the palette bank falls back to.
  const BuiltInPaletteTables builtIn = MakeBuiltInPaletteTables();
  // Changing one copy of these tables means changing the other. The lengths are 256 colours times
  // 3, 8 and 1 bytes.
  EXPECT_EQ(std::memcmp(DefaultPaletteTable(0), builtIn.colours, 768), 0);
  EXPECT_EQ(std::memcmp(DefaultPaletteTable(1), builtIn.colourTable, 2048), 0);
  EXPECT_EQ(std::memcmp(DefaultPaletteTable(2), builtIn.shades, 256), 0);
}

}  // namespace
