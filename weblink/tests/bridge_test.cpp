// The bridge libraries as Hopwire meets them: loaded from the program folder,
// called through LinkTo.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Status) that clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/desktop_link.h"
#include "platform/library.h"
#include "platform/window_message.h"
#include "weblink/web_link.h"

namespace fs = std::filesystem;

namespace {

// Holds one bridge library open for the length of a test. The function from link_to() points into
// that library, so it must not be called after the Bridge is gone, and a copy of the object would
// close the same module twice.
class Bridge {
 public:
  explicit Bridge(const char* file) : module_(OpenLibraryFile((std::string(ORVANE_PROGRAM_DIR) + "/" + file).c_str())) {}
  ~Bridge() { CloseLibraryFile(module_); }
  LinkToFunction link_to() const {
    return reinterpret_cast<LinkToFunction>(FindLibraryExport(module_, LINK_TO_EXPORT));
  }

 private:
  void* module_;
};

// An opener that writes each argument it gets on a line of its own.
class RecordingOpener {
 public:
  RecordingOpener() {
    // mkdtemp writes the chosen name back into its argument, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/orvane-opener-XXXXXX";
    dir_ = mkdtemp(pattern);
    script_ = dir_ + "/opener";
    output_ = dir_ + "/arguments";
    // The script fills a ".part" file and then renames it, so the output file appears only when it
    // is complete and Arguments() cannot read half of it. The temporary stream is closed at the
    // end of the statement, before the script can be run.
    std::ofstream(script_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << output_
                           << ".part\nmv " << output_ << ".part " << output_ << "\n";
    chmod(script_.c_str(), 0700);
    setenv("ORVANE_LINK_OPENER", script_.c_str(), 1);
  }
  // The variable belongs to the whole process, so it is unset here to keep later tests from using
  // an opener that has been removed.
  ~RecordingOpener() {
    unsetenv("ORVANE_LINK_OPENER");
    fs::remove_all(dir_);
  }
  // What the opener was given, once it has run (empty when it never did).
  std::string Arguments(int wait_ms) const {
    // The opener runs as a process of its own, so its output is polled every 10 ms and the wait
    // ends as soon as the file is there.
    for (int waited = 0; waited <= wait_ms && !fs::exists(output_); waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(output_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, script_, output_;
};

TEST(DesktopBridge, HandsAnAllowedLinkOverAsOneArgument) {
  RecordingOpener opener;
  Bridge orvnet("ORVNET.DLL");
  ASSERT_NE(orvnet.link_to(), nullptr);
  // A shell that saw this link would split it at the space, run the command after the semicolon
  // and expand the $(...), leaving "ran" or "ran2" behind.
  std::string url = "http://example.com/a b;touch " + opener.dir() + "/ran$(touch " + opener.dir() + "/ran2)";
  EXPECT_EQ(orvnet.link_to()(url.c_str(), "_top", 0), 1);
  // One line of output means one argument. Waiting for it first also makes the two checks below
  // meaningful, since the opener has finished by then.
  EXPECT_EQ(opener.Arguments(5000), url + "\n");
  EXPECT_FALSE(fs::exists(opener.dir() + "/ran"));
  EXPECT_FALSE(fs::exists(opener.dir() + "/ran2"));
}

TEST(DesktopBridge, RefusesOtherSchemesWithoutStartingAnything) {
  RecordingOpener opener;
  Bridge orvnet("ORVNET.DLL");
  // "-h" could be taken for an option of the opener, "httpx" shows that the scheme must match as a
  // whole, and the line break is refused although the scheme is allowed.
  for (const char* url : {"javascript:alert(1)", "file:///etc/passwd", "-h", "", "httpx://a",
                          "http://a/\nb", "smb://server/share"}) {
    EXPECT_EQ(orvnet.link_to()(url, "", 0), 0) << url;
  }
  // That nothing ran can only be seen by waiting the full time. One opener serves the whole list,
  // so a start by any of the links would show here.
  EXPECT_EQ(opener.Arguments(300), "");
}

TEST(DesktopLink, SchemesTheDesktopMayOpen) {
  struct Case {
    const char* url;
    bool allowed;
  };
  // In a mail link the names of the header fields decide, not their values: "body=attachment"
  // passes. Names are compared without regard to case and after decoding, so "%61ttach" is read as
  // "attach", and a field may also follow a semicolon. The same word in an http link is harmless
  // to the check.
  const Case cases[] = {{"http://a", true},     {"HTTPS://a", true}, {"mailto:x@y", true},
                        {"ftp://f", true},      {"https:", true},    {"file:///x", false}, {"http://a/\tb", false},
                        {"http//a", false},     {"data:x", false},   {nullptr, false},
                        // A mail link never names a file of this computer to send along.
                        {"mailto:x@y?subject=attach%20this&body=attachment", true},
                        {"mailto:x@y?attach=/etc/passwd", false},
                        {"mailto:x@y?subject=a&Attachment=~/.ssh/id_rsa", false},
                        {"MAILTO:x@y?%61ttach=%2Fetc%2Fpasswd", false},
                        {"mailto:x@y?subject=a;x-attach=f", false},
                        {"http://a/?attach=1", true}};
  for (const Case& c : cases) EXPECT_EQ(IsAllowedLinkScheme(c.url), c.allowed) << (c.url ? c.url : "null");
}

TEST(PluginBridge, PassesUrlAndTargetToThePluginWindow) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) GTEST_SKIP() << "no X display";
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
  // Xlib buffers its requests; the round trip makes sure the window exists on the server before
  // the bridge is given its number.
  XSync(display, False);

  Bridge orvnp("ORVNP.DLL");
  ASSERT_NE(orvnp.link_to(), nullptr);
  EXPECT_EQ(orvnp.link_to()("http://example.com/page", "_blank", window), 1);

  XSync(display, False);
  XEvent event;
  // This call does not wait, so it relies on the XSync before it to bring the event in. It also
  // takes the event off the queue, which lets the later check count only new ones.
  ASSERT_TRUE(XCheckTypedWindowEvent(display, window, ClientMessage, &event));
  EXPECT_EQ(event.xclient.message_type, XInternAtom(display, WINDOW_MESSAGE_ATOM, False));
  std::uint32_t words[5];
  TakeWindowWords(event.xclient.data.l, words);
  EXPECT_EQ(SealedKind(words), PLUGIN_MSG_URL_REQUEST);
  Atom property = static_cast<Atom>(event.xclient.data.l[2]);
  EXPECT_EQ(property, XInternAtom(display, URL_REQUEST_PROPERTY, False));

  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The length is counted in units of 32 bits, so 1024 allows up to 4096 bytes.
  ASSERT_EQ(XGetWindowProperty(display, window, property, 0, 1024, False, XA_STRING, &type, &format,
                               &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  const std::string text(reinterpret_cast<char*>(data), count);
  // Both strings keep their NUL: 23 + 1 + 6 + 1 = 31. The explicit length is needed because the
  // literal would otherwise end at the first NUL.
  EXPECT_EQ(text, std::string("http://example.com/page\0_blank\0", 31));
  XFree(data);
  // Sealed with the program's own link: the library has none of its own.
  SealedMessage opened{};
  EXPECT_TRUE(OpenSealedWindowMessage(ProcessLink(), window, event.xclient.data.l, text, &opened));

  EXPECT_EQ(orvnp.link_to()("javascript:alert(1)", "_self", window), 0) << "never a script link";
  XSync(display, False);
  EXPECT_FALSE(XCheckTypedWindowEvent(display, window, ClientMessage, &event));
  EXPECT_EQ(orvnp.link_to()("http://x/", "", 0), 0) << "no plug-in window";
  // Xlib's default error handler ends the process on a bad window, so reaching the result 0 also
  // shows that the error did not get that far.
  EXPECT_EQ(orvnp.link_to()("http://x/", "", 0x7FFFFFF0), 0) << "a window that does not exist";
  XDestroyWindow(display, window);
  XCloseDisplay(display);
}

}  // namespace
