// What a test of the system's dialogues in the viewer program needs: the
// installation's preferences with the test library added, and what it reads
// of a dialogue in the viewer's window (the window's pixels from the screen,
// where a dialogue's panel shows, the boxes its records give its items).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dialogue/dialogue_records.h"
#include "include/part_header.h"
#include "little_endian.h"
#include "shell/tests/viewer_run.h"
#include "world/default_parts.h"
#include "world/tests/test_files.h"

namespace dialogue_screen {

// The interface colours of the installation: the dialogue panel (system
// colour 256) and its text (264) are these palette entries.
constexpr int kPanelIndex = 7;
constexpr int kTextIndex = 1;
// The light edge of the bevels (system colour 257).
constexpr int kLightIndex = 15;

inline std::uint32_t PaletteColour(int index) {
  const std::uint8_t* rgb = DefaultPaletteTable(0) + 3 * index;
  return (std::uint32_t{rgb[0]} << 16) | (std::uint32_t{rgb[1]} << 8) | rgb[2];
}

// The pixels of a window as the screen shows them, 0xRRGGBB each.
struct ScreenPixels {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    return pixels[static_cast<std::size_t>(y) * width + x];
  }
  int Count(int x0, int y0, int x1, int y1, std::uint32_t colour) const {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) n += At(x, y) == colour ? 1 : 0;
    }
    return n;
  }
};

inline ScreenPixels Grab(const std::string& window) {
  ScreenPixels screen;
  const std::string geometry = viewer_run::ShellOutput("xdotool getwindowgeometry --shell " + window + " 2>/dev/null");
  int x = 0, y = 0;
  std::istringstream lines(geometry);
  for (std::string line; std::getline(lines, line);) {
    std::sscanf(line.c_str(), "X=%d", &x);
    std::sscanf(line.c_str(), "Y=%d", &y);
    std::sscanf(line.c_str(), "WIDTH=%d", &screen.width);
    std::sscanf(line.c_str(), "HEIGHT=%d", &screen.height);
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr || screen.width <= 0 || screen.height <= 0) return ScreenPixels{};
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(screen.width),
                            static_cast<unsigned>(screen.height), AllPlanes, ZPixmap);
  if (image != nullptr) {
    for (int row = 0; row < screen.height; ++row) {
      for (int column = 0; column < screen.width; ++column) {
        screen.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row)) & 0xFFFFFF);
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return screen;
}

// Where the panel of a dialogue of the given size shows: the rows and columns
// that are mostly the panel's colour. False when there is none of that size.
inline bool FindPanel(const ScreenPixels& screen, int width, int height, int* left, int* top) {
  const std::uint32_t panel = PaletteColour(kPanelIndex);
  int x0 = -1, x1 = -1, y0 = -1, y1 = -1;
  for (int y = 0; y < screen.height; ++y) {
    if (screen.Count(0, y, screen.width - 1, y, panel) < width / 2) continue;
    if (y0 < 0) y0 = y;
    y1 = y;
  }
  for (int x = 0; x < screen.width; ++x) {
    if (screen.Count(x, 0, x, screen.height - 1, panel) < height / 2) continue;
    if (x0 < 0) x0 = x;
    x1 = x;
  }
  if (x0 < 0 || y0 < 0) return false;
  // The bevel and outline round the panel are not its colour.
  const int foundWidth = x1 - x0 + 1, foundHeight = y1 - y0 + 1;
  if (std::abs(foundWidth - width) > 6 || std::abs(foundHeight - height) > 6) return false;
  *left = x0 - (width - foundWidth) / 2;
  *top = y0 - (height - foundHeight) / 2;
  return true;
}

struct ItemBox {
  int x, y, width, height;
};

inline ItemBox BoxOf(const std::uint8_t* item) {
  return ItemBox{GetItemAttrInt(item, ATTR_X), GetItemAttrInt(item, ATTR_Y), GetItemAttrInt(item, ATTR_WIDTH),
                 GetItemAttrInt(item, ATTR_HEIGHT)};
}

constexpr std::uint16_t kLibraryRecord = 23;
constexpr std::size_t kNameField = 80;
// The installation's preferences with every part and library named in the
// program folder `folder`, and the test library loaded before the first
// library the preferences name.
inline testfiles::Bytes PreferencesFor(const testfiles::Bytes& installed, const std::string& folder) {
  testfiles::Bytes out(installed.begin(), installed.begin() + PART_HEADER_SIZE);
  auto put = [&out](std::uint16_t kind, const testfiles::Bytes& body) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    WriteU16LE(out.data() + at, kind);
    WriteU16LE(out.data() + at + 2, static_cast<std::uint16_t>(body.size() + 4));
    out.insert(out.end(), body.begin(), body.end());
  };
  auto name = [](const std::string& text) {
    testfiles::Bytes field(kNameField, 0);
    std::memcpy(field.data(), text.data(), std::min(text.size(), kNameField - 1));
    return field;
  };
  bool added = false;
  std::size_t at = PART_HEADER_SIZE;
  while (at + 4 <= installed.size()) {
    const std::uint16_t kind = ReadU16LE(installed.data() + at);
    const std::uint16_t length = ReadU16LE(installed.data() + at + 2);
    if (kind == 0xFFFF || length < 4 || at + length > installed.size()) break;
    testfiles::Bytes body(installed.begin() + static_cast<std::ptrdiff_t>(at + 4),
               installed.begin() + static_cast<std::ptrdiff_t>(at + length));
    if (body.size() == kNameField) {
      const std::string text(reinterpret_cast<const char*>(body.data()), strnlen(reinterpret_cast<const char*>(body.data()), kNameField));
      const std::size_t cut = text.find_last_of("\\/");
      if (cut != std::string::npos) body = name(folder + "/" + text.substr(cut + 1));
    }
    if (kind == kLibraryRecord && !added) {
      put(kLibraryRecord, name("TESTDLG.DLL"));
      added = true;
    }
    put(kind, body);
    at += length;
  }
  out.insert(out.end(), installed.begin() + static_cast<std::ptrdiff_t>(at), installed.end());
  return out;
}

}  // namespace dialogue_screen
