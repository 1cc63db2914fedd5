#include "platform/file_chooser.h"

#include <fnmatch.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/modal_loop.h"
#include "platform/path_map.h"
#include "platform/file_calls.h"

namespace {

FileChooserHook g_hook = nullptr;

// Whether the open dialog's pick `file` is a file that is there, or for a
// world's dialog (`newNames`) a new name in a folder that is there: a name
// typed for anything else would hand the caller a path it then writes
// somewhere else than it says.
bool PickMayBeTaken(GtkWidget* dialog, const char* file, bool newNames) {
  struct stat st;
  if (FsStatus(file, &st, true) == 0 && !S_ISDIR(st.st_mode)) return true;
  if (newNames && errno == ENOENT) {
    const std::string path = file;
    const std::size_t slash = path.rfind('/');
    struct stat folder;
    if (slash != std::string::npos && slash + 1 < path.size() &&
        FsStatus(slash == 0 ? "/" : path.substr(0, slash).c_str(), &folder, true) == 0 && S_ISDIR(folder.st_mode))
      return true;
  }
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                          "%s\nThe file was not found. Choose a file that is there.", file);
  gtk_window_set_title(GTK_WINDOW(box), "File not found");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return false;
}

// Runs the dialog until the user cancels or picks a file it may take: the
// pick (the caller frees it), or null.
// The answer of a world's open dialog for a new name the user typed: the
// toolkit's own accept is held back for a name that is not there.
constexpr int RESPONSE_NEW_NAME = 1;

char* RunUntilPicked(GtkWidget* dialog, bool save, bool newNames, std::string* typed) {
  for (int answer; (answer = gtk_dialog_run(GTK_DIALOG(dialog))) == GTK_RESPONSE_ACCEPT || answer == RESPONSE_NEW_NAME;) {
    char* file = typed->empty() ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : g_strdup(typed->c_str());
    typed->clear();
    if (file == nullptr) continue;
    if (save || PickMayBeTaken(dialog, file, newNames)) return file;
    g_free(file);
  }
  return nullptr;
}

// A world's dialog chooses nothing by itself: the toolkit selects the first
// row of every folder it shows, and a world that titles its dialog "Press
// Enter to start" would have one Return hand over whatever file of the
// user's sorts first. A Return takes only what the user chose in the
// folder shown (a row clicked or moved to, a name typed) or the file the
// caller proposed; with nothing chosen it ends the dialog as a cancel.
struct UserChoiceWatch {
  std::string proposed;  // the file the caller preselects, or ""
  bool touched = false;  // the user clicked in or moved in this folder's list
  bool open = false;     // an open dialog
  std::string typed;     // a name the user typed for a file that is not there
};

// The Linux path a name typed into the dialog's entry stands for: as typed
// when it starts with "/", else in the folder shown.
std::string TypedPath(GtkWidget* dialog) {
  const std::string text = gtk_entry_get_text(GTK_ENTRY(gtk_window_get_focus(GTK_WINDOW(dialog))));
  if (text.starts_with("/")) return text;
  char* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
  const std::string path = folder != nullptr ? std::string(folder) + "/" + text : text;
  g_free(folder);
  return path;
}

// Whether the user is typing a name (the focus is on a name entry that
// holds text): the toolkit then takes what the name says.
bool TypingAName(GtkWidget* dialog) {
  GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
  return focus != nullptr && GTK_IS_ENTRY(focus) && gtk_entry_get_text_length(GTK_ENTRY(focus)) > 0;
}

gboolean NoteClick(GtkWidget*, GdkEventButton*, gpointer data) {
  static_cast<UserChoiceWatch*>(data)->touched = true;
  return FALSE;
}

void ForgetTouch(GtkFileChooser*, gpointer data) { static_cast<UserChoiceWatch*>(data)->touched = false; }

gboolean NoteKey(GtkWidget* dialog, GdkEventKey* event, gpointer data) {
  auto* watch = static_cast<UserChoiceWatch*>(data);
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // The toolkit's open dialog does not always answer for a name that
      // is not there: a new name is taken here, and judged as any pick.
      if (watch->open && TypingAName(dialog)) {
        const std::string path = TypedPath(dialog);
        struct stat st;
        if (path.back() == '/' || FsStatus(path.c_str(), &st, true) == 0 || errno != ENOENT) return FALSE;
        watch->typed = path;
        gtk_dialog_response(GTK_DIALOG(dialog), RESPONSE_NEW_NAME);
        return TRUE;
      }
      if (watch->touched || TypingAName(dialog)) return FALSE;
      char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
      const bool proposed = file != nullptr && !watch->proposed.empty() && watch->proposed == file;
      g_free(file);
      if (proposed) return FALSE;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return TRUE;
    }
    case GDK_KEY_Escape:
    case GDK_KEY_Tab:
    case GDK_KEY_ISO_Left_Tab:
      return FALSE;
    default:
      if (!event->is_modifier) watch->touched = true;
      return FALSE;
  }
}

void WatchLists(GtkWidget* widget, gpointer data) {
  if (GTK_IS_TREE_VIEW(widget)) g_signal_connect(widget, "button-press-event", G_CALLBACK(NoteClick), data);
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), WatchLists, data);
}

void WatchUsersChoice(GtkWidget* dialog, UserChoiceWatch* watch) {
  g_signal_connect(dialog, "key-press-event", G_CALLBACK(NoteKey), watch);
  g_signal_connect(dialog, "current-folder-changed", G_CALLBACK(ForgetTouch), watch);
  WatchLists(dialog, watch);
}

// Above the world's own title, in the program's words, the world that
// asks: a world words its title as it likes, but not who is asking.
void ShowWhoAsks(GtkWidget* dialog, const char* world, const char* title) {
  gchar* name = g_utf8_make_valid(world, -1);
  gchar* words = g_utf8_make_valid(title != nullptr ? title : "", -1);
  const std::string line = std::string(name) + " asks you to choose a file";
  GtkWidget* who = gtk_label_new(line.c_str());
  PangoAttrList* bold = pango_attr_list_new();
  pango_attr_list_insert(bold, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
  gtk_label_set_attributes(GTK_LABEL(who), bold);
  pango_attr_list_unref(bold);
  GtkWidget* what = gtk_label_new(words);
  for (GtkWidget* label : {who, what}) {
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_margin_start(label, 6);
  }
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
  gtk_box_pack_start(GTK_BOX(box), who, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), what, FALSE, FALSE, 0);
  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  gtk_box_pack_start(GTK_BOX(content), box, FALSE, FALSE, 4);
  gtk_box_reorder_child(GTK_BOX(content), box, 0);
  gtk_widget_show_all(box);
  g_free(name);
  g_free(words);
}

gboolean FilterAccepts(const GtkFileFilterInfo* info, gpointer data) {
  const char* name = info->display_name != nullptr ? info->display_name : "";
  return ChooserPatternMatches(static_cast<const char*>(data), name) ? TRUE : FALSE;
}

}  // namespace

void SetFileChooserHook(FileChooserHook hook) { g_hook = hook; }

bool ChooserPatternMatches(const char* pattern, const char* name) {
  if (pattern == nullptr || name == nullptr) return false;
  if (std::strcmp(pattern, "*.*") == 0 || std::strcmp(pattern, "*") == 0) return true;
  return fnmatch(pattern, name, FNM_CASEFOLD) == 0;
}

bool RunFileChooser(const FileChooserRequest& request, char* out, std::size_t size) {
  if (out == nullptr || size == 0) return false;
  if (g_hook != nullptr) return g_hook(request, out, size);
  const char* folder = request.initialFolder != nullptr && request.initialFolder[0] != 0 ? request.initialFolder : nullptr;
  // A folder that is not there would leave the toolkit showing another,
  // and a save dialog's proposed file would then lie there.
  struct stat shown;
  if (folder != nullptr && request.save && (FsStatus(folder, &shown, true) != 0 || !S_ISDIR(shown.st_mode))) return false;
  if (!gtk_init_check(nullptr, nullptr)) return false;

  const GtkFileChooserAction action =
      request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      request.title != nullptr ? request.title : "", nullptr, action, "_Cancel",
      GTK_RESPONSE_CANCEL, request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, FALSE);

  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, request.filterName != nullptr ? request.filterName : "");
  gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, FilterAccepts,
                             g_strdup(request.filterPattern != nullptr ? request.filterPattern : "*"),
                             g_free);
  gtk_file_chooser_add_filter(chooser, filter);

  if (folder != nullptr) gtk_file_chooser_set_current_folder(chooser, folder);
  for (const char* shortcut : {request.shortcutFolder, request.otherShortcutFolder}) {
    if (shortcut != nullptr && shortcut[0] != 0) gtk_file_chooser_add_shortcut_folder(chooser, shortcut, nullptr);
  }
  // The toolkit takes a proposed name with folders in it from the folder
  // shown: only a bare name is proposed, and an open dialog preselects only
  // a plain file that is there.
  const std::string name = BareFileName(request.initialName);
  const bool world = request.askedBy != nullptr;
  UserChoiceWatch watch;
  watch.open = !request.save;
  if (world) ShowWhoAsks(dialog, request.askedBy, request.title);
  if (!name.empty()) {
    if (request.save) {
      gtk_file_chooser_set_current_name(chooser, name.c_str());
    } else if (folder != nullptr) {
      const std::string full = std::string(folder) + "/" + name;
      struct stat st;
      if (FsStatus(full.c_str(), &st, false) == 0 && S_ISREG(st.st_mode)) {
        gtk_file_chooser_select_filename(chooser, full.c_str());
        watch.proposed = full;
      }
    }
  }

  if (world) WatchUsersChoice(dialog, &watch);

  bool chosen = false;
  const ModalLoop modal;
  if (char* file = RunUntilPicked(dialog, request.save, world, &watch.typed)) {
    std::size_t n = std::strlen(file);
    if (n + 1 <= size) {
      std::memcpy(out, file, n + 1);
      chosen = true;
    }
    g_free(file);
  }
  gtk_widget_destroy(dialog);
  while (gtk_events_pending()) gtk_main_iteration();
  return chosen;
}
