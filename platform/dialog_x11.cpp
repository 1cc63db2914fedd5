// The dialog backend on GTK 3 over X11.
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/modal_loop.h"
#include "platform/status_popup.h"
#include "platform/dialog_internal.h"

namespace {

// Template texts mark access keys with '&' ("&&" is a literal ampersand); GTK
// marks them with '_'.
std::string MnemonicLabel(const std::string& text) {
  // "&Save && a_b" becomes "_Save & a__b": the single '&' turns into the access mark, the pair
  // into one plain '&', and the underscore is doubled so that GTK shows it instead of taking it
  // for a mark. An '&' at the very end has no partner and turns into '_' too.
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        // Steps over the second '&' of the pair; read again, it would be taken for an access mark
        // of the next letter.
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

// Finds the dialog through a pointer hung on the widget under this key. The teardown code sets the
// pointer to null to cut a widget off from its dialog, so a signal handler has to expect null
// here.
Dialog* DialogOf(GtkWidget* widget) {
  return static_cast<Dialog*>(g_object_get_data(G_OBJECT(widget), "orvane-dialog"));
}

// The handler's data is the DialogItem itself, which stays valid because a dialog's items never
// move during a run. The identifier is read at the time of the click, so a button renumbered
// through SetDialogItemId sends its new one.
void OnButtonClicked(GtkButton* button, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  Dialog* dialog = DialogOf(GTK_WIDGET(button));
  if (dialog != nullptr && !syncing) DispatchDialogCommand(*dialog, item->id);
}

void OnCheckToggled(GtkToggleButton* check, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  // The model takes the new state before the command goes out, so a procedure that asks
  // IsDialogItemChecked while handling it sees the box as it now is. The state is stored even
  // while syncing; just the command is held back.
  item->checked = gtk_toggle_button_get_active(check);
  Dialog* dialog = DialogOf(GTK_WIDGET(check));
  if (dialog != nullptr && !syncing) DispatchDialogCommand(*dialog, item->id);
}

void OnEntryChanged(GtkEditable* entry, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  // Copies the text into the model first, since the procedure that hears of the change will read
  // it from there. A change made by BackendSyncItem also lands here, but with syncing set it goes
  // no further.
  item->text = gtk_entry_get_text(GTK_ENTRY(entry));
  Dialog* dialog = DialogOf(GTK_WIDGET(entry));
  if (dialog != nullptr && !syncing) DispatchDialogChange(*dialog, item->id);
}

// Whether a row was selected by the user's hand on the list: a click, or a
// key other than the ones that move the focus between controls. GTK also
// selects the first row of a list that has none when the focus enters it;
// that is no choice of the user's.
bool ChosenByUser() {
  // GTK hands out a copy of the event being handled, which has to be freed below. There is none
  // when the selection comes from program code outside an event, and that counts as not chosen.
  GdkEvent* event = gtk_get_current_event();
  if (event == nullptr) return false;
  bool chosen = false;
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_2BUTTON_PRESS:
      chosen = true;
      break;
    case GDK_KEY_PRESS:
      // Shift+Tab arrives as ISO_Left_Tab, hence the separate test. Arrow keys pass and count as a
      // choice.
      chosen = event->key.keyval != GDK_KEY_Tab && event->key.keyval != GDK_KEY_ISO_Left_Tab &&
               event->key.keyval != GDK_KEY_KP_Tab;
      break;
    default:
      break;
  }
  gdk_event_free(event);
  return chosen;
}

void OnRowSelected(GtkListBox* box, GtkListBoxRow* row, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  Dialog* dialog = DialogOf(GTK_WIDGET(box));
  // Leaves before item->selection is touched. FillList relies on this: it empties and refills the
  // list while syncing, then selects the line that item->selection still names.
  if (syncing || dialog == nullptr) return;
  if (row != nullptr && !ChosenByUser()) {
    // The list keeps the selection the dialog gave it.
    syncing = true;
    // For example, Tab enters a list whose selection is -1 and GTK picks row 0: kept is null and
    // the list is cleared again. With selection 3, row 3 is selected once more. Both calls raise
    // this signal again, which is why syncing is set around them.
    GtkListBoxRow* kept = item->selection >= 0 ? gtk_list_box_get_row_at_index(box, item->selection) : nullptr;
    if (kept != nullptr) {
      gtk_list_box_select_row(box, kept);
    } else {
      gtk_list_box_unselect_all(box);
    }
    syncing = false;
    return;
  }
  // A null row means that the selection was cleared. The model records that as -1, and the
  // procedure is not told.
  item->selection = row != nullptr ? gtk_list_box_row_get_index(row) : -1;
  // A selection the user makes is a change of the list, as an edit's text is.
  if (row == nullptr) return;
  // Change goes first, to a procedure that asked for change notices, then Selection, to a sheet
  // page or child dialog. Both find the new line already in the model.
  DispatchDialogChange(*dialog, item->id);
  DispatchExtendedEvent(*dialog, DialogEvent::Selection, item->id);
}

// A list box activates a row on a single click unless told otherwise, and MakeWidget leaves that
// setting alone. One click on a line can therefore bring the selection's events and then this
// command. Moving with the arrow keys selects without activating.
void OnRowActivated(GtkListBox* box, GtkListBoxRow* row, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  item->selection = gtk_list_box_row_get_index(row);
  Dialog* dialog = DialogOf(GTK_WIDGET(box));
  if (dialog != nullptr) DispatchDialogCommand(*dialog, item->id);
}

void OnRadioToggled(GtkToggleButton* radio, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  const bool active = gtk_toggle_button_get_active(radio);
  // Stored even while syncing: when BackendSyncItem switches one radio button on, GTK switches its
  // neighbour off, and the neighbour's model entry is cleared through this line.
  item->checked = active;
  Dialog* dialog = DialogOf(GTK_WIDGET(radio));
  // One click toggles two buttons, the one going off and the one coming on. Stopping at the
  // inactive one leaves a single command for the click.
  if (dialog == nullptr || syncing || !active) return;
  SetDialogItemChecked(*dialog, item->id, true);
  DispatchDialogCommand(*dialog, item->id);
}

void OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  Dialog* dialog = DialogOf(GTK_WIDGET(combo));
  // The test comes before the selection is stored because BackendSyncItem empties and refills the
  // combo box. The signals from that would otherwise overwrite the selection it is about to
  // restore.
  if (dialog == nullptr || syncing) return;
  item->selection = gtk_combo_box_get_active(combo);
  DispatchExtendedEvent(*dialog, DialogEvent::Selection, item->id);
}

gboolean OnScrollChange(GtkRange* bar, GtkScrollType type, gdouble value, gpointer data) {
  auto* item = static_cast<DialogItem*>(data);
  Dialog* dialog = DialogOf(GTK_WIDGET(bar));
  if (dialog == nullptr || syncing) return TRUE;
  // Starts out as a thumb drag, which is what remains when the switch below finds no step, page or
  // end request. The value is rounded to the nearest whole number, so 41.6 gives 42. The position
  // is filled in for the other codes as well.
  DialogScroll scroll{item->id, ScrollCode::ThumbTrack, static_cast<int>(value + 0.5)};
  switch (type) {
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_LEFT:
    case GTK_SCROLL_STEP_UP: scroll.code = ScrollCode::LineLeft; break;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_RIGHT:
    case GTK_SCROLL_STEP_DOWN: scroll.code = ScrollCode::LineRight; break;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_LEFT:
    case GTK_SCROLL_PAGE_UP: scroll.code = ScrollCode::PageLeft; break;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_RIGHT:
    case GTK_SCROLL_PAGE_DOWN: scroll.code = ScrollCode::PageRight; break;
    case GTK_SCROLL_START: scroll.code = ScrollCode::LeftEnd; break;
    case GTK_SCROLL_END: scroll.code = ScrollCode::RightEnd; break;
    default: break;
  }
  // The procedure runs inside this call and may move the bar through SetDialogScrollPosition. The
  // sync that follows then draws item.position, so a request the procedure leaves unanswered makes
  // the bar stay where it was.
  DispatchDialogScroll(*dialog, scroll);
  // The procedure sets the position; the bar shows that, not GTK's guess.
  BackendSyncItem(*dialog, *item);
  // TRUE tells GTK that the request has been dealt with, which keeps it from moving the bar to its
  // own value afterwards.
  return TRUE;
}

// Connected to the window, so it sees a key before the focused control does. Enter in an edit or
// on a check box therefore sends DIALOG_ID_OK and does not reach the control.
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
        // The null test matters: an item without a widget would otherwise match a window without a
        // focus.
        if (item.widget == focus && focus != nullptr &&
            item.kind == DialogControlKind::PushButton) {
          id = item.id;
        }
      }
      DispatchDialogCommand(*dialog, id);
      // Reporting the key as handled keeps GTK from activating the focused button as well, which
      // would send the command a second time.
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
  // The close box is just a command to the procedure. A procedure that ignores DIALOG_ID_CANCEL
  // keeps its window open, since returning TRUE stops GTK from destroying it.
  DispatchDialogCommand(*static_cast<Dialog*>(data), DIALOG_ID_CANCEL);
  return TRUE;  // the procedure decides whether the dialog ends
}

// A window destroyed from outside the run ends it as a failure.
void OnDestroy(GtkWidget*, gpointer data) {
  auto* dialog = static_cast<Dialog*>(data);
  // The pointers are cleared before anything else can use them: with a null window or widget the
  // backend's functions return early, and later changes stay in the model.
  dialog->window = nullptr;
  for (DialogItem& item : dialog->items) item.widget = nullptr;
  // A dialog that EndDialog has already finished keeps the result it was given. One that is still
  // open is marked as failed.
  if (!dialog->ended) {
    dialog->ended = true;
    dialog->result = DIALOG_RUN_FAILED;
  }
  // Wakes BackendRunDialog, which then finds dialog->window null and skips its own teardown. A
  // modeless dialog has no loop to quit.
  if (dialog->loop != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(dialog->loop));
}

// The template's font and compact widgets, so that controls fit rectangles
// measured in dialog units.
GtkCssProvider* DialogStyle(const DialogTemplate& source) {
  // Returns a provider that the caller owns and must unref. The widgets it is added to hold
  // references of their own, so that can be done as soon as the controls are made.
  std::string css = "* { font-family: \"";
  for (const char* p = source.font != nullptr ? source.font : "Sans"; *p != '\0'; ++p) {
    // The face name goes inside a quoted CSS string. A quote or backslash in it would end or alter
    // the string and spoil the rules after it, so both are dropped.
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
  // A provider added to a style context works on that one widget and is not handed down to its
  // children. That is why PutControls calls this for each control besides the window or container.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

void ApplyFixedPitch(GtkWidget* widget) {
  // Made on the first call and kept for the life of the program, shared by the controls that ask
  // for it.
  static GtkCssProvider* provider = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, "* { font-family: monospace; }", -1, nullptr);
    return p;
  }();
  // One step above the priority used by ApplyStyle, so that the monospace face wins over the
  // template's font whichever of the two was added first.
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

// The list box inside a list control's scrolled window.
GtkWidget* ListBoxOf(GtkWidget* scrolled) {
  // A list box cannot scroll by itself, so GTK puts a viewport between it and the scrolled window
  // when it is added. The second step looks through that viewport.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(scrolled));
  if (box != nullptr && GTK_IS_VIEWPORT(box)) box = gtk_bin_get_child(GTK_BIN(box));
  return box;
}

void FillList(DialogItem& item) {
  // Rebuilds all rows from item.lines. It has to run with syncing set, as BackendSyncItem does,
  // because removing and selecting rows raises row-selected.
  GtkWidget* box = ListBoxOf(static_cast<GtkWidget*>(item.widget));
  // The returned list is a copy, so destroying the rows while walking it is possible; the list's
  // own nodes are freed afterwards.
  GList* children = gtk_container_get_children(GTK_CONTAINER(box));
  for (GList* c = children; c != nullptr; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(children);
  for (const std::string& line : item.lines) {
    GtkWidget* label = gtk_label_new(line.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_widget_show(label);
    // Position -1 appends, which keeps row numbers equal to indexes in item.lines. GTK wraps the
    // label in a row of its own.
    gtk_list_box_insert(GTK_LIST_BOX(box), label, -1);
  }
  GtkListBoxRow* row = item.selection >= 0
                           ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), item.selection)
                           : nullptr;
  // A null row clears the selection. It comes from a selection of -1, and equally from an index
  // beyond the last line.
  gtk_list_box_select_row(GTK_LIST_BOX(box), row);
}

// Creates the widget for one control and connects its signals with the item's address as data, so
// `item` must be an element of dialog.items and not a copy. Start values set here go in before the
// signal is connected and reach no handler. The caller stores the widget in the item and brings it
// up to date with BackendSyncItem.
GtkWidget* MakeWidget(Dialog& dialog, DialogItem& item, int width, int height) {
  GtkWidget* widget = nullptr;
  switch (item.kind) {
    case DialogControlKind::StaticText: {
      // Messages are shown as they are: an '&' in them is no access key.
      widget = gtk_label_new(item.text.c_str());
      gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
      // Keeps the label's natural width tiny, so that the width requested from the template
      // decides where lines wrap. Otherwise a long message would ask for more room than its
      // rectangle has.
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
      // The template's width, not the entry's own idea of enough characters.
      gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
      gtk_entry_set_text(GTK_ENTRY(widget), item.text.c_str());
      g_signal_connect(widget, "changed", G_CALLBACK(OnEntryChanged), &item);
      break;
    case DialogControlKind::List: {
      widget = gtk_scrolled_window_new(nullptr, nullptr);
      GtkWidget* box = gtk_list_box_new();
      // The list's signals come from the inner box, so DialogOf needs the mark there. The scrolled
      // window around it gets the same mark at the end of this function.
      g_object_set_data(G_OBJECT(box), "orvane-dialog", &dialog);
      gtk_container_add(GTK_CONTAINER(widget), box);
      g_signal_connect(box, "row-selected", G_CALLBACK(OnRowSelected), &item);
      g_signal_connect(box, "row-activated", G_CALLBACK(OnRowActivated), &item);
      break;
    }
    case DialogControlKind::Group:
      widget = gtk_frame_new(item.text.c_str());
      break;
    case DialogControlKind::RadioButton: {
      // Radio buttons that follow one another in the template share a group.
      GtkRadioButton* previous = nullptr;
      // The distance from the first element gives the item's index, which holds only for a
      // reference into dialog.items.
      const auto at = static_cast<std::size_t>(&item - dialog.items.data());
      // PutControls makes the controls in template order and stores each widget before the next,
      // so the preceding radio button is there to be joined. A control of another kind in between
      // leaves `previous` null, and that starts a new group.
      if (at > 0 && dialog.items[at - 1].kind == DialogControlKind::RadioButton &&
          dialog.items[at - 1].widget != nullptr) {
        previous = GTK_RADIO_BUTTON(dialog.items[at - 1].widget);
      }
      widget = gtk_radio_button_new_with_mnemonic_from_widget(previous, MnemonicLabel(item.text).c_str());
      g_signal_connect(widget, "toggled", G_CALLBACK(OnRadioToggled), &item);
      break;
    }
    case DialogControlKind::ComboBox:
      widget = gtk_combo_box_text_new();
      g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), &item);
      break;
    case DialogControlKind::ScrollBar:
      // A placeholder range of 0 to 100; BackendSyncItem puts in the item's own range and position
      // right after creation. The upper end is 101 because a bar stops one page size, here 1,
      // short of it.
      widget = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, gtk_adjustment_new(0, 0, 101, 1, 10, 1));
      g_signal_connect(widget, "change-value", G_CALLBACK(OnScrollChange), &item);
      break;
  }
  // Set after the signals are connected: until then DialogOf gives null for this widget and its
  // handlers send nothing.
  g_object_set_data(G_OBJECT(widget), "orvane-dialog", &dialog);
  gtk_widget_set_size_request(widget, width, height);
  return widget;
}

// The outcome of the first attempt is kept, a failure included. Setting DISPLAY later in the same
// process changes nothing.
bool displayTried = false;
bool displayOpen = false;

}  // namespace

bool BackendOpenDisplay() {
  if (displayTried) return displayOpen;
  displayTried = true;
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0') return false;
  // Has to come before GTK is initialised. BackendWindowHandle asks for X11 window identifiers,
  // which windows of another GDK backend do not have.
  gdk_set_allowed_backends("x11");
  // gtk_init_check reports a display it cannot open, where gtk_init would end the program.
  displayOpen = gtk_init_check(nullptr, nullptr);
  return displayOpen;
}

// Needs an open display, and leaves it to the caller to have called BackendOpenDisplay;
// ShowDialogWindow does so first. A null face means Sans, and a size of zero or less means 8
// points.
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
  // Ascent plus descent, turned from Pango's units into pixels. If the font reports nothing
  // usable, the measured height of the laid-out line is taken instead.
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
  // A zero unit would shrink every rectangle of the dialog to nothing, so it counts as a failure.
  return out->averageWidth > 0 && out->height > 0;
}

int BackendMeasureText(const char* font, int points, const char* text) {
  // Opens the display on its own, unlike BackendMeasureFont, and answers -1 without one. The
  // caller can then tell that apart from an empty text, which is 0 wide.
  if (!BackendOpenDisplay()) return -1;
  PangoContext* context = gdk_pango_context_get();
  PangoFontDescription* description = pango_font_description_from_string(font != nullptr ? font : "Sans");
  pango_font_description_set_size(description, (points > 0 ? points : 8) * PANGO_SCALE);
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text != nullptr ? text : "", -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(description);
  g_object_unref(context);
  return width;
}

namespace {

// Makes the dialog's controls inside `fixed`, placed by the template.
void PutControls(Dialog& dialog, GtkWidget* fixed, const DialogBaseUnits& base, GtkCssProvider* style) {
  // Rectangles come from the template and the rest from the live items, matched by index. The two
  // lists must therefore have the same order and length.
  const DialogTemplate& source = *dialog.source;
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    const DialogControl& control = source.controls[i];
    DialogItem& item = dialog.items[i];
    // With base units of 6 by 13, a button of 50 by 14 units becomes (50 * 6 + 2) / 4 = 75 by (14
    // * 13 + 4) / 8 = 23 pixels.
    GtkWidget* widget = MakeWidget(dialog, item, DialogUnitsToPixelsX(control.width, base),
                                   DialogUnitsToPixelsY(control.height, base));
    ApplyStyle(widget, style);
    gtk_fixed_put(GTK_FIXED(fixed), widget, DialogUnitsToPixelsX(control.x, base),
                  DialogUnitsToPixelsY(control.y, base));
    // Stored before the sync below, which returns at once for an item without a widget, and before
    // the next control is made, which may need it for its radio group.
    item.widget = widget;
    BackendSyncItem(dialog, item);
  }
}

// Builds the dialog's window and shows it; null when it cannot be made.
GtkWidget* ShowDialogWindow(Dialog& dialog, NativeWindow owner, bool modal, gulong* destroyHandler) {
  if (!BackendOpenDisplay()) return nullptr;
  const DialogTemplate& source = *dialog.source;
  DialogBaseUnits base{};
  if (!BackendMeasureFont(source.font, source.fontPoints, &base)) return nullptr;

  GtkCssProvider* style = DialogStyle(source);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The window is known to the dialog from here on but is not visible yet, so BackendSyncItem
  // leaves showing the controls to the loop further down.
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
  PutControls(dialog, fixed, base, style);
  // Drops the reference from DialogStyle; the window and the controls keep theirs.
  g_object_unref(style);

  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), &dialog);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), &dialog);
  *destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), &dialog);

  gtk_widget_show(fixed);
  for (const DialogItem& item : dialog.items) {
    // show_all is needed for controls built from several widgets: a list's inner box would stay
    // invisible if just its scrolled window were shown.
    if (item.shown) gtk_widget_show_all(static_cast<GtkWidget*>(item.widget));
  }
  // Not show_all, which would also bring up the controls that the procedure hid during Init.
  gtk_widget_show(window);
  // The focus starts on the first control a person can use, as on the
  // classic platform; Enter then presses it when it is a push button.
  for (const DialogItem& item : dialog.items) {
    if (item.shown && item.enabled && item.kind != DialogControlKind::StaticText &&
        item.kind != DialogControlKind::Group) {
      GtkWidget* target = static_cast<GtkWidget*>(item.widget);
      if (item.kind == DialogControlKind::List) target = ListBoxOf(target);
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
  // Both objects last until the function returns, so they also cover the teardown and the event
  // loop at the end.
  const StatusPopupsAside popupsAside;
  const ModalLoop modal;
  gulong destroyHandler = 0;
  GtkWidget* window = ShowDialogWindow(dialog, owner, true, &destroyHandler);
  if (window == nullptr) return false;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  dialog.loop = loop;
  // A dialog that ended before the loop was stored had nothing for BackendEndDialog to quit.
  // Running the loop now would wait for an end that has already happened.
  if (!dialog.ended) g_main_loop_run(loop);
  dialog.loop = nullptr;
  g_main_loop_unref(loop);

  // Still set when the dialog ended in the ordinary way; OnDestroy has cleared it when the window
  // went by itself, and `window` then points to a widget that must not be used.
  if (dialog.window != nullptr) {
    // Taken off first so that OnDestroy, meant for a window that goes on its own, does not run for
    // this one.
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
  // The function returns while the window stays open, so the handler's number is kept on the
  // window itself for BackendDestroyWindow to find.
  g_object_set_data(G_OBJECT(window), "orvane-destroy-handler", reinterpret_cast<gpointer>(destroyHandler));
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return true;
}

void BackendPumpEvents() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

void BackendDestroyWindow(Dialog& dialog) {
  if (dialog.window == nullptr) return;
  GtkWidget* window = static_cast<GtkWidget*>(dialog.window);
  // Gives 0 when no number was stored on the window, and the disconnect below is then skipped.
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
  // A window that has not been realised has no GDK window yet, and the answer is then 0 as well.
  GdkWindow* w = gtk_widget_get_window(static_cast<GtkWidget*>(dialog.window));
  return w != nullptr ? static_cast<std::uintptr_t>(gdk_x11_window_get_xid(w)) : 0;
}

void BackendRaise(Dialog& dialog) {
  if (dialog.window != nullptr) gtk_window_present(GTK_WINDOW(static_cast<GtkWidget*>(dialog.window)));
}

void BackendEndDialog(Dialog& dialog) {
  // Quitting the loop lets BackendRunDialog go on to destroy the window. A modeless dialog has no
  // loop, so its window stays up until BackendDestroyWindow.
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
  // Set for the whole update, because the setters below raise the same signals as a person's
  // actions. An early return added further down would leave it set and silence the controls of all
  // dialogs.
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
      // A text that is already there is left alone; setting it again could move the cursor while a
      // person is typing.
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
    case DialogControlKind::RadioButton:
      gtk_button_set_label(GTK_BUTTON(widget), MnemonicLabel(item.text).c_str());
      gtk_button_set_use_underline(GTK_BUTTON(widget), TRUE);
      // Just the checked button is set. GTK switches off the others of its group by itself, and a
      // radio button cannot be cleared without another one taking over.
      if (item.checked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), TRUE);
      break;
    case DialogControlKind::ComboBox: {
      GtkComboBoxText* combo = GTK_COMBO_BOX_TEXT(widget);
      gtk_combo_box_text_remove_all(combo);
      for (const std::string& line : item.lines) gtk_combo_box_text_append_text(combo, line.c_str());
      // Refilling has cleared the active line. The selection in the model survived because
      // OnComboChanged returns while syncing, and -1 leaves no line active.
      gtk_combo_box_set_active(GTK_COMBO_BOX(combo), item.selection);
      break;
    }
    case DialogControlKind::ScrollBar:
      // The upper end is one above the range to make up for the page size of 1: with a range of 0
      // to 100 it is 101, and the thumb stops at 100. A step moves by 1 and a page by 10.
      gtk_adjustment_configure(gtk_range_get_adjustment(GTK_RANGE(widget)), item.position, item.rangeMin,
                               item.rangeMax + 1, 1, 10, 1);
      break;
  }
  gtk_widget_set_sensitive(widget, item.enabled);
  if (item.fixedPitch) ApplyFixedPitch(widget);
  // False while the controls are still being made: a window is not visible yet, and a page's or
  // child's container is not stored yet. ShowDialogWindow and ShowShownItems do the showing at
  // that stage.
  if ((dialog.window != nullptr && gtk_widget_get_visible(GTK_WIDGET(dialog.window))) ||
      dialog.container != nullptr) {
    if (item.shown) {
      gtk_widget_show_all(widget);
    } else {
      gtk_widget_hide(widget);
    }
  }
  syncing = false;
}

namespace {

// The top-level window a dialog's controls are in: its own, or for a sheet
// page or a child dialog the sheet's.
GtkWidget* TopWindowOf(const Dialog& dialog) {
  // Climbs from a child dialog through its parents until one has a window or there is no parent
  // left. That last one may be a sheet page, whose window belongs to the sheet.
  const Dialog* d = &dialog;
  while (d->window == nullptr && d->parent != nullptr) d = d->parent;
  if (d->window != nullptr) return static_cast<GtkWidget*>(d->window);
  return d->sheet != nullptr ? static_cast<GtkWidget*>(d->sheet->window) : nullptr;
}

}  // namespace

void BackendFocusItem(Dialog& dialog, DialogItem& item) {
  if (item.widget == nullptr || TopWindowOf(dialog) == nullptr) return;
  GtkWidget* target = static_cast<GtkWidget*>(item.widget);
  if (item.kind == DialogControlKind::List) {
    // On the selected line itself: the list box moves its cursor from the
    // row that has the focus, so the arrow keys go on from the selection.
    GtkWidget* box = ListBoxOf(target);
    if (box == nullptr) return;
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(box));
    if (row != nullptr) {
      // Moving the focus onto the row, as the keyboard does, makes it the
      // cursor row too; grabbing it alone would not. The row is selected
      // already: that is no choice of the person's.
      syncing = true;
      gtk_widget_child_focus(GTK_WIDGET(row), GTK_DIR_TAB_FORWARD);
      syncing = false;
      return;
    }
    // With no line selected the list box itself takes the focus.
    target = box;
  }
  gtk_widget_set_can_focus(target, TRUE);
  gtk_widget_grab_focus(target);
}

bool BackendFocusedItem(const Dialog& dialog, int* id) {
  GtkWidget* window = TopWindowOf(dialog);
  // False tells the caller that there is no window to ask; true with an identifier of 0 means that
  // none of this dialog's controls has the focus.
  if (window == nullptr) return false;
  *id = 0;
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
  if (focus == nullptr) return true;
  for (const DialogItem& item : dialog.items) {
    auto* widget = static_cast<GtkWidget*>(item.widget);
    // The focus is often on an inner part, such as a row of a list or the button inside a combo
    // box, so the control is looked for among the widgets around it as well.
    if (widget != nullptr && (focus == widget || gtk_widget_is_ancestor(focus, widget))) {
      *id = item.id;
      return true;
    }
  }
  return true;
}

// --- Property sheets ------------------------------------------------------

namespace {

// Keeps the notebook's own page switches, made to follow the model, from
// reaching the model as a person's choice.
bool sheetSyncing = false;

void OnSheetPageSwitched(GtkNotebook*, GtkWidget*, guint index, gpointer data) {
  // BackendSyncSheet moves the notebook to the model's page, which raises this signal too; without
  // the test it would choose the page a second time.
  if (sheetSyncing) return;
  auto* run = static_cast<PropertySheetRun*>(data);
  SheetChoosePage(*run, static_cast<int>(index));
}

void OnSheetOk(GtkButton*, gpointer data) { SheetPressOk(*static_cast<PropertySheetRun*>(data)); }
void OnSheetCancel(GtkButton*, gpointer data) { SheetPressCancel(*static_cast<PropertySheetRun*>(data)); }
void OnSheetApply(GtkButton*, gpointer data) { SheetPressApply(*static_cast<PropertySheetRun*>(data)); }

gboolean OnSheetDelete(GtkWidget*, GdkEvent*, gpointer data) {
  SheetPressCancel(*static_cast<PropertySheetRun*>(data));
  // TRUE keeps GTK from destroying the window, so closing it is left to the sheet's own Cancel
  // handling.
  return TRUE;
}

// Lets go of a dialog's widgets, and its children's, once the window that
// holds them is gone: signals of dying widgets must not reach the model.
void ForgetWidgets(Dialog& dialog) {
  for (DialogItem& item : dialog.items) {
    if (item.widget != nullptr) {
      g_object_set_data(G_OBJECT(item.widget), "orvane-dialog", nullptr);
      // A list carries the dialog pointer on two widgets, and its selection signals come from the
      // inner box. Clearing the outer one alone would leave them connected to the model.
      if (item.kind == DialogControlKind::List) {
        if (GtkWidget* box = ListBoxOf(static_cast<GtkWidget*>(item.widget)); box != nullptr) {
          g_object_set_data(G_OBJECT(box), "orvane-dialog", nullptr);
        }
      }
    }
    item.widget = nullptr;
  }
  dialog.container = nullptr;
  // Child dialogs have their controls inside this dialog's container and lose them together with
  // it.
  for (Dialog* child : dialog.children) ForgetWidgets(*child);
}

// A sheet window destroyed from outside the run (its display going, a
// watchdog) ends the run; RunPropertySheet then ends the sheet as a failure.
void OnSheetDestroy(GtkWidget*, gpointer data) {
  auto* run = static_cast<PropertySheetRun*>(data);
  for (Dialog* page : run->dialogs) {
    // An entry is null for a page that has not been shown, which has no widgets to forget.
    if (page != nullptr) ForgetWidgets(*page);
  }
  // BackendRunSheet recognises this way of ending by the null window and does not destroy it
  // again.
  run->window = nullptr;
  run->notebook = nullptr;
  run->applyButton = nullptr;
  if (run->loop != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(run->loop));
}

gboolean OnSheetKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* run = static_cast<PropertySheetRun*>(data);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // A focused push button takes Enter itself; elsewhere Enter is OK.
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
      // Check boxes and radio buttons are toggle buttons in GTK and are left out, so Enter on one
      // of them presses OK. A button that takes Enter itself may be one on the page or one of the
      // sheet's own.
      if (focus != nullptr && GTK_IS_BUTTON(focus) && !GTK_IS_TOGGLE_BUTTON(focus) && gtk_widget_is_sensitive(focus)) {
        return FALSE;
      }
      SheetPressOk(*run);
      return TRUE;
    }
    case GDK_KEY_Escape:
      SheetPressCancel(*run);
      return TRUE;
    default:
      return FALSE;
  }
}

GtkWidget* MakeContainer(Dialog& dialog) {
  GtkWidget* fixed = gtk_fixed_new();
  // Page or child alike: the container gets the dialog's own size, and the controls are placed
  // with dialog.base, which must hold the font's units by now.
  const DialogPixelRect own = DialogOwnRect(dialog);
  gtk_widget_set_size_request(fixed, own.width, own.height);
  GtkCssProvider* style = DialogStyle(*dialog.source);
  ApplyStyle(fixed, style);
  PutControls(dialog, fixed, dialog.base, style);
  g_object_unref(style);
  // Stored after PutControls on purpose: once a container is set, BackendSyncItem shows controls
  // one by one, which is left to ShowShownItems here.
  dialog.container = fixed;
  return fixed;
}

void ShowShownItems(Dialog& dialog) {
  // Does for pages and children what ShowDialogWindow does for a dialog with its own window, and
  // also hides the controls marked as not shown.
  for (DialogItem& item : dialog.items) {
    if (item.widget == nullptr) continue;
    if (item.shown) {
      gtk_widget_show_all(static_cast<GtkWidget*>(item.widget));
    } else {
      gtk_widget_hide(static_cast<GtkWidget*>(item.widget));
    }
  }
}

}  // namespace

bool BackendRunSheet(PropertySheetRun& run, NativeWindow owner) {
  if (!BackendOpenDisplay()) return false;
  const StatusPopupsAside popupsAside;
  const ModalLoop modal;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  run.window = window;
  gtk_window_set_title(GTK_WINDOW(window), run.caption.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  if (owner != nullptr && GTK_IS_WINDOW(owner)) {
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(owner));
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER_ON_PARENT);
  } else {
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 6);
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkWidget* notebook = gtk_notebook_new();
  run.notebook = notebook;
  gtk_box_pack_start(GTK_BOX(box), notebook, TRUE, TRUE, 0);
  // Every tab at once; a page's controls only when it is first shown.
  for (const PropertySheetPage& page : run.pages) {
    // An empty box holds each tab's place, so a tab's number equals the page's index in run.pages.
    // BackendBuildPage later fills the box found under that number.
    GtkWidget* holder = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), holder,
                             gtk_label_new(page.page->caption != nullptr ? page.page->caption : ""));
  }
  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  GtkWidget* ok = gtk_button_new_with_label("OK");
  GtkWidget* cancel = gtk_button_new_with_label("Cancel");
  GtkWidget* apply = gtk_button_new_with_mnemonic("_Apply");
  run.applyButton = apply;
  for (GtkWidget* b : {ok, cancel, apply}) gtk_container_add(GTK_CONTAINER(buttons), b);
  gtk_box_pack_start(GTK_BOX(box), buttons, FALSE, FALSE, 0);
  g_signal_connect(ok, "clicked", G_CALLBACK(OnSheetOk), &run);
  g_signal_connect(cancel, "clicked", G_CALLBACK(OnSheetCancel), &run);
  g_signal_connect(apply, "clicked", G_CALLBACK(OnSheetApply), &run);
  g_signal_connect(notebook, "switch-page", G_CALLBACK(OnSheetPageSwitched), &run);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnSheetDelete), &run);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnSheetKey), &run);
  const gulong destroyHandler = g_signal_connect(window, "destroy", G_CALLBACK(OnSheetDestroy), &run);
  // Shows the frame of the sheet but not the window. It runs before the first page is built, since
  // show_all would otherwise reveal controls that the page keeps hidden.
  gtk_widget_show_all(box);

  BuildFirstSheetPage(run);
  // The page's procedure may already have ended the sheet while it was being built; then no window
  // appears and the loop is not entered.
  if (!run.ended) gtk_widget_show(window);

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  run.loop = loop;
  if (!run.ended) g_main_loop_run(loop);
  run.loop = nullptr;
  g_main_loop_unref(loop);
  if (run.window == nullptr) {
    // Destroyed from outside: the run did not end as the sheet ended.
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    // False tells the caller that the window went while the sheet was still open; true means that
    // it had already ended in the model.
    return run.ended;
  }
  g_signal_handler_disconnect(window, destroyHandler);
  // The pages' controls go with the window.
  for (Dialog* page : run.dialogs) {
    if (page != nullptr) ForgetWidgets(*page);
  }
  // Taking the tabs down can make the notebook switch pages, which would otherwise reach
  // SheetChoosePage as a person's choice.
  g_signal_handlers_disconnect_by_data(notebook, &run);
  gtk_widget_destroy(window);
  run.window = nullptr;
  run.notebook = nullptr;
  run.applyButton = nullptr;
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  return true;
}

void BackendBuildPage(PropertySheetRun& run, Dialog& page) {
  if (run.notebook == nullptr) return;
  // The holder is found by the page's index, so pageIndex must be set before this call. An index
  // with no tab gives null, and nothing is built.
  GtkWidget* holder = gtk_notebook_get_nth_page(GTK_NOTEBOOK(run.notebook), page.pageIndex);
  if (holder == nullptr) return;
  GtkWidget* fixed = MakeContainer(page);
  gtk_box_pack_start(GTK_BOX(holder), fixed, TRUE, TRUE, 0);
  gtk_widget_show(fixed);
  ShowShownItems(page);
  // Tab goes from control to control in the order of their places on the
  // page, and a control has its place only once it is laid out. The window
  // lays a new page out when it next draws, which on a busy machine comes
  // after keys the user typed ahead (Tab, Tab, a number): they would move
  // through the controls in the order they were made and land elsewhere.
  // The page is laid out at once, in its own rectangle, so every key after
  // the page switch finds the controls where the user sees them.
  GtkAllocation place{};
  // A holder not laid out yet reports x and y of -1 and a size of 1 by 1. If the page wants 300 by
  // 200, the lines below turn that into 0, 0, 300, 200; a holder that already has a larger place
  // keeps it.
  gtk_widget_get_allocation(holder, &place);
  GtkRequisition wanted{};
  gtk_widget_get_preferred_size(fixed, &wanted, nullptr);
  place.x = std::max(place.x, 0);
  place.y = std::max(place.y, 0);
  place.width = std::max(place.width, wanted.width);
  place.height = std::max(place.height, wanted.height);
  gtk_widget_size_allocate(fixed, &place);
}

void BackendBuildChild(Dialog& child) {
  // The parent's container must exist first, so a page has to be built before its child dialogs.
  if (child.parent == nullptr || child.parent->container == nullptr) return;
  GtkWidget* fixed = MakeContainer(child);
  gtk_fixed_put(GTK_FIXED(child.parent->container), fixed, 0, 0);
  ShowShownItems(child);
  gtk_widget_hide(fixed);  // until it is placed
}

void BackendPlaceChild(Dialog& child, const DialogPixelRect& rect) {
  if (child.container == nullptr || child.parent == nullptr || child.parent->container == nullptr) return;
  GtkWidget* fixed = static_cast<GtkWidget*>(child.container);
  // The rectangle is in pixels and relative to the parent's container, not to the sheet's window.
  gtk_fixed_move(GTK_FIXED(child.parent->container), fixed, rect.x, rect.y);
  gtk_widget_set_size_request(fixed, rect.width, rect.height);
  gtk_widget_show(fixed);
}

void BackendDestroyChild(Dialog& child) {
  // Kept in a local because ForgetWidgets sets child.container to null, and the widget still has
  // to be destroyed after that.
  auto* container = static_cast<GtkWidget*>(child.container);
  if (container == nullptr) return;
  ForgetWidgets(child);
  gtk_widget_destroy(container);
}

void BackendSyncSheet(PropertySheetRun& run) {
  if (run.window == nullptr) return;
  sheetSyncing = true;
  // An active page of -1 means that none has been chosen yet, and the notebook is left where it
  // is.
  if (run.active >= 0 && gtk_notebook_get_current_page(GTK_NOTEBOOK(run.notebook)) != run.active) {
    gtk_notebook_set_current_page(GTK_NOTEBOOK(run.notebook), run.active);
  }
  sheetSyncing = false;
  // Apply can be pressed as long as at least one page that was shown has unsaved changes; pages
  // not shown yet are null and do not count.
  bool modified = false;
  for (const Dialog* page : run.dialogs) modified = modified || (page != nullptr && page->modified);
  gtk_widget_set_sensitive(static_cast<GtkWidget*>(run.applyButton), modified);
  if (run.hidden) {
    // Hiding leaves the loop running, so the sheet goes on without a visible window until it is
    // shown again or ends.
    gtk_widget_hide(static_cast<GtkWidget*>(run.window));
  } else if (!run.ended && run.loop != nullptr) {
    // Shown again just while the loop runs: before that BackendRunSheet shows the window itself
    // once the first page is ready, and a sheet that has ended should not reappear.
    gtk_widget_show(static_cast<GtkWidget*>(run.window));
  }
}

void BackendEndSheet(PropertySheetRun& run) {
  // Ends the wait in BackendRunSheet, which then takes the window down. If the sheet ends before
  // the loop exists there is nothing to quit, and the check of run.ended there covers that case.
  if (run.loop != nullptr) g_main_loop_quit(static_cast<GMainLoop*>(run.loop));
}
