#include "platform/frame_surface.h"

#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <sys/mman.h>

#include <cstring>

struct FrameSurface {
  int width = 0;
  int height = 0;
  std::uint8_t* pixels = nullptr;  // low memory, width x height
  std::size_t mapped = 0;
  std::uint32_t colours[256] = {};  // 0x00RRGGBB by index
  cairo_surface_t* image = nullptr;  // the converted frame
};

namespace {

// Bad windows are reported through a process-wide handler; it is installed
// only around our own calls, so the toolkit's handler stays in charge
// otherwise.
bool g_x_error = false;

int RememberXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

// One connection serves every present: opening one per frame would cost more
// than the drawing.
Display* Connection() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

class ErrorScope {
 public:
  explicit ErrorScope(Display* display) : display_(display) {
    XSync(display_, False);
    g_x_error = false;
    previous_ = XSetErrorHandler(RememberXError);
  }
  ~ErrorScope() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
  bool failed() {
    XSync(display_, False);
    return g_x_error;
  }

 private:
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

void ConvertFrame(FrameSurface* s) {
  cairo_surface_flush(s->image);
  unsigned char* out = cairo_image_surface_get_data(s->image);
  const int stride = cairo_image_surface_get_stride(s->image);
  for (int y = 0; y < s->height; ++y) {
    const std::uint8_t* in = s->pixels + static_cast<std::size_t>(y) * s->width;
    auto* row = reinterpret_cast<std::uint32_t*>(out + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < s->width; ++x) row[x] = s->colours[in[x]];
  }
  cairo_surface_mark_dirty(s->image);
}

void DrawOverlay(FrameSurface* s, const char* text) {
  cairo_t* cr = cairo_create(s->image);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 12);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  // The text's top edge sits at the given point.
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_move_to(cr, 2, 22 + font.ascent);
  cairo_show_text(cr, text);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_move_to(cr, 3, 23 + font.ascent);
  cairo_show_text(cr, text);
  cairo_destroy(cr);
}

}  // namespace

FrameSurface* CreateFrameSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* s = new FrameSurface;
  s->width = width;
  s->height = height;
  s->mapped = static_cast<std::size_t>(width) * height;
  void* p = mmap(nullptr, s->mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
  s->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (p == MAP_FAILED || cairo_surface_status(s->image) != CAIRO_STATUS_SUCCESS) {
    if (p != MAP_FAILED) munmap(p, s->mapped);
    cairo_surface_destroy(s->image);
    delete s;
    return nullptr;
  }
  s->pixels = static_cast<std::uint8_t*>(p);  // anonymous pages come zeroed
  return s;
}

void DestroyFrameSurface(FrameSurface* s) {
  if (s == nullptr) return;
  munmap(s->pixels, s->mapped);
  cairo_surface_destroy(s->image);
  delete s;
}

std::uint8_t* FrameSurfacePixels(FrameSurface* s) { return s != nullptr ? s->pixels : nullptr; }
int FrameSurfaceWidth(const FrameSurface* s) { return s != nullptr ? s->width : 0; }
int FrameSurfaceHeight(const FrameSurface* s) { return s != nullptr ? s->height : 0; }

void SetFrameSurfacePalette(FrameSurface* s, const std::uint8_t* rgb) {
  if (s == nullptr || rgb == nullptr) return;
  for (int i = 0; i < 256; ++i) {
    s->colours[i] = (std::uint32_t{rgb[3 * i]} << 16) | (std::uint32_t{rgb[3 * i + 1]} << 8) | rgb[3 * i + 2];
  }
}

bool GetWindowClientSize(WindowHandle window, int* width, int* height) {
  Display* display = Connection();
  if (display == nullptr || window == 0) return false;
  ErrorScope errors(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0 || errors.failed()) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool PresentFrameSurface(FrameSurface* s, WindowHandle window, const FrameRect& target, const char* overlay) {
  Display* display = Connection();
  if (s == nullptr || display == nullptr || window == 0 || target.width <= 0 || target.height <= 0) return false;
  ErrorScope errors(display);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, static_cast<Window>(window), &attributes) == 0 || errors.failed()) return false;
  ConvertFrame(s);
  if (overlay != nullptr && overlay[0] != 0) DrawOverlay(s, overlay);
  cairo_surface_t* xs = cairo_xlib_surface_create(display, static_cast<Drawable>(window), attributes.visual,
                                                  attributes.width, attributes.height);
  cairo_t* cr = cairo_create(xs);
  cairo_translate(cr, target.x, target.y);
  cairo_scale(cr, static_cast<double>(target.width) / s->width, static_cast<double>(target.height) / s->height);
  cairo_set_source_surface(cr, s->image, 0, 0);
  // Pixels stay sharp when the frame is stretched.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_rectangle(cr, 0, 0, s->width, s->height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_flush(xs);
  cairo_surface_destroy(xs);
  return !errors.failed();
}
