// Display lists drawn into an 8-bit frame: record kinds, the order of a
// group's polygons around its children, the skip countdown, and lists broken
// in the ways a damaged buffer can be.
#include <gtest/gtest.h>

#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"

namespace {

using Image = std::vector<std::string>;

// A list written into a low buffer, record by record.
class ListBuffer {
 public:
  // The zeroing is part of the format: Group() writes only the first two words of a header, so the
  // child and sibling links stay 0, meaning no link, until Link() sets them. A test's whole list
  // has to fit in kSize bytes.
  ListBuffer() : base_(static_cast<std::uint8_t*>(LowArenaAllocate(kSize))) { std::memset(base_, 0, kSize); }
  ~ListBuffer() { LowArenaFree(base_); }
  ListBuffer(const ListBuffer&) = delete;
  ListBuffer& operator=(const ListBuffer&) = delete;

  // A group header; answers its address.
  std::uint32_t Group() {
    std::uint32_t at = Here();
    WriteU16LE(base_ + used_, DRAW_GROUP);
    WriteU16LE(base_ + used_ + 2, DISPLAY_GROUP_SIZE);
    used_ += DISPLAY_GROUP_SIZE;
    return at;
  }
  // The length word counts the four bytes of kind and length as well, so an empty record has
  // length 4, and a record's address plus its length gives the address of the next one.
  void Record(std::uint16_t kind, const std::vector<std::uint8_t>& data) {
    WriteU16LE(base_ + used_, kind);
    WriteU16LE(base_ + used_ + 2, static_cast<std::uint16_t>(4 + data.size()));
    if (!data.empty()) std::memcpy(base_ + used_ + 4, data.data(), data.size());
    used_ += 4 + data.size();
  }
  // A 16-bit count goes ahead of the entries, which follow back to back without padding. One
  // Rect() therefore makes a record of 4 + 2 + sizeof(RectangleEntry) bytes.
  void Entries(std::uint16_t kind, const std::vector<std::vector<std::uint8_t>>& entries) {
    std::vector<std::uint8_t> data(2, 0);
    WriteU16LE(data.data(), static_cast<std::uint16_t>(entries.size()));
    for (const auto& e : entries) data.insert(data.end(), e.begin(), e.end());
    Record(kind, data);
  }
  // The end mark is a bare kind word with no length, so it takes two bytes where a record takes at
  // least four.
  void End() {
    WriteU16LE(base_ + used_, DRAW_END);
    used_ += 2;
  }
  // A whole group of one entry record; answers its address.
  std::uint32_t GroupOf(std::uint16_t kind, const std::vector<std::vector<std::uint8_t>>& entries) {
    // Records belong to the header they directly follow, so a group is finished before the next
    // one starts. Children and siblings are attached afterwards with Link().
    std::uint32_t group = Group();
    Entries(kind, entries);
    End();
    return group;
  }
  // `field` is a byte offset into the group header, such as GROUP_NEXT, and `to` an absolute
  // 32-bit address. The value is stored unchecked, which lets tests build cycles and links that
  // leave the list.
  static void Link(std::uint32_t group, std::size_t field, std::uint32_t to) {
    WriteU32LE(PointerFrom32(group + static_cast<std::uint32_t>(field)), to);
  }
  std::uint32_t Here() const { return Address32(base_ + used_); }
  std::uint8_t* At(std::uint32_t address) const { return static_cast<std::uint8_t*>(PointerFrom32(address)); }

  // The request for the chain from `first`, reading the bytes written so far
  // (or `length` of them).
  DisplayListRequest Request(std::uint32_t first, std::uint16_t countdown = 0, long length = -1) const {
    // A negative length stands for used_ at the moment of the call, so the request is made after
    // the last record is written; anything appended later would lie beyond its end.
    return DisplayListRequest{Address32(base_), first, static_cast<std::uint32_t>(length < 0 ? used_ : length),
                              countdown, 0};
  }

 private:
  static constexpr std::size_t kSize = 8192;
  std::uint8_t* base_;
  std::size_t used_ = 0;
};

// Both corners are inclusive: Rect(0, 0, 3, 0, 4) colours pixels 0 to 3 of row 0. Bytes after the
// colour stay zero.
std::vector<std::uint8_t> Rect(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  std::vector<std::uint8_t> e(sizeof(RectangleEntry), 0);
  WriteU16LE(e.data(), static_cast<std::uint16_t>(x0));
  WriteU16LE(e.data() + 2, static_cast<std::uint16_t>(y0));
  WriteU16LE(e.data() + 4, static_cast<std::uint16_t>(x1));
  WriteU16LE(e.data() + 6, static_cast<std::uint16_t>(y1));
  e[8] = colour;
  return e;
}

// With its four points on row 0, the polygon fills pixels x0 to x1, both included. Overlapping
// strips in a one-row frame thus show the order of drawing, as the later one wins.
std::vector<std::uint8_t> Strip(int x0, int x1, std::uint8_t colour, std::uint8_t flags = 0) {
  return Polygon(colour, {{x0, 0}, {x1, 0}, {x1, 0}, {x0, 0}}, flags);
}

void Draw(const DisplayListRequest& request) { RasterDrawList(&request); }

TEST(RasterLists, PolygonsBeforeTheChildrenThenTheChildrenThenTheRest) {
  RasterFrame frame(10, 1);
  ListBuffer list;
  // The entries are stored in the opposite order to their drawing. The flagged strip puts 1 on
  // pixels 0-5, the child puts 2 on 2-7, and the unflagged strip puts 3 on 4-9, which leaves
  // 1122333333.
  std::uint32_t group = list.GroupOf(DRAW_POLYGONS, {Strip(4, 9, 3), Strip(0, 5, 1, POLYGON_BEFORE_CHILDREN)});
  std::uint32_t child = list.GroupOf(DRAW_POLYGONS, {Strip(2, 7, 2)});
  ListBuffer::Link(group, GROUP_FIRST_CHILD, child);
  Draw(list.Request(group));
  EXPECT_EQ(frame.Picture(), (Image{"1122333333"}));
}

TEST(RasterLists, AGroupWithoutPolygonsDrawsItsChildrenAtItsEnd) {
  RasterFrame frame(6, 1);
  ListBuffer list;
  std::uint32_t group = list.GroupOf(DRAW_RECTANGLES, {Rect(0, 0, 3, 0, 4)});
  std::uint32_t child = list.GroupOf(DRAW_RECTANGLES, {Rect(2, 0, 5, 0, 6)});
  std::uint32_t sibling = list.GroupOf(DRAW_RECTANGLES, {Rect(5, 0, 5, 0, 7)});
  // The group gives 4444.., its child then makes it 446666, and the sibling, drawn after the
  // child, sets the last pixel to 7.
  ListBuffer::Link(group, GROUP_FIRST_CHILD, child);
  ListBuffer::Link(group, GROUP_NEXT, sibling);
  Draw(list.Request(group));
  EXPECT_EQ(frame.Picture(), (Image{"446667"}));
}

TEST(RasterLists, TheCountdownSkipsEntriesUntilAMarkBringsItToZero) {
  RasterFrame frame(5, 1);
  ListBuffer list;
  std::uint32_t group = list.Group();
  // Starting from 1, the first entry is skipped; the mark on the second lowers the countdown to 0
  // before that entry is considered, so it and the third are drawn. The mark on the fourth takes 0
  // round to 0xFFFF in 16 bits, which hides it and the fifth.
  list.Entries(DRAW_POLYGONS, {Polygon(1, {{0, 0}}), Polygon(2, {{1, 0}}, 0, true), Polygon(3, {{2, 0}}),
                               Polygon(4, {{3, 0}}, 0, true), Polygon(5, {{4, 0}})});
  list.End();
  Draw(list.Request(group, 1));
  EXPECT_EQ(frame.Picture(), (Image{".23.."}));
  EXPECT_EQ(Raster().countdown, 0xFFFF);
}

TEST(RasterLists, PlainKindsDrawPaletteIndicesAndTheColourTableComesBack) {
  RasterFrame frame(4, 1);
  std::vector<std::uint8_t> entry(8, 0);
  // A colour entry is four colour bytes followed by four mask bytes. Four times 20 with zero masks
  // makes a solid 20, and the request below puts it at index 9, so 9 and 20 tell a plain record
  // from a mapped one.
  std::memset(entry.data(), 20, 4);
  std::uint8_t* low = static_cast<std::uint8_t*>(LowArenaAllocate(8));
  std::memcpy(low, entry.data(), 8);
  std::uint8_t request[8];
  WriteU16LE(request, 9);
  WriteU16LE(request + 2, 1);
  WriteU32LE(request + 4, Address32(low));
  RasterSetColourTable(request);
  ListBuffer list;
  std::uint32_t group = list.Group();
  list.Entries(DRAW_POLYGONS, {Polygon(9, {{0, 0}})});
  list.Entries(DRAW_POLYGONS_PLAIN, {Polygon(9, {{1, 0}})});
  list.Entries(DRAW_RECTANGLES_PLAIN, {Rect(2, 0, 2, 0, 9)});
  // This record comes after the plain ones on purpose: it gives 20 only if the colour table is in
  // force again once they are done.
  list.Entries(DRAW_RECTANGLES, {Rect(3, 0, 3, 0, 9)});
  list.End();
  Draw(list.Request(group));
  EXPECT_EQ(frame.At(0, 0), 20);
  EXPECT_EQ(frame.At(1, 0), 9);
  EXPECT_EQ(frame.At(2, 0), 9);
  EXPECT_EQ(frame.At(3, 0), 20);
  EXPECT_EQ(Raster().currentTable, Raster().colourTable);
  LowArenaFree(low);
}

TEST(RasterLists, TextAndSpriteRecords) {
  RasterFrame frame(12, 4);
  // A one-font chain of 2 x 2 cells, every glyph a full block.
  std::vector<std::uint8_t> font(8 + 256 * 2 + 2, 0);
  // The word at offset 2 is the distance to the next font, 8 + 512 = 520. The 0xFFFF written there
  // ends the chain.
  WriteU16LE(font.data() + 2, static_cast<std::uint16_t>(8 + 256 * 2));
  WriteU16LE(font.data() + 4, 2);
  WriteU16LE(font.data() + 6, 2);
  std::memset(font.data() + 8, 0x03, 256 * 2);
  WriteU16LE(font.data() + 8 + 256 * 2, 0xFFFF);
  auto* bank = static_cast<std::uint8_t*>(LowArenaAllocate(font.size()));
  std::memcpy(bank, font.data(), font.size());
  Raster().fontBank = bank;
  LowBytes image(std::vector<std::uint8_t>(4, 8));
  // The sprite record below names its picture by address, so the image is registered before the
  // list is drawn.
  RegisterSpriteImages({{&image, 2, 2}});

  ListBuffer list;
  std::uint32_t group = list.Group();
  TextDrawParams params{0, 0, 0, 0, -1, kHidden, 5, 0, TEXT_WRITE_PIXELS};
  std::vector<std::uint8_t> text(sizeof params);
  std::memcpy(text.data(), &params, sizeof params);
  // Three characters and no end mark: the record's length ends the text.
  for (char c : {'a', 'b', 'c'}) text.push_back(static_cast<std::uint8_t>(c));
  list.Record(DRAW_TEXT, text);
  SpritePlacement sprite{10, 2, 2, 2, 0, 0, 2, 0, image.address()};
  std::vector<std::uint8_t> s(sizeof sprite);
  std::memcpy(s.data(), &sprite, sizeof sprite);
  list.Record(DRAW_SPRITE, s);
  // The three bytes mean nothing to the walk; it has to step over them by the record's length to
  // reach the end mark.
  list.Record(DRAW_NOTHING, {1, 2, 3});
  list.End();
  // Whatever follows the text record in the buffer is never read as text.
  std::memset(list.At(list.Here()), 'x', 8);
  Draw(list.Request(group));
  EXPECT_EQ(frame.Picture(), (Image{"555555......", "555555......", "..........88", "..........88"}));
  LowArenaFree(bank);
}

TEST(RasterLists, CyclesOfSiblingsAndChildrenEndTheWalk) {
  RasterFrame frame(6, 1);
  ListBuffer list;
  std::uint32_t a = list.GroupOf(DRAW_RECTANGLES, {Rect(0, 0, 0, 0, 1)});
  std::uint32_t b = list.GroupOf(DRAW_RECTANGLES, {Rect(1, 0, 1, 0, 2)});
  // Each group is drawn once: the chain stops when the link from b leads back to a.
  ListBuffer::Link(a, GROUP_NEXT, b);
  ListBuffer::Link(b, GROUP_NEXT, a);
  Draw(list.Request(a));
  EXPECT_EQ(frame.Picture(), (Image{"12...."}));
  // A group that is its own child: drawn over and over until the walk has
  // visited as many groups as the list has room for.
  ListBuffer::Link(a, GROUP_FIRST_CHILD, a);
  // The main check is that this call returns, since following the child link alone would never
  // end.
  Draw(list.Request(a));
  EXPECT_EQ(frame.At(0, 0), 1);
}

TEST(RasterLists, ABrokenRecordOrLinkEndsItsGroupOrChain) {
  RasterFrame frame(6, 1);
  ListBuffer list;
  std::uint32_t a = list.Group();
  list.Entries(DRAW_RECTANGLES, {Rect(1, 0, 1, 0, 2)});
  list.Record(DRAW_RECTANGLES, {});
  // Here() - 4 is the start of the empty record just written, and its length word lies 2 bytes in.
  // With length 0 the walk could not move forward, so the group has to end there.
  WriteU16LE(list.At(list.Here() - 4) + 2, 0);          // length 0
  list.Entries(DRAW_RECTANGLES, {Rect(5, 0, 5, 0, 9)});  // never reached
  list.End();
  ListBuffer::Link(a, GROUP_NEXT, 0xFFFFFF00u);         // out of the list
  Draw(list.Request(a));
  EXPECT_EQ(frame.Picture(), (Image{".2...."}));
}

TEST(RasterLists, NothingOutsideTheRequestsBytesIsRead) {
  RasterFrame frame(6, 1);
  ListBuffer list;
  std::uint32_t hidden = list.Group();  // a header whose kind word is not 0 is passed over
  // Only the group's own records are passed over. Its sibling link is still followed, which is how
  // the walk gets to `shown`.
  WriteU16LE(list.At(hidden), 7);
  list.Entries(DRAW_RECTANGLES, {Rect(0, 0, 0, 0, 1)});
  list.End();
  std::uint32_t shown = list.Group();
  list.Entries(DRAW_RECTANGLES, {Rect(1, 0, 1, 0, 2)});
  std::uint32_t cut = list.Here();
  list.Entries(DRAW_RECTANGLES, {Rect(2, 0, 2, 0, 3)});
  list.End();
  ListBuffer::Link(hidden, GROUP_NEXT, shown);
  // The 6 bytes past the cut hold the record's kind, length and count but none of its rectangle.
  // The record's own length then reaches beyond the request, so pixel 2 stays empty.
  const long length = static_cast<long>(cut - Address32(list.At(hidden))) + 6;  // the third record is cut
  Draw(list.Request(hidden, 0, length));
  EXPECT_EQ(frame.Picture(), (Image{".2...."}));
  DisplayListRequest empty{0, 0, 0, 0, 0};
  Draw(empty);
  RasterDrawList(nullptr);
}

TEST(RasterLists, WidePointsAreSteppedByThePointSize) {
  RasterFrame frame(4, 2, 10);
  ListBuffer list;
  // Each point is x and y followed by 6 zero bytes. Stepping by 4 would take the second point from
  // that padding as (0, 0), and the rectangle would not come out whole.
  std::uint32_t group = list.GroupOf(DRAW_POLYGONS, {Polygon(6, {{0, 0}, {3, 0}, {3, 1}, {0, 1}}, 0, false, 10)});
  Draw(list.Request(group));
  EXPECT_EQ(frame.Picture(), (Image{"6666", "6666"}));
}

}  // namespace
