/*
 * Runs a picture window that holds its caller until EndPictureWindow is called, passing paint,
 * timer, click and close events to the caller's functions. RunPictureWindow keeps the state of a
 * run on its stack and drives it with a GTK main loop, or with a plain loop of turns when there is
 * no display or a hook is set. Signal handlers receive that state as their data, while the public
 * functions find it through g_run. Nothing is locked, so all of it belongs on the thread that runs
 * GTK.
 */
#include "platform/picture_window.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialog.h"

namespace {

// While set, it keeps a run off the display even where there is one, and chooses the action of
// each headless turn.
PictureWindowHook g_hook = nullptr;

// A headless run may not go on for ever when nothing ends it.
constexpr int kMaxHeadlessTurns = 1000000;

// The timer and the signals hold plain pointers to this, so both must be gone before
// RunPictureWindow returns. The widget and loop pointers stay null in a headless run.
struct Run {
  PictureWindowSpec spec;
  PictureWindowCalls calls;
  bool ended = false;
  int result = 0;
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  GMainLoop* loop = nullptr;
};

// The innermost run; a window opened from another's callback puts the outer one back when it ends.
Run* g_run = nullptr;

// Paints into memory only: the size checks still run, nothing is shown.
class MemoryCanvas : public PictureCanvas {
 public:
  MemoryCanvas(int width, int height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height) {}
  // Right and bottom are exclusive. In a picture 100 wide, -5 to 120 is cut to 0 to 100; a
  // rectangle wholly outside leaves nothing to loop over.
  void FillRect(int left, int top, int right, int bottom, std::uint32_t rgb) override {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, width_);
    bottom = std::min(bottom, height_);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) pixels_[static_cast<std::size_t>(y) * width_ + x] = rgb;
    }
  }
  void DrawText(int, int, int, int, const char*, std::uint32_t, bool) override {}
  int TextHeight(const char*) override { return 16; }
  // Fixed measures stand in for a font: "Play" is 32 wide.
  int TextWidth(const char* text) override { return 8 * static_cast<int>(std::strlen(text)); }
  void DrawPixels(const std::uint32_t* pixels, int width, int height) override {
    // Rows are copied one at a time because the source and this picture may differ in width; only
    // the part common to both is taken.
    for (int y = 0; y < std::min(height, height_); ++y) {
      std::memcpy(&pixels_[static_cast<std::size_t>(y) * width_], pixels + static_cast<std::size_t>(y) * width,
                  sizeof(std::uint32_t) * static_cast<std::size_t>(std::min(width, width_)));
    }
  }

 private:
  int width_, height_;
  std::vector<std::uint32_t> pixels_;
};

// Borrows the cairo context of one draw signal and must not outlive it.
class CairoCanvas : public PictureCanvas {
 public:
  explicit CairoCanvas(cairo_t* cr) : cr_(cr) {}
  void FillRect(int left, int top, int right, int bottom, std::uint32_t rgb) override {
    // cairo would fill a rectangle of negative width as its mirror image, where MemoryCanvas
    // paints nothing.
    if (right <= left || bottom <= top) return;
    SetColour(rgb);
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    cairo_fill(cr_);
  }
  void DrawText(int left, int top, int right, int bottom, const char* text, std::uint32_t rgb,
                bool centred) override {
    if (right <= left || bottom <= top) return;
    PangoLayout* layout = Layout(text);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    // A clip can only be narrowed, so the state is saved first; without the restore, later drawing
    // would stay confined to this box.
    cairo_save(cr_);
    cairo_rectangle(cr_, left, top, right - left, bottom - top);
    cairo_clip(cr_);
    SetColour(rgb);
    // Text 40 wide in a box from 0 to 100 starts at 30. Text 120 wide starts at -10 and loses the
    // same amount on both sides.
    int x = centred ? left + (right - left - width) / 2 : left;
    int y = centred ? top + (bottom - top - height) / 2 : top;
    cairo_move_to(cr_, x, y);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
  }
  int TextHeight(const char* text) override { return TextSize(text).second; }
  int TextWidth(const char* text) override { return TextSize(text).first; }
  void DrawPixels(const std::uint32_t* pixels, int width, int height) override {
    // cairo sets the bytes per row, which may exceed four per pixel, so the rows are laid out anew
    // at that distance.
    int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
    std::vector<unsigned char> copy(static_cast<std::size_t>(stride) * height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(&copy[static_cast<std::size_t>(y) * stride], pixels + static_cast<std::size_t>(y) * width,
                  sizeof(std::uint32_t) * width);
    }
    // The surface uses the memory of copy without owning it, so it is painted and destroyed while
    // copy still exists.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(copy.data(), CAIRO_FORMAT_RGB24, width, height, stride);
    cairo_set_source_surface(cr_, surface, 0, 0);
    cairo_paint(cr_);
    cairo_surface_destroy(surface);
  }

 private:
  void SetColour(std::uint32_t rgb) {
    // Red is in the high byte: 0xFF8000 gives 1.0, about 0.5 and 0.
    cairo_set_source_rgb(cr_, (rgb >> 16 & 0xFF) / 255.0, (rgb >> 8 & 0xFF) / 255.0,
                         (rgb & 0xFF) / 255.0);
  }
  // The width and height of `text` laid out on one line.
  std::pair<int, int> TextSize(const char* text) {
    PangoLayout* layout = Layout(text);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    return {width, height};
  }
  // The caller owns the layout and must unref it. Measuring and drawing both come through here, so
  // the sizes reported match the text drawn.
  PangoLayout* Layout(const char* text) {
    PangoLayout* layout = pango_cairo_create_layout(cr_);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text != nullptr ? text : "", -1);
    // Line breaks in the text then do not start new lines.
    pango_layout_set_single_paragraph_mode(layout, TRUE);
    return layout;
  }
  cairo_t* cr_;
};

gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* run = static_cast<Run*>(data);
  CairoCanvas canvas(cr);
  if (run->calls.paint != nullptr) run->calls.paint(run->calls.context, canvas);
  return TRUE;
}

gboolean OnTimer(gpointer data) {
  auto* run = static_cast<Run*>(data);
  // A tick can still arrive between the end of the run and the loop's stopping; the caller's timer
  // is not to see it.
  if (!run->ended && run->calls.timer != nullptr) run->calls.timer(run->calls.context);
  // The source must stay alive, as RunOnDisplay removes it by its number afterwards.
  return G_SOURCE_CONTINUE;
}

gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* run = static_cast<Run*>(data);
  // GTK reports a double click as an extra event of another type, so testing the type counts each
  // press once.
  if (event->type == GDK_BUTTON_PRESS && event->button == 3 && run->calls.rightClick != nullptr) {
    run->calls.rightClick(run->calls.context);
  }
  // Without a push button the whole picture is the button.
  if (event->type == GDK_BUTTON_PRESS && event->button == 1 && run->spec.buttonText == nullptr &&
      run->calls.button != nullptr) {
    run->calls.button(run->calls.context);
  }
  return FALSE;
}

void OnButtonClicked(GtkButton*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->calls.button != nullptr) run->calls.button(run->calls.context);
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* run = static_cast<Run*>(data);
  if (run->calls.close != nullptr) run->calls.close(run->calls.context);
  // TRUE stops GTK from destroying the window itself; it stays until the caller's functions call
  // EndPictureWindow.
  return TRUE;
}

void Act(Run& run, PictureWindowAction action) {
  void (*call)(void*) = nullptr;
  switch (action) {
    case PictureWindowAction::Tick: call = run.calls.timer; break;
    case PictureWindowAction::RightClick: call = run.calls.rightClick; break;
    case PictureWindowAction::Button: call = run.calls.button; break;
    case PictureWindowAction::Close: call = run.calls.close; break;
  }
  if (call != nullptr) call(run.calls.context);
}

int RunHeadless(Run& run) {
  for (int turn = 0; turn < kMaxHeadlessTurns && !run.ended; ++turn) {
    // Without a hook each turn is a tick, with no wait between them, so a run that ends by
    // counting ticks is over at once.
    Act(run, g_hook != nullptr ? g_hook(turn) : PictureWindowAction::Tick);
  }
  // -1 tells that the turns ran out before anything ended the run.
  return run.ended ? run.result : -1;
}

bool RunOnDisplay(Run& run) {
  // Refused before anything is created, so the caller can go on headless with the same Run.
  if (!DialogDisplayAvailable()) return false;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  run.window = window;
  gtk_window_set_title(GTK_WINDOW(window), run.spec.title != nullptr ? run.spec.title : "");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_set_border_width(GTK_CONTAINER(window), 1);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(window), fixed);
  run.area = gtk_drawing_area_new();
  gtk_widget_set_size_request(run.area, run.spec.width, run.spec.height);
  // A drawing area is not sent button presses unless it asks for them.
  gtk_widget_add_events(run.area, GDK_BUTTON_PRESS_MASK);
  gtk_fixed_put(GTK_FIXED(fixed), run.area, 0, 0);
  if (run.spec.buttonText != nullptr) {
    std::string label = run.spec.buttonText;
    // GTK marks the access key with an underscore: "&Play" becomes "_Play".
    std::replace(label.begin(), label.end(), '&', '_');
    GtkWidget* button = gtk_button_new_with_mnemonic(label.c_str());
    gtk_widget_set_size_request(button, run.spec.buttonWidth, run.spec.buttonHeight);
    gtk_fixed_put(GTK_FIXED(fixed), button, run.spec.buttonX, run.spec.buttonY);
    g_signal_connect(button, "clicked", G_CALLBACK(OnButtonClicked), &run);
  }
  g_signal_connect(run.area, "draw", G_CALLBACK(OnDraw), &run);
  g_signal_connect(run.area, "button-press-event", G_CALLBACK(OnButtonPress), &run);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDelete), &run);
  gtk_widget_show_all(window);
  const NativeWindow previousOwner = MainDialogOwner();
  SetMainDialogOwner(window);
  guint timer = g_timeout_add(run.spec.timerMs, OnTimer, &run);
  // An end that came before this point found no loop to quit, and a loop started now would wait
  // for ever.
  if (!run.ended) {
    run.loop = g_main_loop_new(nullptr, FALSE);
    g_main_loop_run(run.loop);
    g_main_loop_unref(run.loop);
    run.loop = nullptr;
  }
  g_source_remove(timer);
  SetMainDialogOwner(previousOwner);
  gtk_widget_destroy(window);
  // From here RepaintPictureWindow and PictureWindowShown no longer see the destroyed widgets. The
  // events still waiting are then handled before the caller goes on.
  run.window = nullptr;
  run.area = nullptr;
  while (gtk_events_pending()) gtk_main_iteration();
  return true;
}

}  // namespace

int RunPictureWindow(const PictureWindowSpec& spec, const PictureWindowCalls& calls) {
  Run run;
  run.spec = spec;
  run.calls = calls;
  Run* outer = g_run;
  g_run = &run;
  int result;
  if (g_hook == nullptr && RunOnDisplay(run)) {
    result = run.result;
  } else {
    result = RunHeadless(run);
  }
  g_run = outer;
  return result;
}

// Only the first end of a run counts, and it reaches the innermost run alone. The loop stops once
// the callback that called this has returned.
void EndPictureWindow(int result) {
  if (g_run == nullptr || g_run->ended) return;
  g_run->ended = true;
  g_run->result = result;
  if (g_run->loop != nullptr) g_main_loop_quit(g_run->loop);
}

void RepaintPictureWindow() {
  if (g_run == nullptr) return;
  if (g_run->area != nullptr) {
    // On a display the painting comes later, through OnDraw; without a window the paint function
    // has run by the time this returns, and its pixels are dropped.
    gtk_widget_queue_draw(g_run->area);
    return;
  }
  if (g_run->calls.paint != nullptr) {
    MemoryCanvas canvas(g_run->spec.width, g_run->spec.height);
    g_run->calls.paint(g_run->calls.context, canvas);
  }
}

bool PictureWindowShown() { return g_run != nullptr && g_run->window != nullptr; }

// RunHeadless reads the hook anew each turn, but whether a run uses the display is settled when it
// starts.
void SetPictureWindowHook(PictureWindowHook hook) { g_hook = hook; }
