// The state every drawing test starts from: three empty lists of a chosen
// limit, a recording display, no camera (or the test's own), the engine
// settings at their defaults.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "display_list.h"
#include "engine/engine_settings.h"
#include "little_endian.h"
#include "render/backdrop.h"
#include "render/draw_2d.h"
#include "render/tests/recording_display.h"
#include "render/view_overlay.h"
#include "render/view_sources.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

// The camera a test hands the drawings: a 320 x 240 view at (0, 0).
inline ViewCamera& TestCamera() {
  static ViewCamera camera;
  return camera;
}

inline ViewCamera StandardCamera() {
  ViewCamera c;
  c.xwinsize = 160;
  c.ywinsize = 120;
  c.xwincent = 160;
  c.ywincent = 120;
  c.winleft = 0;
  c.winright = 319;
  c.wintop = 0;
  c.winbottom = 239;
  const std::uint16_t corners[8] = {0, 239, 319, 239, 319, 0, 0, 0};
  for (int i = 0; i < 16; ++i) c.clipcorners[i] = corners[i % 8];
  return c;
}

class DrawingTest : public testing::Test {
 protected:
  void SetUp() override { Start(40000, 0); }
  void TearDown() override {
    FreeDisplayLists();
    display_.reset();
    ResetViewSources();
    ShownMotionPath = -1;
    ViewFlags = 0;
    ViewModeByte = 0;
    BackdropMode = 0;
    LastPictureDrawn = -1;
    PolygonSkipCounter = 0;
  }

  // Lists of `limit` and a display with mode flags `flags`.
  void Start(std::int32_t limit, std::uint32_t flags, int displays = 1) {
    FreeDisplayLists();
    display_.reset();
    display_ = std::make_unique<RecordingDisplay>(flags, displays);
    ASSERT_EQ(AllocateDisplayLists(limit), 0);
    PolygonPointSize = 10;
    PolygonSkipCounter = 0;
    DiscardPendingSpans();
    ResetViewSources();
  }

  void UseCamera(const ViewCamera& camera) {
    TestCamera() = camera;
    ViewInputs.camera = [](ViewCamera* out) {
      *out = TestCamera();
      return true;
    };
  }

  RecordingDisplay& Display() { return *display_; }

  std::unique_ptr<RecordingDisplay> display_;
};

// One record of a group as a test reads it back.
struct ListedRecord {
  int kind;
  int length;
  int count;  // entries of kinds 1, 5, 6, 7; 0 otherwise
};

// The records following a group header, read until 0xFFFF.
inline std::vector<ListedRecord> RecordsOf(const std::uint8_t* group) {
  std::vector<ListedRecord> out;
  DisplayRecordWalk walk(DisplayListBufferBounds(DisplayListHolding(group)), group);
  while (const std::uint8_t* r = walk.Next()) {
    int kind = ReadU16LE(r);
    bool entries = kind == 1 || kind == 5 || kind == 6 || kind == 7;
    out.push_back(ListedRecord{kind, ReadU16LE(r + 2), entries ? ReadU16LE(r + 4) : 0});
  }
  return out;
}

// A polygon entry of the given points (point size 10, attribute 255).
inline std::vector<std::uint8_t> PolygonBytes(std::uint8_t colour, std::uint8_t flags,
                                              std::vector<std::pair<int, int>> points, bool marked = false) {
  std::vector<std::uint8_t> e(sizeof(PolygonEntry) + points.size() * 10, 0);
  e[2] = flags;
  e[3] = colour;
  WriteU16LE(e.data() + 4, static_cast<std::uint16_t>(points.size() | (marked ? POLYGON_SKIP_MARK : 0)));
  for (std::size_t i = 0; i < points.size(); ++i) {
    std::uint8_t* p = e.data() + sizeof(PolygonEntry) + i * 10;
    WriteU16LE(p, static_cast<std::uint16_t>(points[i].first));
    WriteU16LE(p + 2, static_cast<std::uint16_t>(points[i].second));
    p[4] = POINT_NO_ATTRIBUTE;
  }
  return e;
}
