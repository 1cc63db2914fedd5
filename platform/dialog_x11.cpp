// The dialog backend on GTK 3 over X11.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/status_popup.h"
#include "platform/dialog_internal.h"

namespace {

// Template texts mark access keys with '&' ("&&" is a literal ampersand); GTK
// marks them with '_'.
std::string MnemonicLabel(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out += c;
    }
  }
  return out;
}

// Keeps widget signals that a model change causes from reaching the
// procedure as if a person had acted.
bool syncing = false;

Dialog* DialogOf(GtkWidget* widget) {
  return static_cast<Dialog*>(g_object_get_data(G_OBJECT(widget), "orvane-dialog"));
}

void OnButtonClicked(GtkButton* button, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  Dialog* dialog = DialogOf(GTK_WIDGET(button));
  if (dialog != nullptr && !syncing) DispatchDialogCommand(*dialog, item->id);
}

void OnCheckToggled(GtkToggleButton* check, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  item->checked = gtk_toggle_button_get_active(check);
  Dialog* dialog = DialogOf(GTK_WIDGET(check));
  if (dialog != nullptr && !syncing) DispatchDialogCommand(*dialog, item->id);
}

void OnEntryChanged(GtkEditable* entry, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  item->text = gtk_entry_get_text(GTK_ENTRY(entry));
  Dialog* dialog = DialogOf(GTK_WIDGET(entry));
  if (dialog != nullptr && !syncing) DispatchDialogChange(*dialog, item->id);
}

void OnRowSelected(GtkListBox* box, GtkListBoxRow* row, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  if (syncing) return;
  item->selection = row != nullptr ? gtk_list_box_row_get_index(row) : -1;
  // A selection the user makes is a change of the list, as an edit's text is.
  Dialog* dialog = DialogOf(GTK_WIDGET(box));
  if (dialog != nullptr && row != nullptr) DispatchDialogChange(*dialog, item->id);
}

void OnRowActivated(GtkListBox* box, GtkListBoxRow* row, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  item->selection = gtk_list_box_row_get_index(row);
  Dialog* dialog = DialogOf(GTK_WIDGET(box));
  if (dialog != nullptr) DispatchDialogCommand(*dialog, item->id);
}

gboolean OnKeyPress(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // The focused push button is the default one; elsewhere Enter is OK.
      int id = DIALOG_ID_OK;
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      for (const DialogItem& item : dialog->items) {
        if (item.widget == focus && focus != nullptr &&
            item.kind == DialogControlKind::PushButton) {
          id = item.id;
        }
      }
      DispatchDialogCommand(*dialog, id);
      return TRUE;
    }
    case GDK_KEY_Escape:
      DispatchDialogCommand(*dialog, DIALOG_ID_CANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  DispatchDialogCommand(*static_cast<Dialog*>(data), DIALOG_ID_CANCEL);
  return TRUE;  // the procedure decides whether the dialog ends
}

// A window destroyed from outside the run ends it as a failure.
void OnDestroy(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  dialog->window = nullptr;
  for (DialogItem& item : dialog->items) item.widget = nullptr;
  if (!dialog->ended) {
    dialog->ended = true;
    dialog->result = DIALOG_RUN_FAILED;
  }
  if (dialog->loop != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(dialog->loop));
}

// The template's font and compact widgets, so that controls fit rectangles
// measured in dialog units.
GtkCssProvider* DialogStyle(const DialogTemplate& source) {
  std::string css = "* { font-family: \"";
  for (const char* p = source.font != nullptr ? source.font : "Sans"; *p != '\0'; ++p) {
    if (*p != '"' && *p != '\\') css += *p;
  }
  css += "\"; font-size: " + std::to_string(source.fontPoints > 0 ? source.fontPoints : 8) +
         "pt; }\n"
         "button { padding: 0px 4px; min-height: 0px; min-width: 0px; }\n"
         "entry { padding: 0px 2px; min-height: 0px; }\n"
         "check { min-height: 10px; min-width: 10px; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
  return provider;
}

void ApplyStyle(GtkWidget* widget, GtkCssProvider* provider) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void ApplyFixedPitch(GtkWidget* widget) {
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, "* { font-family: monospace; }", -1, nullptr);
    return p;
  }();
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

void FillList(DialogItem& item) {
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(item.widget));
  if (GTK_IS_VIEWPORT(box)) box = gtk_bin_get_child(GTK_BIN(box));
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* c = children; c != nullptr; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  for (const std::string& line : item.lines) {
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_show(label);
    gtk_list_box_insert(GTK_LIST_BOX(box), label, -1);
  }
  GtkListBoxRow* row = item.selection >= 0
                           ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), item.selection)
                           : nullptr;
  gtk_list_box_select_row(GTK_LIST_BOX(box), row);
}

GtkWidget* MakeWidget(Dialog& dialog, DialogItem& item, int width, int height) {
  GtkWidget* widget = nullptr;
  switch (item.kind) {
    case DialogControlKind::StaticText: {
      // Messages are shown as they are: an '&' in them is no access key.
      widget = gtk_label_new(item.text.c_str());
      gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
      gtk_label_set_max_width_chars(GTK_LABEL(widget), 1);
      gtk_label_set_xalign(GTK_LABEL(widget), 0.0f);
      gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
      break;
    }
    case DialogControlKind::PushButton:
      widget = gtk_button_new_with_mnemonic(MnemonicLabel(item.text).c_str());
      g_signal_connect(widget, "clicked", G_CALLBACK(OnButtonClicked), &item);
      break;
    case DialogControlKind::CheckBox:
      widget = gtk_check_button_new_with_mnemonic(MnemonicLabel(item.text).c_str());
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), item.checked);
      g_signal_connect(widget, "toggled", G_CALLBACK(OnCheckToggled), &item);
      break;
    case DialogControlKind::Edit:
      widget = gtk_entry_new();
      gtk_entry_set_text(GTK_ENTRY(widget), item.text.c_str());
      g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), &item);
      break;
    case DialogControlKind::List: {
      widget = gtk_scrolled_window_new(nullptr, nullptr);
      GtkWidget* box = gtk_list_box_new();
      g_object_set_data(G_OBJECT(box), "orvane-dialog", &dialog);
      gtk_container_add(GTK_CONTAINER(widget), box);
      g_signal_connect(box, "row-selected", G_CALLBACK(OnRowSelected), &item);
      g_signal_connect(box, "row-activated", G_CALLBACK(OnRowActivated), &item);
      break;
    }
    case DialogControlKind::Group:
      widget = gtk_frame_new(item.text.c_str());
      break;
  }
  g_object_set_data(G_OBJECT(widget), "orvane-dialog", &dialog);
  gtk_widget_set_size_request(widget, width, height);
  return widget;
}

bool displayTried = false;
bool displayOpen = false;

}  // namespace

bool BackendOpenDisplay() {
  if (displayTried) return displayOpen;
  displayTried = true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  gdk_set_allowed_backends("x11");
  displayOpen = gtk_init_check(nullptr, nullptr);
  return displayOpen;
}

bool BackendMeasureFont(const char* font, int points, DialogBaseUnits* out) {
  PangoContext* context = gdk_pango_context_get();
  PangoFontDescription* description =
      pango_font_description_from_string(font != nullptr ? font : "Sans");
  pango_font_description_set_size(description, (points > 0 ? points : 8) * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
  int fontHeight = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) +
                                pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
  // The average width over both alphabets, rounded as the classic platform
  // rounds it.
  out->averageWidth = (width / 26 + 1) / 2;
  out->height = fontHeight > 0 ? fontHeight : height;
  return out->averageWidth > 0 && out->height > 0;
}

namespace {

// Builds the dialog's window and shows it; null when it cannot be made.
GtkWidget* ShowDialogWindow(Dialog& dialog, NativeWindow owner, bool modal, gulong* destroyHandler) {
  if (!BackendOpenDisplay()) return nullptr;
  const DialogTemplate& source = *dialog.source;
  DialogBaseUnits base{};
  if (!BackendMeasureFont(source.font, source.fontPoints, &base)) return nullptr;

  GtkCssProvider* style = DialogStyle(source);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog.window = window;
  gtk_window_set_title(GTK_WINDOW(window), dialog.caption.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_modal(GTK_WINDOW(window), modal ? TRUE : FALSE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner != nullptr && GTK_IS_WINDOW(owner)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner));
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  ApplyStyle(window, style);

  GtkWidget* fixed = gtk_fixed_new();
  gtk_widget_set_size_request(fixed, DialogUnitsToPixelsX(source.width, base),
                              DialogUnitsToPixelsY(source.height, base));
  gtk_container_add(GTK_CONTAINER(window), fixed);
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogControl& control = source.controls[i];
    DialogItem& item = dialog.items[i];
    GtkWidget* widget = MakeWidget(dialog, item, DialogUnitsToPixelsX(control.width, base),
                                   DialogUnitsToPixelsY(control.height, base));
    ApplyStyle(widget, style);
    gtk_fixed_put(GTK_FIXED(fixed), widget, DialogUnitsToPixelsX(control.x, base),
                  DialogUnitsToPixelsY(control.y, base));
    item.widget = widget;
    BackendSyncItem(dialog, item);
  }
  g_object_unref(style);

  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), &dialog);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), &dialog);
  *destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), &dialog);

  gtk_widget_show(fixed);
  for (const DialogItem& item : dialog.items) {
    if (item.shown) gtk_widget_show_all(static_cast<GtkWidget*>(item.widget));
  }
  gtk_widget_show(window);
  // The focus starts on the first control a person can use, as on the
  // classic platform; Enter then presses it when it is a push button.
  for (const DialogItem& item : dialog.items) {
    if (item.shown && item.enabled && item.kind != DialogControlKind::StaticText &&
        item.kind != DialogControlKind::Group) {
      GtkWidget* target = static_cast<GtkWidget*>(item.widget);
      if (item.kind == DialogControlKind::List) target = gtk_bin_get_child(GTK_BIN(target));
      gtk_widget_set_can_focus(target, TRUE);
      gtk_widget_grab_focus(target);
      break;
    }
  }
  return window;
}

}  // namespace

bool BackendRunDialog(Dialog& dialog, NativeWindow owner) {
  if (!BackendOpenDisplay()) return false;
  const StatusPopupsAside popupsAside;
  gulong destroyHandler = 0;
  GtkWidget* window = ShowDialogWindow(dialog, owner, true, &destroyHandler);
  if (window == nullptr) return false;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  dialog.loop = loop;
  if (!dialog.ended) g_main_loop_run(loop);
  dialog.loop = nullptr;
  g_main_loop_unref(loop);

  if (dialog.window != nullptr) {
    g_signal_handler_disconnect(window, destroyHandler);
    gtk_widget_destroy(window);
    dialog.window = nullptr;
    for (DialogItem& item : dialog.items) item.widget = nullptr;
  }
  // Let the server see the window go before the caller carries on.
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return true;
}

bool BackendShowModeless(Dialog& dialog, NativeWindow owner) {
  gulong destroyHandler = 0;
  GtkWidget* window = ShowDialogWindow(dialog, owner, false, &destroyHandler);
  if (window == nullptr) return false;
  g_object_set_data(G_OBJECT(window), "orvane-destroy-handler", reinterpret_cast<gpointer>(destroyHandler));
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return true;
}

void BackendDestroyWindow(Dialog& dialog) {
  if (dialog.window == nullptr) return;
  GtkWidget* window = static_cast<GtkWidget*>(dialog.window);
  const auto handler =
      static_cast<gulong>(reinterpret_cast<std::uintptr_t>(g_object_get_data(G_OBJECT(window), "orvane-destroy-handler")));
  if (handler != 0) g_signal_handler_disconnect(window, handler);
  // Signals of the widgets must not reach the dialog once it is gone.
  for (DialogItem& item : dialog.items) {
    if (item.widget != nullptr) g_object_set_data(G_OBJECT(item.widget), "orvane-dialog", nullptr);
    item.widget = nullptr;
  }
  g_signal_handlers_disconnect_by_data(window, &dialog);
  gtk_widget_destroy(window);
  dialog.window = nullptr;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

std::uintptr_t BackendWindowHandle(const Dialog& dialog) {
  if (dialog.window == nullptr) return 0;
  GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(dialog.window));
  return w != nullptr ? static_cast<std::uintptr_t>(gdk_x11_window_get_xid(w)) : 0;
}

void BackendRaise(Dialog& dialog) {
  if (dialog.window != nullptr) gtk_window_present(GTK_WINDOW(static_cast<GtkWidget*>(dialog.window)));
}

void BackendEndDialog(Dialog& dialog) {
  if (dialog.loop != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(dialog.loop));
}

void BackendSyncCaption(Dialog& dialog) {
  if (dialog.window != nullptr) {
    gtk_window_set_title(GTK_WINDOW(dialog.window), dialog.caption.c_str());
  }
}

void BackendSyncItem(Dialog& dialog, DialogItem& item) {
  if (item.widget == nullptr) return;
  GtkWidget* widget = static_cast<GtkWidget*>(item.widget);
  syncing = true;
  switch (item.kind) {
    case DialogControlKind::StaticText:
      gtk_label_set_text(GTK_LABEL(widget), item.text.c_str());
      break;
    case DialogControlKind::PushButton:
      gtk_button_set_label(GTK_BUTTON(widget), MnemonicLabel(item.text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
      break;
    case DialogControlKind::CheckBox:
      gtk_button_set_label(GTK_BUTTON(widget), MnemonicLabel(item.text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), item.checked);
      break;
    case DialogControlKind::Edit:
      if (item.text != gtk_entry_get_text(GTK_ENTRY(widget))) {
        gtk_entry_set_text(GTK_ENTRY(widget), item.text.c_str());
      }
      break;
    case DialogControlKind::List:
      FillList(item);
      break;
    case DialogControlKind::Group:
      gtk_frame_set_label(GTK_FRAME(widget), item.text.c_str());
      break;
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.fixedPitch) ApplyFixedPitch(widget);
  if (dialog.window != nullptr && gtk_widget_get_visible(GTK_WIDGET(dialog.window))) {
    if (item.shown) {
      gtk_widget_show_all(widget);
    } else {
      gtk_widget_hide(widget);
    }
  }
  syncing = false;
}
