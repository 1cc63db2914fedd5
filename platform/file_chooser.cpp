#include "platform/file_chooser.h"

#include <fnmatch.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/modal_loop.h"
#include "platform/path_map.h"
#include "platform/file_calls.h"

namespace {

FileChooserHook g_hook = nullptr;

// Whether the open dialog's pick `file` is a file that is there: a name
// typed for one that is not would hand the caller a path it then writes
// somewhere else than it says.
bool PickIsThere(GtkWidget* dialog, const char* file) {
  struct stat st;
  if (FsStatus(file, &st, true) == 0 && !S_ISDIR(st.st_mode)) return true;
  GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(dialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                          "%s\nThe file was not found. Choose a file that is there.", file);
  gtk_window_set_title(GTK_WINDOW(box), "File not found");
  gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return false;
}

// Runs the dialog until the user cancels or picks a file it may take: the
// pick (the caller frees it), or null.
char* RunUntilPicked(GtkWidget* dialog, bool save) {
  while (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
    char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (file == nullptr) continue;
    if (save || PickIsThere(dialog, file)) return file;
    g_free(file);
  }
  return nullptr;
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
  if (!name.empty()) {
    if (request.save) {
      gtk_file_chooser_set_current_name(chooser, name.c_str());
    } else if (folder != nullptr) {
      const std::string full = std::string(folder) + "/" + name;
      struct stat st;
      if (FsStatus(full.c_str(), &st, false) == 0 && S_ISREG(st.st_mode))
        gtk_file_chooser_select_filename(chooser, full.c_str());
    }
  }

  bool chosen = false;
  const ModalLoop modal;
  if (char* file = RunUntilPicked(dialog, request.save)) {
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
