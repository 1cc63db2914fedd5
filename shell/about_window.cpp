/*
 * Shows at most one about window at a time, running it inside ShowAboutWindow until it ends. The
 * window's record lives on that function's stack, and g_about points to it until the close, so the
 * pointer serves both as the shown flag and as CloseAboutWindow's way to the picture. Paint
 * composes a fresh face from the record at each call, and the expiry callback ends the window
 * through CloseAboutWindow.
 */
#include "shell/about_window.h"

#include <algorithm>
#include <vector>

#include "platform/picture_window.h"
#include "shell/bitmap_resources.h"
#include "shell/status_window.h"
#include "world/memory_blocks.h"

namespace {

// Template 133 is 217 x 165 dialog units: its size without a picture.
constexpr int kTemplateWidth = 326;
constexpr int kTemplateHeight = 268;
constexpr std::uint32_t kFace = 0xC0C0C0;

struct AboutWindow {
  std::uint8_t* picture = nullptr;
  int width = kTemplateWidth;
  int height = kTemplateHeight;
};
AboutWindow* g_about = nullptr;

// The window's face: the raised frame, and the picture inside it at 2, 2.
std::vector<std::uint32_t> Face(const AboutWindow& about) {
  std::vector<std::uint32_t> face(static_cast<std::size_t>(about.width) * about.height, kFace);
  if (about.picture != nullptr) {
    const int pw = BitmapWidth(about.picture);
    const std::vector<std::uint32_t> pixels = BitmapPixels(about.picture);
    for (int y = 0; y < BitmapHeight(about.picture) && y + 2 < about.height; ++y) {
      for (int x = 0; x < pw && x + 2 < about.width; ++x) {
        // A loaded picture makes the window 4 larger each way, so the offset of 2 leaves a border
        // of 2 on every side: a 100 x 50 picture gives a 104 x 54 face, and its first pixel lands
        // at 2 * 104 + 2 = 210.
        face[static_cast<std::size_t>(y + 2) * about.width + x + 2] = pixels[static_cast<std::size_t>(y) * pw + x];
      }
    }
  }
  // The lambda below captures nothing, so the face and its size reach it through the void pointer.
  struct Target {
    std::vector<std::uint32_t>* face;
    int width, height;
  } target{&face, about.width, about.height};
  RaisedFrameLines(
      about.width - 1, about.height - 1,
      [](void* c, int x0, int y0, int x1, int y1, unsigned colour) {
        auto* t = static_cast<Target*>(c);
        // The frame's lines are horizontal or vertical.
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
          for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
            if (x >= 0 && y >= 0 && x < t->width && y < t->height) (*t->face)[static_cast<std::size_t>(y) * t->width + x] = colour;
          }
        }
      },
      &target);
  return face;
}

void Paint(void* context, PictureCanvas& canvas) {
  const auto* about = static_cast<const AboutWindow*>(context);
  const std::vector<std::uint32_t> face = Face(*about);
  canvas.DrawPixels(face.data(), about->width, about->height);
}

void Expire(void*) { CloseAboutWindow(); }

}  // namespace

bool AboutWindowShown() { return g_about != nullptr; }

int ShowAboutWindow(int longDisplay) {
  if (g_about != nullptr) return 1;
  AboutWindow about;
  g_about = &about;
  about.picture = LoadBitmapResource(BITMAP_ABOUT);
  if (about.picture != nullptr) {
    about.width = BitmapWidth(about.picture) + 4;
    about.height = BitmapHeight(about.picture) + 4;
  }
  const PictureWindowSpec spec{about.width, about.height, ABOUT_WINDOW_TITLE, nullptr, 0, 0, 0, 0,
                               longDisplay != 0 ? ABOUT_TIMEOUT_LONG_MS : ABOUT_TIMEOUT_SHORT_MS};
  // A click and the timer both close it; closing from the window system too.
  const PictureWindowCalls calls{&about, Paint, Expire, nullptr, Expire, Expire};
  RunPictureWindow(spec, calls);
  // Does nothing when a callback has closed the window already; otherwise it frees the picture and
  // clears g_about before the record leaves the stack.
  CloseAboutWindow();
  return 1;
}

int CloseAboutWindow() {
  if (g_about == nullptr) return 1;
  AboutWindow* about = g_about;
  // Cleared before the run is ended, so a nested close returns at the test above and the picture
  // is freed once.
  g_about = nullptr;
  EndPictureWindow(0);
  if (about->picture != nullptr) FreeMemory(about->picture);
  about->picture = nullptr;
  return 1;
}

void OnAppAbout() { ShowAboutWindow(1); }
