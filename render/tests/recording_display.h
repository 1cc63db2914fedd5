// A display driver for the drawing tests: it draws nothing and records every
// request the viewer hands it, in order. Two displays can be registered (the
// first is current); each has its own mode record, whose flags a test sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display_list.h"
#include "driver_records.h"

struct RecordedSpans {
  int display;
  int first;
  int count;
  int colour;
  int attribute;
  std::vector<std::vector<int>> rows;  // the x values of lines first..first+count-1
};

struct RecordedLine {
  int x0, y0, x1, y1;
  int colour;
  int attribute;
};

struct RecordedText {
  int x, y;
  int colour, background;
  int font, limit, alignment, flags;
  std::string text;  // as far as the limit (or the NUL) reaches
};

struct RecordedPolygon {
  int flags, colour, count;
  std::vector<std::pair<int, int>> points;
};

struct RecordedList {
  DisplayListRequest request;
  int groups;   // groups of the top chain, walked within the length
  int records;  // records of those groups
};

struct RecordingDisplay {
  // Registers the displays (display 0 current) with the given mode flags.
  explicit RecordingDisplay(std::uint32_t flags = 0, int displays = 1);
  ~RecordingDisplay();

  DisplayModeRecord mode[2];
  // Every call, one line each: "mode 1", "spans", "line", "text", "picture",
  // "sprite", "present 3", "polygon", "list".
  std::vector<std::string> calls;
  std::vector<RecordedSpans> spans;
  std::vector<RecordedLine> lines;
  std::vector<RecordedText> texts;
  std::vector<RecordedPolygon> polygons;
  std::vector<PictureRequest> pictures;
  std::vector<SpritePlacement> sprites;
  std::vector<RecordedList> lists;
  std::vector<int> presents;

  void Clear();
};

// The one recorder the driver slots write to (set while one exists).
RecordingDisplay& Recorder();
