// The display driver presenting into a real X window: the pixels read back
// from the window show the frame's indices through the palette, scaled
// keeping the aspect, interlaced, and with the status text over them.
#include <gtest/gtest.h>

#include "platform/testing/display_lock.h"
#include "platform/testing/x_keys.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/display/display_driver.h"
#include "drivers/raster/raster.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "platform/low_arena.h"

// Last: Xlib's macros would otherwise reach the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

DriverWord W(const void* p) { return reinterpret_cast<DriverWord>(p); }

// The channels are int rather than bytes so that -1 can mark a pixel that could not be read.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// Lets the test library print colours as numbers when a comparison fails.
std::ostream& operator<<(std::ostream& o, const Rgb& c) { return o << c.r << "," << c.g << "," << c.b; }

// Owns an X connection, one window and the records handed to the driver. A test calls OpenOn
// first, then sets a mode, draws into the raster frame, presents, and reads the window back
// through X.
class DisplayOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // When no display is available x_ stays null, which TearDown relies on, since it runs after a
    // skipped SetUp too.
    if (!TestDisplayAvailable() || (x_ = XOpenDisplay(nullptr)) == nullptr) {
      GTEST_SKIP() << "no X display";
    }
    // These blocks come from the low arena because the driver's records hold their addresses in
    // 32-bit fields.
    screen_ = static_cast<ScreenDescription*>(LowArenaAllocate(sizeof(ScreenDescription)));
    init_ = static_cast<DriverInitRecord*>(LowArenaAllocate(sizeof(DriverInitRecord)));
    table_ = static_cast<std::uint8_t*>(LowArenaAllocate(2048));
    palette_ = static_cast<std::uint8_t*>(LowArenaAllocate(768));
    std::memset(table_, 0, 2048);
    // Red equals the index, so no two indices share a colour and a wrong index always shows. Index
    // 40, for example, is 40, 215, 24.
    for (int i = 0; i < 256; ++i) {
      std::memset(table_ + 8 * i, i, 4);
      palette_[3 * i] = static_cast<std::uint8_t>(i);
      palette_[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
      palette_[3 * i + 2] = static_cast<std::uint8_t>((i * 7) & 0xFF);
    }
    palette_[0] = palette_[1] = palette_[2] = 0;
  }
  void TearDown() override {
    if (x_ == nullptr) return;
    // The driver lets go of the window before it is destroyed. Target and status text are cleared
    // as well, because they are the driver's state, not the fixture's, and would reach the next
    // test.
    DisplayClose(0);
    DisplayTarget none{};
    DisplaySetTarget(W(&none));
    SetStatusText("");
    if (window_ != 0) XDestroyWindow(x_, window_);
    XCloseDisplay(x_);
    LowArenaFree(screen_);
    LowArenaFree(init_);
    LowArenaFree(table_);
    LowArenaFree(palette_);
  }

  // A mapped window of that size with a background no palette colour has.
  void OpenOn(int width, int height) {
    // Away from the corner where other tests' windows appear: pixels are
    // read back from the screen, so nothing may cover this window.
    window_ = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 200, 450, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), 0, 0, 0x123456);
    XMapRaised(x_, window_);
    // Waits until the server has handled the creation and mapping, so the window exists before its
    // handle goes to the driver.
    XSync(x_, False);
    *screen_ = ScreenDescription{};
    screen_->paletteCount = 256;
    screen_->colourTable = Address32(table_);
    screen_->reallocate = Address32(reinterpret_cast<const void*>(&LowArenaReallocate));
    screen_->windowHandle = static_cast<std::uint32_t>(window_);
    *init_ = DriverInitRecord{0, 0, 0, Address32(screen_)};
    DisplayOpen(W(init_));
    // The request is packed by hand: first entry, entry count, then the 32-bit address of the
    // colours.
    std::uint8_t request[8];
    WriteU16LE(request, 0);
    WriteU16LE(request + 2, 256);
    WriteU32LE(request + 4, Address32(palette_));
    DisplaySetPalette(W(request));
  }

  // Without flags the mode picks a frame size, and 7 follows the client area. With flag 4 the
  // tests use mode 255 to turn interlacing on and 0 to turn it off.
  void SetMode(std::uint8_t mode, std::uint16_t flags = 0) {
    DisplayModeRequest r{4, flags, mode, 0, 0, 0};
    DisplaySetMode(W(&r));
  }

  Rgb Palette(int i) const { return Rgb{palette_[3 * i], palette_[3 * i + 1], palette_[3 * i + 2]}; }

  // The window's top left width x height pixels, row by row.
  std::vector<Rgb> Picture(int width, int height) {
    std::vector<Rgb> picture;
    // XGetImage does not return reliable contents for covered parts, so the window is raised
    // first, and the sync waits for drawing already requested on this connection.
    XRaiseWindow(x_, window_);
    XSync(x_, False);
    XImage* image = XGetImage(x_, window_, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height),
                              AllPlanes, ZPixmap);
    // An empty result makes the caller's size check fail before it indexes the picture.
    if (image == nullptr) return picture;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Takes the pixel value as 8 bits a channel with red on top, so the tests need a visual
        // laid out that way.
        const unsigned long p = XGetPixel(image, x, y);
        picture.push_back(
            Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)});
      }
    }
    XDestroyImage(image);
    return picture;
  }

  Rgb Pixel(int x, int y) {
    XRaiseWindow(x_, window_);
    XSync(x_, False);
    XImage* image = XGetImage(x_, window_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return Rgb{-1, -1, -1};
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Rgb{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
  }

  // Declared first, so it is taken before the connection is opened and, as members are destroyed
  // in reverse, released last.
  DisplayTestLock lock_;
  Display* x_ = nullptr;
  Window window_ = 0;
  ScreenDescription* screen_ = nullptr;
  DriverInitRecord* init_ = nullptr;
  std::uint8_t* table_ = nullptr;
  std::uint8_t* palette_ = nullptr;
};

TEST_F(DisplayOnScreen, APresentedFrameShowsThePaletteColoursOfItsIndices) {
  OpenOn(64, 48);
  EXPECT_EQ(DisplayWindow(), static_cast<std::uint32_t>(window_));
  SetMode(7);
  // A width of 64 is already a multiple of 4 and still grows to 68. The frame is thus larger than
  // the window, and its last columns and rows are not seen.
  ASSERT_EQ(Raster().width, 68);  // the client width rounded up
  ASSERT_EQ(Raster().height, 52);
  RasterFillRectangle(0, 0, 67, 51, 40);
  // Both corners belong to the rectangle: column 19 is still index 200 and column 20 is not.
  RasterFillRectangle(10, 5, 19, 14, 200);
  RasterFillRectangle(63, 47, 63, 47, 3);
  DisplayPresent(0);
  EXPECT_EQ(Pixel(0, 0), Palette(40));
  EXPECT_EQ(Pixel(10, 5), Palette(200));
  EXPECT_EQ(Pixel(19, 14), Palette(200));
  EXPECT_EQ(Pixel(20, 14), Palette(40));
  EXPECT_EQ(Pixel(63, 47), Palette(3));
  // A new palette shows at the next present.
  for (int i = 0; i < 3; ++i) palette_[3 * 200 + i] = 0xEE;
  // Changing the array is not enough; the driver has to be sent the palette again. The frame is
  // not redrawn, so the new colour at 12,7 comes from the palette alone.
  std::uint8_t request[8];
  WriteU16LE(request, 0);
  WriteU16LE(request + 2, 256);
  WriteU32LE(request + 4, Address32(palette_));
  DisplaySetPalette(W(request));
  DisplayPresent(0);
  EXPECT_EQ(Pixel(12, 7), (Rgb{0xEE, 0xEE, 0xEE}));
}

// Frames wider than the conversion's steps, every index on every row at a
// different place, presented one after another: each picture is the last
// frame's, pixel for pixel, whichever of the window's images it went through.
TEST_F(DisplayOnScreen, EveryPixelOfEachFrameShowsItsIndexColour) {
  OpenOn(300, 9);
  SetMode(7);
  const RasterState& r = Raster();
  ASSERT_GE(r.width, 300);
  for (int frame = 0; frame < 3; ++frame) {
    for (int y = 0; y < r.height; ++y) {
      for (int x = 0; x < r.width; ++x) {
        // Rows are stride bytes apart, which need not equal the width. The step of 3 is odd, so
        // any 256 neighbouring pixels hold every index, and the 97 a frame makes a leftover older
        // picture differ everywhere.
        r.frameBuffer[static_cast<std::size_t>(y) * r.stride + x] = static_cast<std::uint8_t>(x * 3 + y * 41 + frame * 97);
      }
    }
    DisplayPresent(0);
    // The window shows the frame's top left part.
    const int width = 300, height = 9;
    const std::vector<Rgb> picture = Picture(width, height);
    ASSERT_EQ(picture.size(), static_cast<std::size_t>(width) * height);
    int wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb want = Palette((x * 3 + y * 41 + frame * 97) & 0xFF);
        // Counts every wrong pixel but describes only the first three, which keeps a total failure
        // readable.
        if (picture[static_cast<std::size_t>(y) * width + x] != want && ++wrong <= 3) {
          ADD_FAILURE() << "frame " << frame << " pixel " << x << "," << y << ": "
                        << picture[static_cast<std::size_t>(y) * width + x] << " for " << want;
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "frame " << frame;
  }
}

TEST_F(DisplayOnScreen, AStretchedFrameKeepsItsAspectInTheMiddleOfTheTarget) {
  OpenOn(1000, 500);
  SetMode(1);
  ASSERT_EQ(Raster().width, 640);
  RasterFillRectangle(0, 0, 639, 479, 90);
  DisplayTarget stretched{0, static_cast<std::uint32_t>(window_), 1000, 500, 1};
  DisplaySetTarget(W(&stretched));
  DisplayPresent(0);
  // 640 x 480 into 1000 x 500: 666 x 500 at x = 167.
  const Rgb background{0x12, 0x34, 0x56};
  // The bars beside the picture keep the window's own background. Columns 167 to 832 are the 666
  // of the picture, so 166 and 833 are the first ones outside.
  EXPECT_EQ(Pixel(166, 250), background);
  EXPECT_EQ(Pixel(167, 250), Palette(90));
  EXPECT_EQ(Pixel(832, 0), Palette(90));
  EXPECT_EQ(Pixel(832, 499), Palette(90));
  EXPECT_EQ(Pixel(833, 250), background);
}

TEST_F(DisplayOnScreen, AnInterlacedFrameShowsItsHalvesOnAlternateRows) {
  OpenOn(40, 20);
  SetMode(7);
  SetMode(255, 4);  // interlace on
  const int h = Raster().height;
  ASSERT_EQ(h, 24);
  RasterFillRectangle(0, 0, 43, h - 1, 10);
  RasterFillRectangle(0, 0, 43, 0, 20);
  // Row 12 starts the lower half of the 24 rows and lands on window row 1, between frame rows 0
  // and 1, which go to window rows 0 and 2.
  RasterFillRectangle(0, h / 2, 43, h / 2, 30);
  DisplayPresent(0);
  EXPECT_EQ(Pixel(5, 0), Palette(20));
  EXPECT_EQ(Pixel(5, 1), Palette(30));
  EXPECT_EQ(Pixel(5, 2), Palette(10));
  SetMode(0, 4);  // interlace off again
  RasterFillRectangle(0, 0, 43, 0, 20);
  // Frame row 1 now belongs on window row 1; with interlacing still on, frame row 12 would show
  // there.
  RasterFillRectangle(0, 1, 43, 1, 40);
  DisplayPresent(0);
  EXPECT_EQ(Pixel(5, 1), Palette(40));
}

TEST_F(DisplayOnScreen, ADisplayOpenedAgainAfterAnInterlacedFrameShowsItPlain) {
  OpenOn(40, 20);
  SetMode(7);
  SetMode(255, 4);  // interlace on
  // Closing has to forget the interlacing. If it lasted, window row 1 would show frame row 12,
  // index 10, instead of index 40.
  DisplayClose(0);
  DisplayOpen(W(init_));
  SetMode(7);
  ASSERT_EQ(Raster().height, 24);
  RasterFillRectangle(0, 0, 43, 23, 10);
  RasterFillRectangle(0, 0, 43, 0, 20);
  RasterFillRectangle(0, 1, 43, 1, 40);
  DisplayPresent(0);
  EXPECT_EQ(Pixel(5, 0), Palette(20));
  EXPECT_EQ(Pixel(5, 1), Palette(40));
  EXPECT_EQ(Pixel(5, 2), Palette(10));
}

TEST_F(DisplayOnScreen, TheStatusTextIsDrawnOverEveryFrame) {
  OpenOn(200, 60);
  SetMode(7);
  RasterFillRectangle(0, 0, 203, 63, 128);
  SetStatusText("MMMM");
  DisplayPresent(0);
  // Index 128 is the colour 128, 127, 128, so any pure black or white pixel must come from the
  // text. Only its rough area is searched, which leaves the exact font and position open.
  bool black = false, white = false;
  for (int y = 20; y < 45; ++y) {
    for (int x = 0; x < 60; ++x) {
      Rgb c = Pixel(x, y);
      black = black || c == Rgb{0, 0, 0};
      white = white || c == Rgb{255, 255, 255};
    }
  }
  EXPECT_TRUE(black);
  EXPECT_TRUE(white);
  // A pixel away from the text still shows the frame, so the text does not blank out the rest.
  EXPECT_EQ(Pixel(150, 5), Palette(128));
}

}  // namespace
