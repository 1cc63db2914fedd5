#include "platform/testing/x_keys.h"
#include <gtest/gtest.h>

#include <gtk/gtk.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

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

namespace {

// Starts an Xvfb that picks a free display number itself and writes it to a
// pipe; the server ends with this process (also when it crashes or is
// killed). Returns the display's name, or "" when no server could start.
std::string StartPrivateServer() {
  int numberPipe[2];
  if (pipe2(numberPipe, O_CLOEXEC) != 0) return "";
  // Everything the child needs is made before the fork.
  std::string fd = std::to_string(numberPipe[1]);
  // Without auto-repeat: on a loaded machine a key's release can come late,
  // and the server would type the key again ("SAVVVED"). Without a reset
  // when the last client leaves: a client accepted while the server resets
  // is dropped, and a viewer starting just as a search ends found no display.
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                        "-nolisten", "tcp", "-r", "-noreset", nullptr};
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    close(numberPipe[0]);
    close(numberPipe[1]);
    return "";
  }
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    // The write end stays open across exec; the server's output goes nowhere.
    fcntl(numberPipe[1], F_SETFD, 0);
    int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) {
      dup2(devNull, 1);
      dup2(devNull, 2);
    }
    execvp("Xvfb", const_cast<char* const*>(argv));
    _exit(127);
  }
  close(numberPipe[1]);
  std::string number;
  char c;
  while (read(numberPipe[0], &c, 1) == 1 && c != '\n') number += c;
  close(numberPipe[0]);
  if (number.empty()) {
    kill(child, SIGTERM);
    return "";
  }
  return ":" + number;
}

}  // namespace

bool TestDisplayAvailable() {
  static bool checked = false;
  static bool available = false;
  if (checked) return available;
  checked = true;
  const char* display = std::getenv("DISPLAY");
  available = display != nullptr && *display != '\0';
  // Tests run side by side, and a test that gives a window the focus and
  // types into it must not meet another test's windows: where it can, each
  // test process gets an X server of its own. A process that has already
  // talked to the shared display keeps it; so does a process that runs many
  // tests, since an earlier one may have opened a connection of its own
  // (not the toolkit's) that would stay on the shared display while this
  // test's windows went to another.
  const bool manyTests = testing::UnitTest::GetInstance()->test_to_run_count() > 1;
  if (available && !manyTests && gdk_display_get_default() == nullptr) {
    std::string own = StartPrivateServer();
    if (!own.empty()) setenv("DISPLAY", own.c_str(), 1);
  }
  return available;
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
    // Where tests share one display (no server of their own could start),
    // the focus and the keys that go to it are one step under a lock, so no
    // other test takes the focus in between.
    std::string lock = DisplayTestLockPath();
    // The toolkit needs a moment to take the focus before the first key.
    std::string step =
        "xdotool windowfocus --sync " + id + " && sleep 0.2 && xdotool key --delay 50 " + keys;
    const auto gone = [&title, &id] {
      std::string still;
      Run("xdotool search --onlyvisible --name " + Quoted("^" + title + "$") + " 2>/dev/null", &still);
      return still != id;
    };
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!Run(timeout + "flock " + Quoted(lock) + " sh -c " + Quoted(step) + " 2>/dev/null",
               nullptr)) {
        // A window that closed slowly after the previous keys cannot take
        // the focus any more: that is the answer having arrived.
        if (attempt > 0 && gone()) {
          *ok = true;
          return;
        }
        std::fprintf(stderr, "x_keys: could not focus window %s and press %s\n", id.c_str(),
                     keys.c_str());
        return;
      }
      // Done when the window goes away; a window that is still there after
      // ten seconds (a loaded machine is slow to answer) did not take the
      // keys, so they are sent again.
      for (int wait = 0; wait < 100; ++wait) {
        if (gone()) {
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
