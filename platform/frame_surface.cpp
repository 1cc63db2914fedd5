#include "platform/frame_surface.h"

#include "platform/address_space.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <gdk/gdkx.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// One 32-bit image a frame is converted into and put into its window.
struct WindowBuffer {
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  cairo_surface_t* overlay = nullptr;  // over the image's bytes, for the status text
  // The request that last put the shared image: until the server has
  // processed it, the image must not be written. 0: none outstanding.
  unsigned long putRequest = 0;
};

// The images a window's frames go through, kept from one present to the next
// and made again only when the size drawn changes. Shared images come in a
// pair used in turn: the next frame is drawn into one while the server still
// copies the other, so a frame waits for the server only when it is slower
// than the drawing. A copied image is taken by the request at once and needs
// no second.
struct WindowImage {
  Display* display = nullptr;
  WindowBuffer buffers[2];
  int count = 0;  // buffers in use: 2 shared, 1 copied, 0 none
  int next = 0;   // the buffer the next frame goes into
  bool shared = false;
  int width = 0;
  int height = 0;
  GC gc = nullptr;
  Window gcWindow = 0;
};

}  // namespace

struct FrameSurface {
  int width = 0;
  int height = 0;
  std::uint8_t* pixels = nullptr;  // low memory, width x height
  std::size_t mapped = 0;
  std::uint32_t colours[256] = {};  // 0x00RRGGBB by index
  WindowImage out;
};

namespace {

// ---- The X connection ----------------------------------------------------
//
// Inside the viewer the toolkit's own connection serves: its event loop reads
// whatever the server sends back, and its error traps catch a window that has
// gone. A program that never opened the toolkit (a test of the driver alone)
// gets a private connection whose replies and errors are read here.

bool g_x_error = false;

int RememberXError(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

Display* PrivateConnection() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

Display* ToolkitConnection() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

Display* Connection() {
  if (Display* d = ToolkitConnection()) return d;
  return PrivateConnection();
}

// Errors of our own requests (a window destroyed by another program, a
// refused shared segment) are caught and reported, never fatal.
class ErrorScope {
 public:
  explicit ErrorScope(Display* display) : display_(display) {
    toolkit_ = display == ToolkitConnection();
    if (toolkit_) {
      gdk_x11_display_error_trap_push(gdk_display_get_default());
    } else {
      XSync(display_, False);
      g_x_error = false;
      previous_ = XSetErrorHandler(RememberXError);
    }
  }
  ~ErrorScope() {
    if (toolkit_) {
      if (!popped_) gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
    } else {
      XSync(display_, False);
      XSetErrorHandler(previous_);
      // Nothing is selected on this connection, but the server's answers to
      // our own requests must not pile up unread.
      while (XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
      }
    }
  }
  // Whether errors are left to the toolkit's trap, to be ignored when they
  // come back, rather than waited for at the end of the scope.
  bool deferred() const { return toolkit_; }
  ErrorScope(const ErrorScope&) = delete;
  ErrorScope& operator=(const ErrorScope&) = delete;
  // Waits for the server and tells whether any request since the start
  // failed.
  bool failed() {
    if (toolkit_) {
      popped_ = true;
      const bool bad = gdk_x11_display_error_trap_pop(gdk_display_get_default()) != 0;
      gdk_x11_display_error_trap_push(gdk_display_get_default());
      popped_ = false;
      return bad;
    }
    XSync(display_, False);
    return g_x_error;
  }

 private:
  Display* display_;
  bool toolkit_ = false;
  bool popped_ = false;
  XErrorHandler previous_ = nullptr;
};

// ---- The window image ----------------------------------------------------

void FreeWindowImage(WindowImage& w) {
  for (int i = 0; i < w.count; ++i) {
    WindowBuffer& b = w.buffers[i];
    if (b.overlay != nullptr) cairo_surface_destroy(b.overlay);
    b.overlay = nullptr;
    if (w.shared && b.image != nullptr) XShmDetach(w.display, &b.shm);
  }
  // The server has finished with the segments before they go.
  if (w.shared && w.count > 0) XSync(w.display, False);
  for (int i = 0; i < w.count; ++i) {
    WindowBuffer& b = w.buffers[i];
    if (b.image == nullptr) continue;
    if (w.shared) {
      shmdt(b.shm.shmaddr);
      b.image->data = nullptr;
    }
    XDestroyImage(b.image);
    b = WindowBuffer{};
  }
  w.count = 0;
  w.next = 0;
  w.shared = false;
  w.width = w.height = 0;
  if (w.gc != nullptr) XFreeGC(w.display, w.gc);
  w.gc = nullptr;
  w.gcWindow = 0;
}

bool SharedMemoryAvailable(Display* display) {
  static Display* asked = nullptr;
  static bool available = false;
  if (asked != display) {
    asked = display;
    // A server on another machine cannot see our memory.
    const char* name = DisplayString(display);
    available = XShmQueryExtension(display) && name != nullptr && name[0] == ':';
  }
  return available;
}

XImage* CreateSharedImage(Display* display, Visual* visual, int depth, int width, int height,
                          XShmSegmentInfo* shm) {
  XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, shm,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * image->height;
  shm->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (shm->shmid < 0) {
    XDestroyImage(image);
    return nullptr;
  }
  shm->shmaddr = static_cast<char*>(shmat(shm->shmid, nullptr, 0));
  // Marked for removal at once: the segment goes with the last detach, even
  // when the program ends without freeing it.
  shmctl(shm->shmid, IPC_RMID, nullptr);
  if (shm->shmaddr == reinterpret_cast<char*>(-1)) {
    XDestroyImage(image);
    return nullptr;
  }
  image->data = shm->shmaddr;
  shm->readOnly = False;
  ErrorScope errors(display);
  XShmAttach(display, shm);
  if (errors.failed()) {
    shmdt(shm->shmaddr);
    image->data = nullptr;
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

XImage* CreateCopiedImage(Display* display, Visual* visual, int depth, int width, int height) {
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
  if (image == nullptr) return nullptr;
  image->data = static_cast<char*>(
      std::calloc(static_cast<std::size_t>(image->bytes_per_line), static_cast<std::size_t>(height)));
  if (image->data == nullptr) {
    XDestroyImage(image);
    return nullptr;
  }
  return image;
}

// The buffers for frames of width x height, shared where the server can take
// them (both or neither), copied otherwise; false when none can be made.
bool CreateWindowBuffers(WindowImage& w, Display* display, Window window, int width, int height) {
  w.display = display;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
  if (attributes.depth < 24) return false;  // the conversion writes 32-bit pixels
  if (SharedMemoryAvailable(display)) {
    w.shared = true;
    for (WindowBuffer& b : w.buffers) {
      b.image = CreateSharedImage(display, attributes.visual, attributes.depth, width, height, &b.shm);
      if (b.image == nullptr) break;
      ++w.count;
    }
    if (w.count < 2) FreeWindowImage(w);
  }
  if (w.count == 0) {
    w.buffers[0].image = CreateCopiedImage(display, attributes.visual, attributes.depth, width, height);
    if (w.buffers[0].image == nullptr) return false;
    w.count = 1;
  }
  w.width = width;
  w.height = height;
  for (int i = 0; i < w.count; ++i) {
    WindowBuffer& b = w.buffers[i];
    if (b.image->bits_per_pixel != 32) return false;
    b.overlay = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(b.image->data),
                                                    CAIRO_FORMAT_RGB24, width, height, b.image->bytes_per_line);
  }
  return true;
}

// Buffers of width x height for `window`, kept while the size, the window
// and the connection stay the same.
bool PrepareWindowImage(WindowImage& w, Display* display, Window window, int width, int height) {
  if (w.count > 0 && w.display == display && w.width == width && w.height == height) {
    if (w.gcWindow != window) {
      XFreeGC(display, w.gc);
      w.gc = nullptr;
    }
  } else {
    FreeWindowImage(w);
    if (!CreateWindowBuffers(w, display, window, width, height)) return false;
  }
  if (w.gc == nullptr) {
    XGCValues values{};
    // No exposure events come back for our copies: nobody would read them.
    values.graphics_exposures = False;
    w.gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    w.gcWindow = window;
  }
  return w.gc != nullptr;
}

unsigned long LastRequestSent(Display* display) { return NextRequest(display) - 1; }

// Whether the server has processed the request numbered `request`, as far
// as what has come back from it tells.
bool RequestProcessed(Display* display, unsigned long request) {
  return static_cast<long>(LastKnownRequestProcessed(display) - request) >= 0;
}

// Waits until the server has read the buffer's last image. Its completion
// event (or the error, should the put have failed) carries the put's request
// number; whoever reads it from the connection, the toolkit's event loop or
// the look here at what has arrived, records that number as processed. When
// it has not come yet, a round trip makes sure: the server answers it after
// everything sent before.
void AwaitBufferRead(Display* display, WindowBuffer& b) {
  if (b.putRequest != 0 && !RequestProcessed(display, b.putRequest)) {
    XEventsQueued(display, QueuedAfterReading);
    if (!RequestProcessed(display, b.putRequest)) XSync(display, False);
  }
  b.putRequest = 0;
}

// The shifts that put 8-bit red, green and blue into the visual's pixel.
struct PixelLayout {
  int red, green, blue;
};

int ShiftOf(unsigned long mask) {
  int shift = 0;
  while (mask != 0 && (mask & 0x80000000ul) == 0 && shift < 32) {
    mask <<= 1;
    ++shift;
  }
  return 24 - shift;  // where an 8-bit value's top bit lands
}

PixelLayout LayoutOf(const XImage* image) {
  return PixelLayout{ShiftOf(image->red_mask), ShiftOf(image->green_mask), ShiftOf(image->blue_mask)};
}

std::uint32_t Place(std::uint32_t value, int shift) { return shift >= 0 ? value << shift : value >> -shift; }

#if defined(__x86_64__) && defined(__GNUC__)
#define ORVANE_BYTE_TABLE_CONVERSION 1
// Sixty-four pixels at a time through the byte permutes of processors that
// have them: each byte of the 32-bit colours is a table of 256 bytes, four
// registers that two-table permutes pick from by the index's low seven bits
// and the index's top bit chooses between. The bytes are then interleaved
// into pixels; the indices are first put in the order that makes each
// interleaved register sixteen neighbouring pixels. Converts `count`
// pixels of each of `rows` rows.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void ConvertByTables(const std::uint32_t colours[256],
                                                                            const std::uint8_t* in,
                                                                            std::size_t inStride, char* out,
                                                                            std::size_t outStride, int rows,
                                                                            int count) {
  alignas(64) std::uint8_t planes[4][256];
  for (int i = 0; i < 256; ++i) {
    for (int b = 0; b < 4; ++b) planes[b][i] = static_cast<std::uint8_t>(colours[i] >> (8 * b));
  }
  __m512i table[4][4];
  for (int b = 0; b < 4; ++b) {
    for (int q = 0; q < 4; ++q) table[b][q] = _mm512_load_si512(planes[b] + 64 * q);
  }
  // Position 16l + 4q + r takes pixel 16q + 4l + r.
  alignas(64) std::uint8_t shuffle[64];
  for (int p = 0; p < 64; ++p) shuffle[p] = static_cast<std::uint8_t>(16 * ((p / 4) % 4) + 4 * (p / 16) + p % 4);
  const __m512i order = _mm512_load_si512(shuffle);
  for (int y = 0; y < rows; ++y, in += inStride, out += outStride) {
    auto* pixels = reinterpret_cast<std::uint32_t*>(out);
    for (int x = 0; x < count; x += 64) {
      // A row's last pixels are read and written under masks: the next row
      // of the image may not be there to be overwritten, nor the pixels'
      // next page to be read.
      const int left = count - x;
      const __mmask64 taken = left >= 64 ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
      // (The masked form: the plain one reads a register left undefined.)
      const __m512i indices =
          _mm512_maskz_permutexvar_epi8(~__mmask64{0}, order, _mm512_maskz_loadu_epi8(taken, in + x));
      const __mmask64 high = _mm512_movepi8_mask(indices);
      __m512i bytes[4];
      for (int b = 0; b < 4; ++b) {
        const __m512i low = _mm512_permutex2var_epi8(table[b][0], indices, table[b][1]);
        const __m512i top = _mm512_permutex2var_epi8(table[b][2], indices, table[b][3]);
        bytes[b] = _mm512_mask_blend_epi8(high, low, top);
      }
      const __m512i lowPairs = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
      const __m512i highPairs = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
      const __m512i lowPairs2 = _mm512_unpacklo_epi8(bytes[2], bytes[3]);
      const __m512i highPairs2 = _mm512_unpackhi_epi8(bytes[2], bytes[3]);
      const __m512i sixteens[4] = {
          _mm512_unpacklo_epi16(lowPairs, lowPairs2), _mm512_unpackhi_epi16(lowPairs, lowPairs2),
          _mm512_unpacklo_epi16(highPairs, highPairs2), _mm512_unpackhi_epi16(highPairs, highPairs2)};
      for (int q = 0; q < 4; ++q) {
        const int n = std::clamp(left - 16 * q, 0, 16);
        _mm512_mask_storeu_epi32(pixels + x + 16 * q, static_cast<__mmask16>((1u << n) - 1), sixteens[q]);
      }
    }
  }
}

bool ByteTablesAvailable() {
  static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("avx512vbmi");
  return available;
}
#endif

// Converts the surface through its palette into the image, scaled to the
// image's size by nearest pixels.
void ConvertFrame(const FrameSurface* s, XImage* image) {
  const PixelLayout layout = LayoutOf(image);
  std::uint32_t colours[256];
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t c = s->colours[i];
    colours[i] = Place((c >> 16) & 0xFF, layout.red) | Place((c >> 8) & 0xFF, layout.green) |
                 Place(c & 0xFF, layout.blue);
  }
  const int w = image->width;
  const int h = image->height;
  if (w == s->width && h == s->height) {
#if defined(ORVANE_BYTE_TABLE_CONVERSION)
    if (ByteTablesAvailable()) {
      ConvertByTables(colours, s->pixels, static_cast<std::size_t>(s->width), image->data,
                      static_cast<std::size_t>(image->bytes_per_line), h, w);
      return;
    }
#endif
    for (int y = 0; y < h; ++y) {
      const std::uint8_t* in = s->pixels + static_cast<std::size_t>(y) * s->width;
      auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
      // Eight pixels from one load, a table look-up each.
      int x = 0;
      for (; x + 8 <= w; x += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, in + x, sizeof eight);
        for (int k = 0; k < 8; ++k) row[x + k] = colours[(eight >> (8 * k)) & 0xFF];
      }
      for (; x < w; ++x) row[x] = colours[in[x]];
    }
    return;
  }
  for (int y = 0; y < h; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * s->height / h);
    const std::uint8_t* in = s->pixels + static_cast<std::size_t>(sy) * s->width;
    auto* row = reinterpret_cast<std::uint32_t*>(image->data + static_cast<std::size_t>(y) * image->bytes_per_line);
    for (int x = 0; x < w; ++x) row[x] = colours[in[static_cast<long long>(x) * s->width / w]];
  }
}

void DrawOverlay(cairo_surface_t* target, const char* text) {
  cairo_surface_flush(target);
  cairo_t* cr = cairo_create(target);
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
  cairo_surface_flush(target);
}

}  // namespace

FrameSurface* CreateFrameSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return nullptr;
  auto* s = new FrameSurface;
  s->width = width;
  s->height = height;
  s->mapped = static_cast<std::size_t>(width) * height;
  void* p = MapLowPages(s->mapped);
  if (p == nullptr) {
    delete s;
    return nullptr;
  }
  s->pixels = static_cast<std::uint8_t*>(p);  // anonymous pages come zeroed
  return s;
}

void DestroyFrameSurface(FrameSurface* s) {
  if (s == nullptr) return;
  FreeWindowImage(s->out);
  munmap(s->pixels, s->mapped);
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
  const auto xwindow = static_cast<Window>(window);
  if (!PrepareWindowImage(s->out, display, xwindow, target.width, target.height)) {
    FreeWindowImage(s->out);
    return false;
  }
  WindowImage& w = s->out;
  WindowBuffer& buffer = w.buffers[w.next];
  AwaitBufferRead(display, buffer);
  XImage* image = buffer.image;
  ConvertFrame(s, image);
  if (overlay != nullptr && overlay[0] != 0) DrawOverlay(buffer.overlay, overlay);
  if (w.shared) {
    XShmPutImage(display, xwindow, w.gc, image, 0, 0, target.x, target.y, static_cast<unsigned>(target.width),
                 static_cast<unsigned>(target.height), True);
    // The put is the last request sent (a change of the context's values
    // may have gone before it).
    buffer.putRequest = LastRequestSent(display);
    w.next = (w.next + 1) % w.count;
  } else {
    XPutImage(display, xwindow, w.gc, image, 0, 0, target.x, target.y, static_cast<unsigned>(target.width),
              static_cast<unsigned>(target.height));
  }
  // Sent now, not waited for, inside the toolkit: a window that has gone
  // meanwhile is the toolkit's to hear of, and this request's error is
  // ignored. A private connection is waited for anyway, and tells.
  XFlush(display);
  if (!errors.deferred() && errors.failed()) {
    FreeWindowImage(w);
    return false;
  }
  return true;
}
