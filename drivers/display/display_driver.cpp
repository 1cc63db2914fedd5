#include "drivers/display/display_driver.h"

#include <algorithm>
#include <cstring>

#include "display_list.h"
#include "drivers/raster/raster.h"
#include "drivers/serial/serial_driver.h"
#include "platform/address_space.h"
#include "platform/frame_surface.h"

namespace {

constexpr std::uint8_t MODE_OWN_SIZE = 255;
constexpr std::uint16_t MODE_FLAG_PLAIN = 0x01;
constexpr std::uint16_t MODE_FLAG_BUFFER_SWITCH = 0x02;
constexpr std::uint16_t MODE_FLAG_INTERLACE = 0x04;
// Every mode set reports polygon filling and the text mode it offers.
constexpr std::uint32_t MODE_RECORD_FLAGS = 0x41;

DriverDescriptor Head() {
  DriverDescriptor d{};
  d.status = DRIVER_STATUS_OK;
  d.kind = 2;
  std::strncpy(d.name, "Windows GDI", sizeof d.name - 1);
  return d;
}

// Before its first mode set (and again once closed) the display reports that
// it fills polygons and runs display lists itself, at 640 x 480 in 256
// colours.
constexpr DisplayModeRecord kFirstMode{640, 480, 256, 0x05, 8, 4};
DisplayDescriptor g_descriptor{Head(), 0, kFirstMode};

struct DisplayState {
  bool open = false;
  DisplayScreenRecord screen{};      // own copy, with the frame the rasteriser draws into
  DisplayModeRequest request{};      // the last mode request
  DisplayTarget target{};
  std::uint32_t window = 0;          // the view's window
  FrameSurface* bitmap = nullptr;    // the back buffer
  FrameSurface* second = nullptr;    // interlaced presentation
  bool interlace = false;
  bool hostBuffer = false;           // the rasteriser draws into the viewer's buffer
  bool ready = false;
  bool paletteBuilt = false;
  bool noStaticColours = false;
  std::uint8_t palette[768] = {};
  char status[257] = {};
  int statusLength = 0;
  bool statusSet = false;
  DisplayListRequest lastList{};
  bool haveList = false;
  PictureRequest picture{};
  int paletteBuilds = 0;
};
DisplayState g;

TextExtent g_text_extent{};
PictureStatus g_picture_status{PICTURE_UNKNOWN};
DisplayTarget g_previous_target{};

template <typename T>
T* Arg(DriverWord word) {
  return reinterpret_cast<T*>(word);
}

DriverWord Word(const void* p) { return reinterpret_cast<DriverWord>(p); }

void PointRasterAtBitmap() {
  std::uint32_t bits = DriverAddress32(FrameSurfacePixels(g.bitmap));
  g.screen.frameBuffer = bits;
  g.screen.secondBuffer = bits;
  g.screen.width = static_cast<std::uint16_t>(FrameSurfaceWidth(g.bitmap));
  g.screen.height = static_cast<std::uint16_t>(FrameSurfaceHeight(g.bitmap));
  if (bits == 0) {
    RasterDetach();
  } else {
    RasterInitScreen(&g.screen);
  }
}

void LoadColourTable() {
  SetFrameSurfacePalette(g.bitmap, g.palette);
  SetFrameSurfacePalette(g.second, g.palette);
}

// Makes the back buffer of width x height, and the second buffer when the
// frame is interlaced. The new frames are made before the old ones go: when
// the back buffer cannot be made (a size beyond any buffer, memory short) the
// old frame, its picture and the rasteriser's hold on it stay as they were,
// and the result is false. Without a second buffer the frame is not
// interlaced.
bool CreateBackBuffer(int width, int height) {
  FrameSurface* bitmap = CreateFrameSurface(width, height);
  if (bitmap == nullptr) {
    if (g.second == nullptr) g.interlace = false;
    return false;
  }
  FrameSurface* second = nullptr;
  if (g.interlace) {
    second = CreateFrameSurface(width, height);
    if (second == nullptr) g.interlace = false;
  }
  // The rasteriser must not draw into a frame that is about to go.
  if (!g.hostBuffer) RasterDetach();
  DestroyFrameSurface(g.bitmap);
  DestroyFrameSurface(g.second);
  g.bitmap = bitmap;
  g.second = second;
  LoadColourTable();
  g.ready = true;
  return true;
}

// The viewer reads the whole mode record a mode change answers with (its
// colours and flags too), so the answer is the driver's own record with the
// raster's size, never the raster's shorter one.
DisplayModeRecord* FinishMode() {
  if (const RasterModeRecord* raster = RasterSetMode(&g.request)) {
    g_descriptor.mode.width = raster->width;
    g_descriptor.mode.height = raster->height;
  }
  return &g_descriptor.mode;
}

// The size a mode asks for in a client area of cw x ch.
void ModeSize(int mode, int cw, int ch, int* w, int* h) {
  switch (mode) {
    case 0: *w = 320, *h = 240; break;
    case 1: *w = 640, *h = 480; break;
    case 2: *w = 800, *h = 604; break;
    default: *w = (cw + 4) & ~3, *h = (ch + 4) & ~3; break;
  }
}

void DrawLast() {
  if (g.haveList) RasterDrawList(&g.lastList);
}

// Copies the frame's top half to the even rows of the second buffer and its
// bottom half to the odd rows.
void Interleave() {
  const int w = FrameSurfaceWidth(g.bitmap), h = FrameSurfaceHeight(g.bitmap);
  const std::uint8_t* from = FrameSurfacePixels(g.bitmap);
  std::uint8_t* to = FrameSurfacePixels(g.second);
  const std::size_t bytes = static_cast<std::size_t>(w / 4) * 4;
  for (int row = 0; row < h / 2; ++row) {
    std::memcpy(to + static_cast<std::size_t>(2 * row) * w, from + static_cast<std::size_t>(row) * w, bytes);
    std::memcpy(to + static_cast<std::size_t>(2 * row + 1) * w, from + static_cast<std::size_t>(h / 2 + row) * w,
                bytes);
  }
}

}  // namespace

DriverWord DisplayOpen(DriverWord word) {
  auto* init = Arg<const DriverInitRecord>(word);
  if (init == nullptr) return Word(&g_descriptor);
  const auto* viewer = static_cast<const ScreenDescription*>(PointerFrom32(init->settings));
  if (viewer == nullptr) {
    g_descriptor.head.status = DRIVER_STATUS_FAILED;
    return Word(&g_descriptor);
  }
  // The viewer's record ends where its part ends: the frame fields are the
  // driver's own and are written only in the driver's copy.
  g.screen = DisplayScreenRecord{};
  std::memcpy(&g.screen.viewer, viewer, sizeof g.screen.viewer);
  RasterInitScreen(&g.screen);
  if (!g.open) {
    g.window = viewer->windowHandle;
    g.target.window = viewer->windowHandle;
  }
  g.open = true;
  g_descriptor.head.status = DRIVER_STATUS_OK;
  return Word(&g_descriptor);
}

DriverWord DisplaySetMode(DriverWord word) {
  const auto* r = Arg<const DisplayModeRequest>(word);
  const std::uint16_t flags = r != nullptr ? r->flags : 0;
  if (r != nullptr) g.request.flags = flags;
  if ((flags & MODE_FLAG_BUFFER_SWITCH) != 0) {
    if (r->mode == MODE_OWN_SIZE) {
      // Only a sprite image of the banks, of at least that size, can take
      // the drawing; anything else leaves the frame where it is.
      if (r->width > 0 && r->height > 0 && RasterKnownImage(r->buffer, std::uint32_t{r->width} * r->height)) {
        g.screen.frameBuffer = r->buffer;
        g.screen.secondBuffer = r->buffer;
        g.screen.width = r->width;
        g.screen.height = r->height;
        g.hostBuffer = true;
        RasterInitScreen(&g.screen);
      }
    } else {
      g.hostBuffer = false;
      PointRasterAtBitmap();
    }
    return Word(FinishMode());
  }
  if ((flags & MODE_FLAG_INTERLACE) != 0) {
    g.interlace = r->mode == MODE_OWN_SIZE;
    g.hostBuffer = false;
    CreateBackBuffer(g.screen.width, g.screen.height);
    PointRasterAtBitmap();
    g.hostBuffer = g.interlace;
    return Word(&g_descriptor.mode);
  }
  if ((flags & MODE_FLAG_PLAIN) != 0) {
    g.hostBuffer = true;
    return Word(FinishMode());
  }
  if (r != nullptr && g.hostBuffer) {
    g.hostBuffer = false;
    return Word(FinishMode());
  }
  if (g.window != 0 && g.target.stretch == 0) {
    int cw = 0, ch = 0;
    if (GetWindowClientSize(g.window, &cw, &ch)) {
      g.target.width = cw;
      g.target.height = ch;
    }
  }
  if (g.target.width > 0 && g.target.height > 0) {
    int w = 0, h = 0;
    ModeSize(r != nullptr ? r->mode : MODE_OWN_SIZE, g.target.width, g.target.height, &w, &h);
    if (CreateBackBuffer(w, h)) {
      g_descriptor.mode = DisplayModeRecord{static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 256,
                                            MODE_RECORD_FLAGS, 8, 4};
      PointRasterAtBitmap();
    }
    if (r != nullptr) g.request = *r;
  }
  return Word(FinishMode());
}

DriverWord DisplayClose(DriverWord) {
  if (g.open) {
    RasterDetach();
    DestroyFrameSurface(g.bitmap);
    DestroyFrameSurface(g.second);
    g.bitmap = g.second = nullptr;
    g.screen.frameBuffer = g.screen.secondBuffer = 0;
    g_descriptor.mode = kFirstMode;
  }
  g.open = false;
  g.ready = false;
  g.hostBuffer = false;
  // Interlacing ended with the buffers: the next open starts plain, as the
  // viewer that opens it expects.
  g.interlace = false;
  g.haveList = false;
  return 0;
}

DriverWord DisplayFillSpans(DriverWord word) {
  if (g.ready) RasterFillSpans(Arg<SpanList>(word));
  return 0;
}

DriverWord DisplayDrawLine(DriverWord word) {
  RasterDrawLine(Arg<const LineRequest>(word));
  return 0;
}

DriverWord DisplayDrawText(DriverWord word) {
  g_text_extent = TextExtent{};
  if (word != 0) g_text_extent = RasterDrawText(Arg<const TextDrawParams>(word));
  return Word(&g_text_extent);
}

DriverWord DisplayDrawPicture(DriverWord word) {
  const auto* r = Arg<const PictureRequest>(word);
  g_picture_status.status = PICTURE_UNKNOWN;
  if (r == nullptr) return Word(&g_picture_status);
  g.picture = *r;
  if (g.ready && g.picture.data != 0 && g.picture.size > 0) return Word(RasterDrawPicture(&g.picture));
  return Word(&g_picture_status);
}

DriverWord DisplayDrawSprite(DriverWord word) {
  return word != 0 ? RasterDrawSprite(Arg<const SpritePlacement>(word)) : 0;
}

DriverWord DisplayRestoreSprite(DriverWord word) {
  RasterRestoreSprite(Arg<const std::uint8_t>(word));
  return 0;
}

DriverWord DisplayPresent(DriverWord) {
  // The serial input devices' receivers are fed once a frame from here.
  if (SerialReceiverInstalled()) PollSerialReceivers();
  if (!g.ready) return 0;
  const char* overlay = g.statusSet ? g.status : nullptr;
  if (g.target.stretch != 0) {
    if (g.target.width <= 0 || g.target.height <= 0) return 0;
    const double cw = g.target.width, ch = g.target.height;
    const double bw = FrameSurfaceWidth(g.bitmap), bh = FrameSurfaceHeight(g.bitmap);
    FrameRect to{};
    if (ch < cw) {
      to.width = static_cast<int>(bw / (bh / ch));
      to.height = g.target.height;
      to.x = (g.target.width - to.width) / 2;
    } else {
      to.height = static_cast<int>(bh / (bw / cw));
      to.width = g.target.width;
      to.y = (g.target.height - to.height) / 2;
    }
    PresentFrameSurface(g.bitmap, g.target.window, to, overlay);
    return 0;
  }
  FrameSurface* shown = g.bitmap;
  if (g.interlace && g.second != nullptr) {
    Interleave();
    shown = g.second;
  }
  PresentFrameSurface(shown, g.target.window, FrameRect{0, 0, FrameSurfaceWidth(shown), FrameSurfaceHeight(shown)},
                      overlay);
  return 0;
}

DriverWord DisplaySetPalette(DriverWord word) {
  const std::uint8_t* request = Arg<const std::uint8_t>(word);
  std::uint8_t previous[768];
  int first = 0, count = 256;
  const std::uint8_t* rgb = previous;
  if (request == nullptr) {
    // Switching the static colours rebuilds the palette from the current
    // one: forgetting it first makes the comparison below differ.
    g.noStaticColours = !g.noStaticColours;
    std::memcpy(previous, g.palette, sizeof previous);
    std::memset(g.palette, 0, sizeof g.palette);
  } else {
    first = ReadU16LE(request);
    count = ReadU16LE(request + 2);
    rgb = static_cast<const std::uint8_t*>(PointerFrom32(ReadU32LE(request + 4)));
  }
  if (first >= 256 || count < 1 || first + count > 256 || rgb == nullptr) return 0;
  // A request for part of the palette is merged into the current one (the
  // frame sends only the entries that changed); the steps below see all 256.
  std::uint8_t merged[768];
  if (count != 256) {
    std::memcpy(merged, g.palette, sizeof merged);
    std::memcpy(merged + 3 * first, rgb, 3u * static_cast<unsigned>(count));
    rgb = merged;
    first = 0;
    count = 256;
  }
  RasterCopyPalette(first, count, rgb);
  if (std::memcmp(rgb, g.palette, sizeof g.palette) == 0) return 0;
  std::memcpy(g.palette, rgb, sizeof g.palette);
  g.screen.viewer.palette = DriverAddress32(g.palette);
  // A true-colour screen has no system palette to share: the colours reach
  // the frame exactly as given, with or without static colours.
  LoadColourTable();
  g.paletteBuilt = true;
  ++g.paletteBuilds;
  return 0;
}

DriverWord DisplayDrawPolygon(DriverWord word) {
  const std::uint8_t* entry = Arg<const std::uint8_t>(word);
  if (entry != nullptr) RasterDrawPolygon(entry, PolygonEntrySize(entry, Raster().pointSize));
  return 0;
}

DriverWord DisplayDrawList(DriverWord word) {
  const auto* r = Arg<const DisplayListRequest>(word);
  if (r == nullptr) return 0;
  g.lastList = *r;
  g.haveList = true;
  RasterDrawList(r);
  return 0;
}

DriverWord DisplaySetColourTable(DriverWord word) {
  RasterSetColourTable(Arg<const std::uint8_t>(word));
  return 0;
}

DriverWord DisplaySetSpriteBank(DriverWord word) {
  return Word(RasterSetSpriteBank(Arg<const SpriteBankRequest>(word)));
}

DriverWord DisplayRedrawList(DriverWord word) {
  const auto* flag = Arg<const std::uint16_t>(word);
  if (flag != nullptr && *flag != 0) DrawLast();
  return 0;
}

DriverWord DisplaySetTarget(DriverWord word) {
  g_previous_target = g.target;
  if (const auto* t = Arg<const DisplayTarget>(word)) g.target = *t;
  return Word(&g_previous_target);
}

// Realising a palette on a true-colour screen changes no entry, so no window
// ever needs repainting for another's palette.
DriverWord DisplayPaletteChanged(DriverWord) { return 0; }

int SetStatusText(const char* text) {
  if (text == nullptr) text = "";
  g.statusLength = static_cast<int>(strnlen(text, 256));
  std::memcpy(g.status, text, static_cast<std::size_t>(g.statusLength));
  g.status[g.statusLength] = 0;
  g.statusSet = true;
  return g.statusLength;
}

std::uint32_t DisplayWindow() { return g.open ? g.window : 0; }

int DisplayPaletteBuilds() { return g.paletteBuilds; }

void FillDisplayDriverTable(DriverTable* t) {
  t->slot[DRIVER_SLOT_OPEN] = DisplayOpen;
  t->slot[DISPLAY_SLOT_SET_MODE] = DisplaySetMode;
  t->slot[DRIVER_SLOT_CLOSE] = DisplayClose;
  t->slot[DISPLAY_SLOT_FILL_SPANS] = DisplayFillSpans;
  t->slot[DISPLAY_SLOT_DRAW_LINE] = DisplayDrawLine;
  t->slot[DISPLAY_SLOT_DRAW_TEXT] = DisplayDrawText;
  t->slot[DISPLAY_SLOT_DRAW_PICTURE] = DisplayDrawPicture;
  t->slot[DISPLAY_SLOT_DRAW_SPRITE] = DisplayDrawSprite;
  t->slot[DISPLAY_SLOT_RESTORE_SPRITE] = DisplayRestoreSprite;
  t->slot[DISPLAY_SLOT_PRESENT] = DisplayPresent;
  t->slot[DISPLAY_SLOT_SET_PALETTE] = DisplaySetPalette;
  t->slot[DISPLAY_SLOT_DRAW_POLYGON] = DisplayDrawPolygon;
  t->slot[DISPLAY_SLOT_DRAW_LIST] = DisplayDrawList;
  t->slot[DISPLAY_SLOT_SET_COLOUR_TABLE] = DisplaySetColourTable;
  t->slot[DISPLAY_SLOT_SET_SPRITE_BANK] = DisplaySetSpriteBank;
  t->slot[DISPLAY_SLOT_REDRAW_LIST] = DisplayRedrawList;
  t->slot[DISPLAY_SLOT_SET_TARGET] = DisplaySetTarget;
  t->slot[DISPLAY_SLOT_PALETTE_CHANGED] = DisplayPaletteChanged;
}
