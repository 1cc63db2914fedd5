// Spans, lines and polygons drawn into a small frame and compared pixel by
// pixel with the images they must give.
#include <gtest/gtest.h>

#include "drivers/raster/raster.h"
#include "drivers/tests/raster_frame.h"

namespace {

using Image = std::vector<std::string>;

void DrawPolygon(const std::vector<std::uint8_t>& e) { RasterDrawPolygon(e.data(), e.size()); }

TEST(RasterSpans, PairsAreFilledAndEveryRowIsEmptiedAfterwards) {
  RasterFrame frame(8, 4);
  SpanList spans{};
  spans.firstLine = 1;
  spans.lineCount = 2;
  spans.colour = 5;
  spans.rows[1] = SpanRow{4, {0, 1, 4, 6}};
  spans.rows[2] = SpanRow{2, {7, 3, 0, 0}};  // either order
  RasterFillSpans(&spans);
  EXPECT_EQ(frame.Picture(), (Image{"........", "55..555.", "...55555", "........"}));
  EXPECT_EQ(spans.rows[1].count, 0);
  EXPECT_EQ(spans.rows[2].count, 0);
}

TEST(RasterSpans, NoRowsDrawsNothingAndRowsPastTheFrameAreLeftAlone) {
  RasterFrame frame(8, 4);
  SpanList spans{};
  spans.lineCount = 0;
  spans.rows[0] = SpanRow{2, {0, 7, 0, 0}};
  RasterFillSpans(&spans);
  EXPECT_EQ(spans.rows[0].count, 2);
  spans.firstLine = 3;
  spans.lineCount = 500;
  spans.colour = 1;
  spans.rows[3] = SpanRow{2, {-20, 100, 0, 0}};  // clipped to the frame
  spans.rows[9] = SpanRow{2, {0, 7, 0, 0}};
  RasterFillSpans(&spans);
  EXPECT_EQ(frame.Picture()[3], "11111111");
  EXPECT_EQ(spans.rows[9].count, 2);  // below the frame: not read, not emptied
}

TEST(RasterSpans, ColourEntriesSelectSolidOrPatternedFill) {
  RasterFrame frame(6, 4);
  frame.Fill(7);
  SpanList spans{};
  spans.lineCount = 4;
  spans.colour = kPatterned;  // 1 at even x of even rows, 3 at even x of odd rows
  for (int y = 0; y < 4; ++y) spans.rows[y] = SpanRow{2, {0, 5, 0, 0}};
  RasterFillSpans(&spans);
  EXPECT_EQ(frame.Picture(), (Image{"171717", "373737", "171717", "373737"}));
  spans.colour = kChecker;
  for (int y = 0; y < 4; ++y) spans.rows[y] = SpanRow{2, {0, 5, 0, 0}};
  RasterFillSpans(&spans);
  EXPECT_EQ(frame.Picture(), (Image{"121212", "343434", "121212", "343434"}));
}

TEST(RasterLines, BresenhamPixelsForEveryOctant) {
  struct Case {
    int x0, y0, x1, y1;
    Image image;
  };
  const Case cases[] = {
      {0, 0, 5, 0, {"666666", "......", "......", "......"}},
      {5, 3, 0, 3, {"......", "......", "......", "666666"}},
      {2, 0, 2, 3, {"..6...", "..6...", "..6...", "..6..."}},
      {0, 0, 5, 3, {"6.....", ".66...", "...66.", ".....6"}},
      {5, 0, 0, 3, {".....6", "...66.", ".66...", "6....."}},
      {0, 3, 1, 0, {".6....", ".6....", "6.....", "6....."}},
      {3, 2, 3, 2, {"......", "......", "...6..", "......"}},
  };
  for (const Case& c : cases) {
    RasterFrame frame(6, 4);
    LineRequest line{static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0), 0,
                     static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1), 0, 6, 0};
    RasterDrawLine(&line);
    EXPECT_EQ(frame.Picture(), c.image) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(RasterLines, PatternRowsRunInTheOppositePhaseToSpans) {
  RasterFrame frame(4, 4);
  LineRequest line{0, 0, 0, 0, 3, 0, kChecker, 0};  // vertical: y changes every pixel
  RasterDrawLine(&line);
  EXPECT_EQ(frame.At(0, 0), 3);  // even row starts with the odd-row pair
  EXPECT_EQ(frame.At(0, 1), 1);
  EXPECT_EQ(frame.At(0, 2), 3);
}

TEST(RasterLines, PointsOutsideTheFrameAreDropped) {
  RasterFrame frame(4, 4);
  LineRequest line{-100, -100, 0, 200, 200, 0, 1, 0};
  RasterDrawLine(&line);
  EXPECT_EQ(frame.Picture(), (Image{"1...", ".1..", "..1.", "...1"}));
}

TEST(RasterPolygons, OnePointIsAPixelAndTwoPointsALine) {
  RasterFrame frame(5, 3);
  DrawPolygon(Polygon(4, {{1, 1}}));
  DrawPolygon(Polygon(2, {{0, 2}, {4, 2}}));
  EXPECT_EQ(frame.Picture(), (Image{".....", ".4...", "22222"}));
}

TEST(RasterPolygons, AnAxisAlignedRectangleIsFilledWithBothEdges) {
  RasterFrame frame(6, 5);
  DrawPolygon(Polygon(3, {{4, 3}, {1, 3}, {1, 1}, {4, 1}}));
  EXPECT_EQ(frame.Picture(), (Image{"......", ".3333.", ".3333.", ".3333.", "......"}));
}

TEST(RasterPolygons, ConvexPolygonsAreScanConverted) {
  struct Case {
    std::vector<std::uint8_t> entry;
    Image image;
  };
  const Case cases[] = {
      // Each edge steps by its width over its rows plus one, starting one
      // step in: the edges fall a little short of the far vertices, and the
      // bottom row runs between the bottom points themselves.
      {Polygon(7, {{3, 0}, {6, 6}, {0, 6}}),
       {"..77...", "..77...", ".7777..", ".7777..", "777777.", "777777.", "7777777"}},
      {Polygon(7, {{3, 0}, {6, 3}, {3, 6}, {0, 3}}),
       {"..77...", ".7777..", "777777.", "777777.", ".7777..", ".7777..", "...7..."}},
      // All points on one row: from the smallest to the largest x.
      {Polygon(7, {{5, 2}, {1, 2}, {3, 2}}),
       {".......", ".......", ".77777.", ".......", ".......", ".......", "......."}},
  };
  for (const Case& c : cases) {
    RasterFrame frame(7, 7);
    DrawPolygon(c.entry);
    EXPECT_EQ(frame.Picture(), c.image);
  }
}

TEST(RasterPolygons, PolygonsReachingPastEveryEdgeAreClippedToTheFrame) {
  RasterFrame frame(6, 4);
  DrawPolygon(Polygon(5, {{-40, -30}, {50, -30}, {50, 40}, {-40, 40}}));
  EXPECT_EQ(frame.Picture(), (Image{"555555", "555555", "555555", "555555"}));
  RasterFrame other(6, 4);
  DrawPolygon(Polygon(5, {{3, -100}, {200, 3}, {3, 1000}, {-300, 2}}));
  for (const std::string& row : other.Picture()) EXPECT_EQ(row, "555555");
  DrawPolygon(Polygon(6, {{100, 100}, {120, 100}, {110, 130}}));  // wholly outside
  for (const std::string& row : other.Picture()) EXPECT_EQ(row, "555555");
}

TEST(RasterPolygons, AConcavePolygonEndingAMergedGroupKeepsItsGap) {
  RasterFrame frame(7, 6);
  // A small polygon keeps the group open; the U that follows ends it.
  DrawPolygon(Polygon(2, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, POLYGON_KEEP_SPANS));
  EXPECT_EQ(frame.Picture()[0], ".......");  // nothing is filled while the group is open
  DrawPolygon(Polygon(2, {{1, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {5, 2}, {5, 5}, {1, 5}}));
  // The gap reaches down to the row of the notch's floor.
  EXPECT_EQ(frame.Picture(), (Image{"22.....", "22.....", ".22.22.", ".22.22.", ".22.22.", ".22222."}));
}

TEST(RasterPolygons, AConcavePolygonInsideAKeptGroupFillsItsRowsWhole) {
  RasterFrame frame(7, 6);
  // With the group flag a row with two points only widens its first span.
  DrawPolygon(Polygon(3, {{1, 2}, {2, 2}, {2, 4}, {4, 4}, {4, 2}, {5, 2}, {5, 5}, {1, 5}}, POLYGON_KEEP_SPANS));
  DrawPolygon(Polygon(3, {{6, 0}, {6, 0}, {6, 0}}));
  EXPECT_EQ(frame.Picture(), (Image{"......3", ".......", ".33333.", ".33333.", ".33333.", ".33333."}));
}

TEST(RasterPolygons, OverlappingPolygonsOfAGroupShareAtMostFourPointsARow) {
  RasterFrame frame(12, 3);
  DrawPolygon(Polygon(4, {{0, 0}, {3, 0}, {3, 2}, {0, 2}}, POLYGON_KEEP_SPANS));
  DrawPolygon(Polygon(4, {{5, 0}, {7, 0}, {7, 2}, {5, 2}}, POLYGON_KEEP_SPANS));
  DrawPolygon(Polygon(4, {{9, 0}, {11, 0}, {11, 2}, {9, 2}}));
  // The first two share each row's first span; the third adds a second one.
  EXPECT_EQ(frame.Picture(), (Image{"44444444.444", "44444444.444", "44444444.444"}));
  for (const SpanRow& row : Raster().spanRows) EXPECT_EQ(row.count, 0);
}

TEST(RasterPolygons, HiddenColoursAndShortEntriesDrawNothing) {
  RasterFrame frame(4, 4);
  DrawPolygon(Polygon(kHidden, {{0, 0}, {3, 0}, {3, 3}, {0, 3}}));
  std::vector<std::uint8_t> e = Polygon(1, {{0, 0}, {3, 0}, {3, 3}});
  RasterDrawPolygon(e.data(), e.size() - 1);  // a point cut off
  RasterDrawPolygon(e.data(), 3);
  RasterDrawPolygon(nullptr, 100);
  for (const std::string& row : frame.Picture()) EXPECT_EQ(row, "....");
}

TEST(RasterPolygons, NothingIsDrawnWithoutAFrame) {
  {
    RasterFrame frame(4, 4);
  }
  DrawPolygon(Polygon(1, {{0, 0}, {3, 0}, {3, 3}}));
  LineRequest line{0, 0, 0, 3, 3, 0, 1, 0};
  RasterDrawLine(&line);
  RasterFillRectangle(0, 0, 3, 3, 1);
  SUCCEED();
}

}  // namespace
