#include "platform/testing/x_keys.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/testing/display_lock.h"

namespace {

// Runs a shell command and returns its first line of output; false when it
// failed.
bool Run(const std::string& command, std::string* firstLine) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[256] = {};
  bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  int status = pclose(pipe);
  if (firstLine != nullptr) {
    *firstLine = got ? line : "";
    while (!firstLine->empty() && (firstLine->back() == '\n' || firstLine->back() == '\r')) {
      firstLine->pop_back();
    }
  }
  return status == 0;
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

gboolean DestroyTopLevels(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) gtk_widget_destroy(GTK_WIDGET(w->data));
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool TestDisplayAvailable() {
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && *display != '\0';
}

std::thread PressKeysInWindow(const std::string& title, const std::string& keys, bool* ok,
                              int timeoutSeconds) {
  *ok = false;
  return std::thread([title, keys, ok, timeoutSeconds] {
    std::string timeout = "timeout " + std::to_string(timeoutSeconds) + " ";
    // One short search at a time: a search that meets a window of another
    // test while it is being destroyed can fail or stall, so it is simply
    // asked again.
    std::string id;
    for (int tries = timeoutSeconds * 10; tries > 0 && id.empty(); --tries) {
      if (!Run("timeout 2 xdotool search --onlyvisible --name " + Quoted("^" + title + "$") +
                   " 2>/dev/null",
               &id)) {
        id.clear();
      }
      if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (id.empty()) {
      std::fprintf(stderr, "x_keys: no visible window titled \"%s\"\n", title.c_str());
      return;
    }
    // Tests run side by side on one display: the focus and the keys that go
    // to it are one step under a lock, so no other test takes the focus in
    // between.
    std::string lock = DisplayTestLockPath();
    // The toolkit needs a moment to take the focus before the first key.
    std::string step =
        "xdotool windowfocus --sync " + id + " && sleep 0.2 && xdotool key --delay 50 " + keys;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!Run(timeout + "flock " + Quoted(lock) + " sh -c " + Quoted(step) + " 2>/dev/null",
               nullptr)) {
        std::fprintf(stderr, "x_keys: could not focus window %s and press %s\n", id.c_str(),
                     keys.c_str());
        return;
      }
      // Done when the window goes away; a window that is still there after
      // two seconds did not take the keys, so they are sent again.
      for (int wait = 0; wait < 20; ++wait) {
        std::string still;
        Run("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " 2>/dev/null",
            &still);
        if (still != id) {
          *ok = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      std::fprintf(stderr, "x_keys: window %s still open after %s, attempt %d\n", id.c_str(),
                   keys.c_str(), attempt);
    }
  });
}

unsigned ArmDialogWatchdog(unsigned seconds) {
  return g_timeout_add_seconds(seconds, DestroyTopLevels, nullptr);
}

void DisarmDialogWatchdog(unsigned handle) {
  // A watchdog that has fired is gone already.
  if (handle != 0 && g_main_context_find_source_by_id(nullptr, handle) != nullptr) {
    g_source_remove(handle);
  }
}
