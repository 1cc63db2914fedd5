#include "world/default_parts.h"

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "little_endian.h"
#include "part_header.h"
#include "world/palette_bank.h"

namespace {

// Writes one part image front to back into a fixed array. The array has
// exactly the size the part is known by; writing past it, or ending short of
// it, is a mistake in the tables below, caught the first time they are built.
template <std::size_t N>
class PartWriter {
 public:
  explicit PartWriter(std::array<std::uint8_t, N>& out) : out_(out) { out_.fill(0); }

  void Header(const char* description, const char* tag) {
    std::memcpy(out_.data(), PartSignature, PART_SIGNATURE_SIZE);
    // The description sits between line breaks and ends with the
    // end-of-file byte, so that typing the file shows one clean line.
    std::size_t at = PART_HEADER_DESCRIPTION;
    for (std::uint8_t b : {10, 10, 13}) out_[at++] = b;
    std::size_t n = std::strlen(description);
    std::memcpy(out_.data() + at, description, n);
    at += n;
    for (std::uint8_t b : {10, 13, 0x1A}) out_[at++] = b;
    std::memcpy(out_.data() + PART_HEADER_TAG, tag, 4);
    out_[PART_HEADER_VERSION] = 4;
    out_[PART_HEADER_VERSION + 1] = 0;
    at_ = PART_HEADER_SIZE;
  }

  // Starts a record of `kind` whose whole length (head included) is
  // `length`; its body is written by the calls that follow.
  void Record(std::uint16_t kind, std::uint16_t length) {
    Check(length);
    recordStart_ = at_;
    recordEnd_ = at_ + length;
    U16(kind);
    U16(length);
  }
  // Field writers at an offset from the start of the current record.
  void U8At(std::size_t offset, std::uint8_t v) { out_[Field(offset, 1)] = v; }
  void U16At(std::size_t offset, std::uint16_t v) { WriteU16LE(&out_[Field(offset, 2)], v); }
  void I32At(std::size_t offset, std::int32_t v) {
    WriteU32LE(&out_[Field(offset, 4)], static_cast<std::uint32_t>(v));
  }
  void TextAt(std::size_t offset, const char* text) {
    std::size_t n = std::strlen(text) + 1;
    std::memcpy(&out_[Field(offset, n)], text, n);
  }
  void EndRecord() {
    if (recordEnd_ > N) std::abort();
    at_ = recordEnd_;
  }
  // The end word of a run or list.
  void End() { U16(0xFFFF); }
  // Marks the current position as the start of the NameList.
  void NameListHere() { WriteU32LE(&out_[PART_HEADER_NAME_LIST], static_cast<std::uint32_t>(at_)); }
  std::size_t Position() const { return at_; }
  void Finish() const {
    if (at_ != N) std::abort();
  }

 private:
  void Check(std::size_t n) const {
    if (at_ + n > N) std::abort();
  }
  std::size_t Field(std::size_t offset, std::size_t width) const {
    if (recordStart_ + offset + width > recordEnd_) std::abort();
    return recordStart_ + offset;
  }
  void U16(std::uint16_t v) {
    Check(2);
    WriteU16LE(&out_[at_], v);
    at_ += 2;
  }

  std::array<std::uint8_t, N>& out_;
  std::size_t at_ = 0;
  std::size_t recordStart_ = 0;
  std::size_t recordEnd_ = 0;
};

// ---- Configuration -------------------------------------------------------

// A part-name record: an 80-character field, as every name record the viewer
// writes, so that a save can put a longer member name in place.
template <std::size_t N>
void NameRecord(PartWriter<N>& w, std::uint16_t kind, const char* name) {
  w.Record(kind, 84);
  w.TextAt(4, name);
  w.EndRecord();
}

std::array<std::uint8_t, DEFAULT_CONFIGURATION_PART_SIZE> BuildConfiguration() {
  std::array<std::uint8_t, DEFAULT_CONFIGURATION_PART_SIZE> part;
  PartWriter w(part);
  w.Header("Default configuration file ", "CNFG");
  // General settings: offsets are body offsets + 4.
  w.Record(0, 4 + 55);
  w.U8At(4 + 8, 0x80);          // world setting
  w.U16At(4 + 9, 4);            // keyboard word 0
  w.U16At(4 + 11, 1);           // keyboard word 1
  w.I32At(4 + 17, 150000);      // display-list limit
  w.U8At(4 + 21, 1);            // background colour
  w.I32At(4 + 23, 0x8);         // view flags
  w.U16At(4 + 27, 1000);        // movement step, low word
  w.U16At(4 + 29, 910);         // rotation step
  w.I32At(4 + 33, 100000);      // work buffer
  w.U16At(4 + 37, 0xFFFF);      // the kept word
  w.EndRecord();
  NameRecord(w, 8, "NOTNAMED.WLD");
  NameRecord(w, 7, "NOTNAMED.SHP");
  NameRecord(w, 1, "NOTNAMED.PAL");
  w.End();
  w.Finish();
  return part;
}

// ---- World ---------------------------------------------------------------

constexpr std::uint16_t kObjectRecordLength = 68;

struct DefaultObject {
  std::uint16_t number;
  std::int32_t childOffset;
  std::int32_t size[3];
  std::int32_t position[3];
  std::uint16_t shape;
};

template <std::size_t N>
void ObjectRecord(PartWriter<N>& w, const DefaultObject& o) {
  w.Record(0, kObjectRecordLength);
  w.U16At(6, o.number);
  w.I32At(8, o.childOffset);
  for (int i = 0; i < 3; ++i) w.I32At(26 + 4 * i, o.size[i]);
  for (int i = 0; i < 3; ++i) w.I32At(38 + 4 * i, o.position[i]);
  w.U16At(54, o.shape);
  w.U16At(56, 0);  // layer
  w.EndRecord();
}

// The root's viewpoint list: entry 0 rides the root with a one-frame path,
// the 99 others are empty entries that offer no viewpoint.
template <std::size_t N>
void ViewpointList(PartWriter<N>& w) {
  constexpr std::uint16_t kEntry0 = 26 + 16 + 12;
  constexpr std::uint16_t kEmptyEntry = 4;
  constexpr std::uint16_t kCount = 100;
  w.Record(17, 6 + kEntry0 + (kCount - 1) * kEmptyEntry);
  w.U16At(4, kCount);
  std::size_t e = 6;
  w.U16At(e + 0, kEntry0);
  w.U16At(e + 2, 0);        // rides object 0
  w.U16At(e + 4, 0xFFFF);   // no controlled object
  w.U16At(e + 6, 0xFFFF);   // no object fired
  w.U16At(e + 8, 0xFFFF);   // no firing object
  w.U16At(e + 14, 0);       // current frame
  w.U16At(e + 16, 1);       // frames of the path
  w.U16At(e + 18, 1);       // position keys
  w.U16At(e + 20, 1);       // orientation keys
  w.U16At(e + 22, 16384);   // default zoom
  w.U8At(e + 24, 0);        // lock and preset bits
  w.U8At(e + 25, 35);       // input-settings record
  // PositionKey: frame 0, linear, (2010000, 10000, 1978000).
  w.U16At(e + 26, 0);
  w.U8At(e + 29, 1);
  w.I32At(e + 30, 2010000);
  w.I32At(e + 34, 10000);
  w.I32At(e + 38, 1978000);
  // OrientationKey: frame 0, the camera's own angles 0, 0, 0, zoom 8192.
  w.U16At(e + 42, 0);
  w.U16At(e + 44, 0x8000);
  w.U16At(e + 52, 8192);
  e += kEntry0;
  for (int i = 1; i < kCount; ++i, e += kEmptyEntry) {
    w.U16At(e, kEmptyEntry);
    w.U16At(e + 2, 0xFFFF);
  }
  w.EndRecord();
}

template <std::size_t N>
void NameRun(PartWriter<N>& w, std::uint16_t kind, std::uint16_t id, const char* name) {
  w.Record(kind, 38);
  w.U16At(4, id);
  w.TextAt(6, name);
  w.EndRecord();
  w.End();
}

std::array<std::uint8_t, DEFAULT_WORLD_PART_SIZE> BuildWorld() {
  std::array<std::uint8_t, DEFAULT_WORLD_PART_SIZE> part;
  PartWriter w(part);
  w.Header("Default world file ", "WRLD");

  const std::size_t root = w.Position();
  constexpr std::int32_t kChildOffset = 604;
  constexpr std::int32_t kWhole = 0x7FFFFFFF;
  ObjectRecord(w, {0, kChildOffset, {kWhole, kWhole, kWhole}, {0, 0, 0}, 0xFFFF});
  ViewpointList(w);
  // The world defaults.
  w.Record(1, 4 + 6);
  const std::uint8_t defaults[6] = {216, 7, 1, 200, 3, 1};
  for (int i = 0; i < 6; ++i) w.U8At(4 + i, defaults[i]);
  w.EndRecord();
  // The light: brightness and its initial value, a direction given twice
  // (current and initial), and the light's colour range.
  w.Record(14, 68);
  w.I32At(4, 2048);
  w.I32At(8, 2048);
  w.U16At(12, 0xE000);
  const std::int32_t direction[3] = {-724, 1448, -1254};
  for (int i = 0; i < 3; ++i) {
    w.I32At(14 + 4 * i, direction[i]);
    w.I32At(26 + 4 * i, direction[i]);
  }
  w.U16At(54, 200);
  w.U16At(56, 200);
  for (int i = 58; i <= 63; ++i) w.U8At(i, 0xFF);
  w.EndRecord();
  w.End();

  if (w.Position() != root + kChildOffset) std::abort();
  ObjectRecord(w, {1, 0, {20000, 300, 20000}, {2000000, 0, 2000000}, 0});
  w.End();
  w.End();

  w.NameListHere();
  struct Layer {
    std::uint16_t id;
    const char* name;
  };
  const Layer layers[] = {{0, "Default"}, {1, "System"}};
  w.Record(4, 6 + 36 * 2);
  w.U16At(4, 2);
  for (int i = 0; i < 2; ++i) {
    w.U16At(6 + 36 * i, layers[i].id);
    w.TextAt(8 + 36 * i, layers[i].name);
  }
  w.EndRecord();
  w.End();
  NameRun(w, 0, 0, "RootObject");
  NameRun(w, 0, 1, "Anchor");
  w.End();
  w.Finish();
  return part;
}

// ---- Shapes --------------------------------------------------------------

template <std::size_t N>
void BoxSize(PartWriter<N>& w) {
  w.Record(6, 16);
  for (int i = 0; i < 3; ++i) w.I32At(4 + 4 * i, 10000);
  w.EndRecord();
}

std::array<std::uint8_t, DEFAULT_SHAPES_PART_SIZE> BuildShapes() {
  std::array<std::uint8_t, DEFAULT_SHAPES_PART_SIZE> part;
  PartWriter w(part);
  w.Header("Default shape file ", "SHAP");

  // Run 0, the default shape: one point and a size.
  w.Record(0, 8);
  w.EndRecord();
  BoxSize(w);
  w.End();

  // Run 1, shape 0: a cube over the eight corners of its box.
  constexpr std::uint16_t kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7},
                                           {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  w.Record(1, 4 + 2 + 12 * 4);
  w.U16At(4, 12);
  for (int i = 0; i < 12; ++i) {
    w.U16At(6 + 4 * i, kEdges[i][0]);
    w.U16At(8 + 4 * i, kEdges[i][1]);
  }
  w.EndRecord();
  // Facets: edge references, R marks an edge walked from its second point.
  constexpr std::uint16_t R = 0x8000;
  constexpr std::uint16_t kFacets[6][4] = {{1 | R, 0 | R, 3 | R, 2 | R}, {3, 8, 7 | R, 10 | R},
                                           {7, 4, 5, 6},                 {5 | R, 9 | R, 1, 11},
                                           {2, 10, 6 | R, 11 | R},       {0, 9, 4 | R, 8 | R}};
  w.Record(2, 4 + 2 + 6 * 12);
  w.U16At(4, 6);
  for (int f = 0; f < 6; ++f) {
    const std::size_t at = 6 + 12 * static_cast<std::size_t>(f);
    w.U8At(at, 4);       // edges
    w.U8At(at + 1, 0);   // flags
    w.U16At(at + 2, static_cast<std::uint16_t>(f + 1));  // colour index
    for (int e = 0; e < 4; ++e) w.U16At(at + 4 + 2 * e, kFacets[f][e]);
  }
  w.EndRecord();
  const std::uint8_t colours[6] = {119, 118, 119, 118, 117, 117};
  w.Record(3, 4 + 6);
  for (int i = 0; i < 6; ++i) w.U8At(4 + i, colours[i]);
  w.EndRecord();
  BoxSize(w);
  w.End();
  w.End();

  w.NameListHere();
  w.End();  // no part-wide records
  NameRun(w, 1, 0xFFFF, "  Group  ");
  NameRun(w, 1, 0, " Cube ");
  w.End();
  w.Finish();
  return part;
}

// ---- Palette -------------------------------------------------------------

// The palette's records are the built-in tables that stand in while no
// palette is selected, so a reset world looks the same before and after its
// palette loads.
std::array<std::uint8_t, DEFAULT_PALETTE_PART_SIZE> BuildPalette() {
  const BuiltInPaletteTables t = MakeBuiltInPaletteTables();
  std::array<std::uint8_t, DEFAULT_PALETTE_PART_SIZE> part;
  PartWriter w(part);
  w.Header("Default palette file ", "PALT");
  struct Table {
    std::uint16_t kind;
    const std::uint8_t* bytes;
    std::size_t size;
  };
  const Table tables[] = {{0, t.colours, sizeof t.colours},
                          {1, t.colourTable, sizeof t.colourTable},
                          {2, reinterpret_cast<const std::uint8_t*>(t.shades), sizeof t.shades}};
  for (const Table& table : tables) {
    w.Record(table.kind, static_cast<std::uint16_t>(4 + table.size));
    for (std::size_t i = 0; i < table.size; ++i) w.U8At(4 + i, table.bytes[i]);
    w.EndRecord();
  }
  w.End();
  w.Finish();
  return part;
}

// Built on first use; read-only afterwards.
const std::array<std::uint8_t, DEFAULT_CONFIGURATION_PART_SIZE>& Configuration() {
  static const auto part = BuildConfiguration();
  return part;
}
const std::array<std::uint8_t, DEFAULT_WORLD_PART_SIZE>& World() {
  static const auto part = BuildWorld();
  return part;
}
const std::array<std::uint8_t, DEFAULT_SHAPES_PART_SIZE>& Shapes() {
  static const auto part = BuildShapes();
  return part;
}
const std::array<std::uint8_t, DEFAULT_PALETTE_PART_SIZE>& Palette() {
  static const auto part = BuildPalette();
  return part;
}

}  // namespace

DefaultPart DefaultConfigurationPart() { return {Configuration().data(), DEFAULT_CONFIGURATION_PART_SIZE}; }
DefaultPart DefaultWorldPart() { return {World().data(), DEFAULT_WORLD_PART_SIZE}; }
DefaultPart DefaultShapesPart() { return {Shapes().data(), DEFAULT_SHAPES_PART_SIZE}; }
DefaultPart DefaultPalettePart() { return {Palette().data(), DEFAULT_PALETTE_PART_SIZE}; }

const std::uint8_t* DefaultPaletteTable(int kind) {
  // Record k's body: header, then records of 772, 2052 and 260 bytes.
  constexpr std::size_t kBodies[3] = {PART_HEADER_SIZE + 4, PART_HEADER_SIZE + 772 + 4,
                                      PART_HEADER_SIZE + 772 + 2052 + 4};
  if (kind < 0 || kind > 2) return nullptr;
  return Palette().data() + kBodies[kind];
}
