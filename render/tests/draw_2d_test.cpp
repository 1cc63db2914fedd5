// The 2-D primitives through the recording display.
#include <cstring>
#include <string>

#include "engine/driver_classes.h"
#include "render/tests/drawing_fixture.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"
#include "render/draw_2d.h"

namespace {

// Checks the filling, line, text and present calls by what arrives at the recording display.
// Software fills gather their rows in SharedSpanList and send them as one span request; a polygon
// can leave its rows pending there for the next fill, so a test that leaves some has to draw or
// discard them. A display that draws polygons itself gets the points instead, and the queued
// rectangles are checked in the bytes of list 0. The camera's clip window limits the fills, so it
// has to be set before drawing.
class Draw2dTest : public DrawingTest {
 protected:
  // Widens the clip window to 640 by 480 so that the standard view's smaller one does not cut the
  // shapes.
  void SetUp() override {
    DrawingTest::SetUp();
    ViewCamera screen = StandardCamera();
    screen.winright = 639;
    screen.winbottom = 479;
    UseCamera(screen);
  }
  // The standard camera with the clip window x0..x1, y0..y1.
  void UseWindow(std::uint16_t x0, std::uint16_t x1, std::uint16_t y0, std::uint16_t y1) {
    // Starts again from the standard camera, so the four clip edges are all that differs.
    ViewCamera view = StandardCamera();
    view.winleft = x0;
    view.winright = x1;
    view.wintop = y0;
    view.winbottom = y1;
    UseCamera(view);
  }
  const RecordedSpans& OnlySpans() {
    // EXPECT does not stop the test, so at(0) is used: with no spans it throws instead of reading
    // past the end.
    EXPECT_EQ(Display().spans.size(), 1u);
    return Display().spans.at(0);
  }
};

using Points = std::vector<std::pair<int, int>>;

TEST_F(Draw2dTest, PolygonsFillTheirLines) {
  struct Case {
    const char* name;
    Points points;
    int first, count;
    std::vector<int> firstRow, lastRow;
  };
  const Case cases[] = {
      {"triangle", {{10, 10}, {20, 10}, {15, 20}}, 10, 10, {10, 20}, {15, 15}},
      {"square", {{0, 0}, {9, 0}, {9, 9}, {0, 9}}, 0, 10, {0, 9}, {0, 9}},
      {"trapezoid", {{0, 0}, {10, 0}, {20, 10}, {-10, 10}}, 0, 11, {0, 11}, {0, 20}},
      {"partly above", {{10, -5}, {20, -5}, {15, 5}}, 0, 5, {13, 17}, {15, 15}},
  };
  for (const Case& c : cases) {
    Display().Clear();
    auto e = PolygonBytes(7, 0, c.points);
    FillPolygon(e.data());
    ASSERT_EQ(Display().spans.size(), 1u) << c.name;
    const RecordedSpans& s = Display().spans[0];
    EXPECT_EQ(s.first, c.first) << c.name;
    EXPECT_EQ(s.count, c.count) << c.name;
    EXPECT_EQ(s.colour, 7);
    EXPECT_EQ(s.attribute, 255);
    EXPECT_EQ(s.rows.front(), c.firstRow) << c.name;
    EXPECT_EQ(s.rows.back(), c.lastRow) << c.name;
  }
}

TEST_F(Draw2dTest, EverySquareLineRunsEdgeToEdge) {
  auto e = PolygonBytes(7, 0, {{0, 0}, {9, 0}, {9, 9}, {0, 9}});
  FillPolygon(e.data());
  for (const auto& row : OnlySpans().rows) EXPECT_EQ(row, (std::vector<int>{0, 9}));
}

TEST_F(Draw2dTest, PolygonBelowTheLastLineDrawsNothing) {
  auto e = PolygonBytes(7, 0, {{10, 1100}, {20, 1100}, {15, 1200}});
  FillPolygon(e.data());
  EXPECT_TRUE(Display().spans.empty());
}

TEST_F(Draw2dTest, PendingSpansJoinTheNextFill) {
  auto top = PolygonBytes(3, POLYGON_KEEP_SPANS, {{0, 0}, {9, 0}, {9, 4}, {0, 4}});
  auto low = PolygonBytes(4, 0, {{20, 10}, {29, 10}, {29, 14}, {20, 14}});
  FillPolygon(top.data());
  // The first polygon only stores its rows; the request waits for a fill without
  // POLYGON_KEEP_SPANS.
  EXPECT_TRUE(Display().spans.empty());
  FillPolygon(low.data());
  const RecordedSpans& s = OnlySpans();
  EXPECT_EQ(s.first, 0);
  EXPECT_EQ(s.count, 15);
  EXPECT_EQ(s.colour, 4);
  EXPECT_EQ(s.rows[2], (std::vector<int>{0, 9}));
  EXPECT_TRUE(s.rows[7].empty());
  EXPECT_EQ(s.rows[12], (std::vector<int>{20, 29}));
}

TEST_F(Draw2dTest, SpansAreClippedToTheViewWindow) {
  UseWindow(5, 50, 3, 6);
  auto e = PolygonBytes(2, 0, {{0, 0}, {100, 0}, {100, 9}, {0, 9}});
  FillPolygon(e.data());
  const RecordedSpans& s = OnlySpans();
  for (int i = 0; i < s.count; ++i) {
    int line = s.first + i;
    // Rows outside the window still count in the request but carry no values, so the loop checks
    // both kinds.
    if (line < 3 || line > 6) {
      EXPECT_TRUE(s.rows[i].empty()) << line;
    } else {
      EXPECT_EQ(s.rows[i], (std::vector<int>{5, 50})) << line;
    }
  }
  // A row takes four values at most.
  Display().Clear();
  // Arriving as 11, 19, 17, 13 and 15, the first four are kept in ascending order and the fifth is
  // dropped.
  for (int x : {1, 9, 7, 3, 5}) AddSpanPoint(static_cast<std::int16_t>(x + 10), 4);
  EXPECT_EQ(SharedSpanList.rows[4].count, 4);
  EXPECT_EQ(std::vector<int>(SharedSpanList.rows[4].x, SharedSpanList.rows[4].x + 4),
            (std::vector<int>{11, 13, 17, 19}));
  AddSpanPoint(20, 2);  // above the window
  EXPECT_EQ(SharedSpanList.rows[2].count, 0);
  // The added points are still pending in the shared list and would otherwise join the next fill.
  DiscardPendingSpans();
}

TEST_F(Draw2dTest, PointsAndLinesGoToTheLineRequest) {
  auto none = PolygonBytes(5, 0, {});
  auto point = PolygonBytes(5, 0, {{3, 4}});
  auto line = PolygonBytes(6, 0, {{1, 2}, {30, 40}});
  // The first point follows the entry's head, with x at 0, y at 2 and the attribute at 4.
  line[sizeof(PolygonEntry) + 4] = 9;  // first point's attribute
  DrawPolygonRecord(none.data());
  DrawPolygonRecord(point.data());
  DrawPolygonRecord(line.data());
  // Three records give two lines: the empty one draws nothing, and the single point becomes a line
  // from itself to itself.
  ASSERT_EQ(Display().lines.size(), 2u);
  const RecordedLine& p = Display().lines[0];
  EXPECT_EQ(std::vector<int>({p.x0, p.y0, p.x1, p.y1, p.colour}), (std::vector<int>{3, 4, 3, 4, 5}));
  const RecordedLine& l = Display().lines[1];
  EXPECT_EQ(std::vector<int>({l.x0, l.y0, l.x1, l.y1, l.colour, l.attribute}),
            (std::vector<int>{1, 2, 30, 40, 6, 9}));
}

TEST_F(Draw2dTest, CurvedEntryOfTwoPointsFillsADisc) {
  // The first point is the centre and the second gives the size as a negative number, here -20 for
  // a radius of 20.
  auto disc = PolygonBytes(12, POLYGON_CURVED, {{100, 100}, {-20, 0}});
  DrawPolygonRecord(disc.data());
  const RecordedSpans& s = OnlySpans();
  EXPECT_EQ(s.first, 80);
  // 20 lines on either side of the centre line: 80 to 120 makes 41.
  EXPECT_EQ(s.count, 41);
  EXPECT_EQ(s.colour, 12);
  // Widest at the centre line, narrow at the poles, symmetric about x 100.
  const std::vector<int>& middle = s.rows[20];
  // Values come in left and right pairs, so an odd number would leave a span open.
  ASSERT_EQ(middle.size() % 2, 0u);
  ASSERT_FALSE(middle.empty());
  EXPECT_NEAR(middle.front(), 80, 2);
  EXPECT_NEAR(middle.back(), 120, 2);
  EXPECT_EQ(middle.front() + middle.back(), 200);

  Display().Clear();
  // The same entry with a positive 20 draws nothing.
  auto nothing = PolygonBytes(12, POLYGON_CURVED, {{100, 100}, {20, 0}});
  DrawPolygonRecord(nothing.data());
  EXPECT_TRUE(Display().spans.empty());
}

TEST_F(Draw2dTest, DisplayThatDrawsPolygonsGetsThemWhole) {
  Start(40000, DISPLAY_MODE_DRAWS_POLYGONS);
  UseCamera(StandardCamera());
  auto e = PolygonBytes(7, 0, {{10, 10}, {20, 10}, {15, 20}});
  FillPolygon(e.data());
  ASSERT_EQ(Display().polygons.size(), 1u);
  EXPECT_EQ(Display().polygons[0].points, (Points{{10, 10}, {20, 10}, {15, 20}}));
  // Rectangles keep their corners as given, unordered and unclipped.
  FillRectangle(30, -5, 10, 2000, 3);
  ASSERT_EQ(Display().polygons.size(), 2u);
  // The corners go out as (x0,y0), (x0,y1), (x1,y1), (x1,y0); no ordering or clamping is applied
  // on this path.
  EXPECT_EQ(Display().polygons[1].points, (Points{{30, -5}, {30, 2000}, {10, 2000}, {10, -5}}));
  EXPECT_EQ(Display().polygons[1].colour, 3);
  // Ellipses are always filled by the viewer.
  auto disc = PolygonBytes(12, POLYGON_CURVED, {{100, 100}, {-20, 0}});
  DrawPolygonRecord(disc.data());
  EXPECT_EQ(Display().polygons.size(), 2u);
  EXPECT_EQ(Display().spans.size(), 1u);
  EXPECT_TRUE(Display().lists.empty());
}

TEST_F(Draw2dTest, RectanglesFillInSoftware) {
  struct Case {
    int x0, y0, x1, y1, colour;
    int first, count;  // -1: nothing drawn
    std::vector<int> row;
  };
  const Case cases[] = {
      {5, 6, 9, 8, 2, 6, 3, {5, 9}},
      {9, 8, 5, 6, 2, 6, 3, {5, 9}},       // corners ordered
      {-4, 1020, 9, 1024, 2, 1020, 4, {0, 9}},  // left and bottom clamped
      {5, 6, 9, 8, 0, -1, 0, {}},          // colour 0
      {5, 1100, 9, 1200, 2, -1, 0, {}},    // below the last line
  };
  for (const Case& c : cases) {
    Display().Clear();
    FillRectangle(static_cast<std::int16_t>(c.x0), static_cast<std::int16_t>(c.y0), static_cast<std::int16_t>(c.x1),
                  static_cast<std::int16_t>(c.y1), static_cast<std::uint8_t>(c.colour));
    if (c.first < 0) {
      EXPECT_TRUE(Display().spans.empty()) << c.x0 << "," << c.y0;
      continue;
    }
    const RecordedSpans& s = OnlySpans();
    EXPECT_EQ(s.first, c.first);
    EXPECT_EQ(s.count, c.count);
    EXPECT_EQ(s.rows.back(), c.row);
  }
}

TEST_F(Draw2dTest, RectangleReplacesPendingSpans) {
  auto kept = PolygonBytes(3, POLYGON_KEEP_SPANS, {{0, 0}, {9, 0}, {9, 40}, {0, 40}});
  FillPolygon(kept.data());
  FillRectangle(50, 10, 60, 12, 4);
  const RecordedSpans& s = OnlySpans();
  EXPECT_EQ(s.first, 10);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.rows[0], (std::vector<int>{50, 60}));
  // The kept rows are gone: a later fill of those lines starts clean.
  Display().Clear();
  FillRectangle(1, 30, 2, 30, 4);
  EXPECT_EQ(OnlySpans().rows[0], (std::vector<int>{1, 2}));
}

TEST_F(Draw2dTest, QueuedRectanglesAreClippedToTheDisplay) {
  QueueRectangle(-10, -10, 5, 5, 3, DRAW_RECTANGLES);
  QueueRectangle(700, 10, 800, 20, 3, DRAW_RECTANGLES);  // right of 640
  QueueRectangle(10, -30, 20, -1, 3, DRAW_RECTANGLES);   // above
  QueueRectangle(630, 470, 650, 490, 3, DRAW_RECTANGLES_PLAIN);
  QueueRectangle(1, 1, 2, 2, 0, DRAW_RECTANGLES);        // colour 0
  QueueRectangle(1, 1, 2, 2, 5, DRAW_POLYGONS);          // not a rectangle kind
  auto records = RecordsOf(DisplayListStarts[0]);
  // Four of the six are refused or dropped whole; the two that stay differ in kind and so take a
  // record each.
  ASSERT_EQ(records.size(), 2u);
  const std::uint8_t* first = DisplayListStarts[0] + 24 + 6;
  EXPECT_EQ(std::vector<int>({ReadI16LE(first), ReadI16LE(first + 2), ReadI16LE(first + 4), ReadI16LE(first + 6),
                              first[8]}),
            (std::vector<int>{0, 0, 5, 5, 3}));
  // Past the first record's single 10-byte entry and the second record's 6-byte head.
  const std::uint8_t* second = first + 10 + 6;
  EXPECT_EQ(records[1].kind, DRAW_RECTANGLES_PLAIN);
  EXPECT_EQ(std::vector<int>({ReadI16LE(second), ReadI16LE(second + 2), ReadI16LE(second + 4), ReadI16LE(second + 6)}),
            (std::vector<int>{630, 470, 639, 479}));
}

TEST_F(Draw2dTest, ClearViewportFillsTheClipWindow) {
  UseWindow(10, 100, 20, 29);
  BackgroundColour = 44;
  ClearViewport();
  const RecordedSpans& s = OnlySpans();
  EXPECT_EQ(s.first, 20);
  // Both edges of the window are included: 20 to 29 is 10 lines.
  EXPECT_EQ(s.count, 10);
  EXPECT_EQ(s.colour, 44);
  EXPECT_EQ(s.rows[9], (std::vector<int>{10, 100}));
  // Put back because ClearAllDisplays is expected to fill in colour 1.
  BackgroundColour = 1;
}

TEST_F(Draw2dTest, ClearAllDisplaysFillsEachAndKeepsTheCurrent) {
  Start(40000, 0, 2);
  // Display 1 is made current beforehand, so the index has to come back to it after display 0 has
  // been cleared.
  CurrentDriverIndex[DRIVER_CLASS_DISPLAY] = 1;
  ClearAllDisplays();
  ASSERT_EQ(Display().spans.size(), 2u);
  EXPECT_EQ(Display().spans[0].display, 0);
  // Each display is filled at its own size, 640 by 480 and 320 by 200, and not at the current
  // camera's window.
  EXPECT_EQ(Display().spans[0].count, 480);
  EXPECT_EQ(Display().spans[0].rows[479], (std::vector<int>{0, 639}));
  EXPECT_EQ(Display().spans[1].display, 1);
  EXPECT_EQ(Display().spans[1].count, 200);
  EXPECT_EQ(Display().spans[1].rows[0], (std::vector<int>{0, 319}));
  for (const RecordedSpans& s : Display().spans) EXPECT_EQ(s.colour, 1);
  EXPECT_EQ(CurrentDriverIndex[DRIVER_CLASS_DISPLAY], 1);
}

TEST_F(Draw2dTest, TextRequestCarriesEveryField) {
  char onStack[] = "stack text";
  const TextExtent* extent = DrawText(5, 6, 7, 8, 2, 4, TEXT_ALIGN_RIGHT | TEXT_ALIGN_BOTTOM,
                                      TEXT_WRITE_PIXELS | TEXT_POINTER_HOOKS, onStack);
  ASSERT_EQ(Display().texts.size(), 1u);
  const RecordedText& t = Display().texts[0];
  // The combined alignment arrives as 0xA and the two flags as 3, so neither part of either is
  // lost.
  EXPECT_EQ(std::vector<int>({t.x, t.y, t.colour, t.background, t.font, t.limit, t.alignment, t.flags}),
            (std::vector<int>{5, 6, 7, 8, 2, 4, 0xA, 3}));
  // The limit of 4 cuts the ten characters to the first four.
  EXPECT_EQ(t.text, "stac");
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->width, 3);
}

TEST_F(Draw2dTest, PresentHandsThePresentMode) {
  PresentMode = 3;
  PresentFrame();
  EXPECT_EQ(Display().presents, (std::vector<int>{3}));
  // The mode is a global, so it goes back to 0 for whatever runs next.
  PresentMode = 0;
}

}  // namespace
