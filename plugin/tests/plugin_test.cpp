// The plug-in through our test host: exports, instance life cycle, the saved
// stream, the viewer's start and stop, and what reaches the browser.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/host/plugin_host.h"
#include "platform/testing/secret_watch.h"
#include "platform/testing/x_keys.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_link.h"
#include "plugin/plugin_window.h"

// Last: Xlib defines macros that clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

namespace fs = std::filesystem;

bool HaveDisplay() { return TestDisplayAvailable(); }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A Windows directory with Orvane.INI naming a program folder that holds the
// fake viewer as Orvane.EXE, and the viewer's log.
class PluginFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/npXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "win");
    fs::create_directories(root_ / "prog");
    fs::copy_file(ORVANE_FAKE_VIEWER, root_ / "prog" / "Orvane.EXE");
    SetPath((root_ / "prog").string());
    setenv("ORVANE_WINDOWS_DIR", (root_ / "win").c_str(), 1);
    setenv("ORVANE_FAKE_VIEWER_LOG", log().c_str(), 1);
    unsetenv("ORVANE_FAKE_VIEWER_MODE");
    unsetenv("ORVANE_FAKE_VIEWER_STATUS");
    unsetenv("ORVANE_FAKE_VIEWER_URLS");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void SetPath(const std::string& path) {
    std::ofstream ini(root_ / "win" / "Orvane.INI");
    ini << "[preferences]\npath=" << path << "\n";
  }
  fs::path log() const { return root_ / "viewer.log"; }
  std::string Log() const { return ReadText(log()); }

  // Loads the plug-in and makes an instance with a window.
  void Open(PluginHost& host) {
    ASSERT_TRUE(host.loaded()) << host.error();
    ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
    ASSERT_NE(host.CreateBrowserWindow(320, 200), 0u);
    ASSERT_EQ(host.New(NP_EMBED), NPERR_NO_ERROR);
    ASSERT_EQ(host.SetWindow(true), NPERR_NO_ERROR);
  }

  // Streams a small world and gives the viewer that answered.
  void StartViewer(PluginHost& host, pid_t* viewer) {
    ASSERT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 0), NPERR_NO_ERROR);
    *viewer = static_cast<PluginInstance*>(host.instance()->pdata)->process;
    ASSERT_GT(*viewer, 0);
  }

  // Pumps until the viewer's log holds `part` or `ms` pass.
  bool PumpUntilLogged(PluginHost& host, const std::string& part, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (Contains(Log(), part)) return true;
      host.Pump(50);
    }
    return Contains(Log(), part);
  }

  fs::path root_;
};

TEST(PluginExports, EntryPointTableSizeAndVersion) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_TRUE(host.loaded()) << host.error();
  EXPECT_EQ(host.GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);

  NPPluginFuncs small{};
  small.size = static_cast<std::uint16_t>(NP_PLUGIN_FUNCS_MIN_SIZE - 1);
  EXPECT_EQ(host.GetEntryPoints(&small), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(small.version, 0);
  EXPECT_EQ(small.newp, nullptr);

  NPPluginFuncs table{};
  table.size = static_cast<std::uint16_t>(NP_PLUGIN_FUNCS_MIN_SIZE);
  table.event = reinterpret_cast<NPP_HandleEventProc>(&table);
  EXPECT_EQ(host.GetEntryPoints(&table), NPERR_NO_ERROR);
  EXPECT_EQ(table.version, 6);
  EXPECT_EQ(table.size, NP_PLUGIN_FUNCS_MIN_SIZE);
  EXPECT_NE(table.newp, nullptr);
  EXPECT_NE(table.destroy, nullptr);
  EXPECT_NE(table.setwindow, nullptr);
  EXPECT_NE(table.newstream, nullptr);
  EXPECT_NE(table.destroystream, nullptr);
  EXPECT_NE(table.asfile, nullptr);
  EXPECT_NE(table.write, nullptr);
  EXPECT_NE(table.print, nullptr);
  EXPECT_EQ(table.event, nullptr);
  ASSERT_NE(table.writeready, nullptr);
  EXPECT_EQ(table.writeready(nullptr, nullptr), 4096);
}

TEST(PluginExports, InitializeChecksVersionThenSize) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_TRUE(host.loaded()) << host.error();
  struct Case {
    std::uint16_t version;
    std::size_t size;
    NPError expected;
  } cases[] = {
      {0x0100, NP_NETSCAPE_FUNCS_MIN_SIZE, NPERR_INCOMPATIBLE_VERSION_ERROR},
      {0x0100, 4, NPERR_INCOMPATIBLE_VERSION_ERROR},
      {0x0006, NP_NETSCAPE_FUNCS_MIN_SIZE - 4, NPERR_INVALID_FUNCTABLE_ERROR},
      {0x0006, NP_NETSCAPE_FUNCS_MIN_SIZE, NPERR_NO_ERROR},
      {0x0009, sizeof(NPNetscapeFuncs) + 8, NPERR_NO_ERROR},
  };
  for (const Case& c : cases) {
    NPNetscapeFuncs table = host.browser();
    table.version = c.version;
    table.size = static_cast<std::uint16_t>(c.size);
    EXPECT_EQ(host.Initialize(&table), c.expected) << c.version << " " << c.size;
  }
  EXPECT_EQ(host.Initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(host.Shutdown(), NPERR_NO_ERROR);
}

TEST(PluginExports, CallbacksRefuseNullInstance) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
  NPPluginFuncs& p = host.plugin();
  NPWindow window{};
  NPStream stream{};
  std::uint16_t stype = 0;
  char type[] = "x-world/x-zwd";
  EXPECT_EQ(p.newp(type, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr),
            NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(p.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(p.setwindow(nullptr, &window), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(p.newstream(nullptr, type, &stream, false, &stype), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(p.destroystream(nullptr, &stream, 0), NPERR_INVALID_INSTANCE_ERROR);
  // An instance without a record.
  NPP_t empty{};
  EXPECT_EQ(p.setwindow(&empty, &window), NPERR_GENERIC_ERROR);
  EXPECT_EQ(p.destroystream(&empty, &stream, 0), NPERR_NO_ERROR);
  EXPECT_EQ(p.destroy(&empty, nullptr), NPERR_NO_ERROR);
}

TEST(PluginExports, RecordComesFromBrowserMemory) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
  host.failAllocations = true;
  EXPECT_EQ(host.New(NP_EMBED), NPERR_OUT_OF_MEMORY_ERROR);
  EXPECT_EQ(host.instance()->pdata, nullptr);

  host.failAllocations = false;
  host.ClearCalls();
  ASSERT_EQ(host.New(NP_FULL), NPERR_NO_ERROR);
  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->mode, NP_FULL);
  EXPECT_EQ(record->window, nullptr);
  EXPECT_EQ(record->process, 0);
  EXPECT_STREQ(record->tempFile, "");
  EXPECT_EQ(host.Calls("memalloc").size(), 1u);
  // Never started a viewer: nothing to stop, the record is freed.
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  EXPECT_EQ(host.instance()->pdata, nullptr);
  EXPECT_EQ(host.Calls("memfree").size(), 1u);
}

TEST(PluginExports, PrintLeavesFullPagesToTheBrowser) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
  ASSERT_EQ(host.New(NP_EMBED), NPERR_NO_ERROR);
  NPPrint full{};
  full.mode = NP_FULL;
  full.print.fullPrint.pluginPrinted = true;
  host.plugin().print(host.instance(), &full);
  EXPECT_FALSE(full.print.fullPrint.pluginPrinted);

  NPPrint embedded{};
  embedded.mode = NP_EMBED;
  embedded.print.embedPrint.window.width = 77;
  NPPrint before = embedded;
  host.plugin().print(host.instance(), &embedded);
  EXPECT_EQ(std::memcmp(&before, &embedded, sizeof before), 0);
  host.plugin().print(host.instance(), nullptr);
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST(PluginExports, VersionStringsRegisterBothWorldTypes) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_TRUE(host.loaded());
  void* library = dlopen(ORVANE_PLUGIN_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  struct Entry {
    const char* key;
    const char* value;
  };
  auto strings = reinterpret_cast<const Entry* (*)()>(dlsym(library, "PluginVersionStrings"));
  ASSERT_NE(strings, nullptr);
  std::map<std::string, std::string> found;
  for (const Entry* e = strings(); e->key != nullptr; ++e) found[e->key] = e->value;
  EXPECT_EQ(found["MIMEType"], "x-world/x-zwd|x-world/x-zwc");
  EXPECT_EQ(found["FileExtents"], "zwd|zwc");
  EXPECT_EQ(found["FileVersion"], "1.0.0.2");
  dlclose(library);
}

TEST_F(PluginFixture, StreamIsSavedWithItsExtensionAndRemovedAfterTheViewerAnswers) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  std::string world(10000, 'w');
  world[0] = 'Z';
  ASSERT_EQ(host.Stream(world, "x-world/x-zwc", "http://example.org/worlds/a.zwc", 0),
            NPERR_NO_ERROR);
  EXPECT_TRUE(host.savedFileExistedBeforeEnd());
  fs::path saved = host.savedPath();
  EXPECT_EQ(saved.extension(), ".zwc");
  // Private: nobody else may read or swap it.
  struct stat folder {};
  ASSERT_EQ(stat(saved.parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 077, 0u);
  EXPECT_FALSE(fs::exists(saved));
  // The viewer saw the whole world before it answered.
  std::string log = Log();
  EXPECT_TRUE(Contains(log, "file " + world)) << log.substr(0, 200);
  EXPECT_TRUE(Contains(log, "hello "));

  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  EXPECT_STREQ(record->baseUrl, "http://example.org/worlds");
  EXPECT_GT(record->process, 0);
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  EXPECT_TRUE(Contains(Log(), "close"));
}

TEST_F(PluginFixture, ViewerStartsDirectlyWithWindowAndFile) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  // Blanks and shell characters in the folder reach nobody's shell.
  fs::path odd = root_ / "my prog;$(touch x)";
  fs::create_directories(odd);
  fs::copy_file(ORVANE_FAKE_VIEWER, odd / "Orvane.EXE");
  SetPath(odd.string());
  // A file of the browser's, open without close-on-exec, stays the browser's.
  int browserFile = open((root_ / "browser.dat").c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(browserFile, 0);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  ASSERT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 3), NPERR_NO_ERROR);
  close(browserFile);
  std::string log = Log();
  EXPECT_FALSE(Contains(log, "browser.dat")) << log;
  EXPECT_TRUE(Contains(log, "arg0 " + (odd / "Orvane.EXE").string() + "\n")) << log;
  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  ASSERT_NE(record->bridge, nullptr);
  EXPECT_TRUE(Contains(log, "arg1 /plugin:")) << log;
  EXPECT_TRUE(Contains(log, "arg2 " + host.savedPath() + "\n")) << log;
  EXPECT_FALSE(Contains(log, "arg3"));
  EXPECT_TRUE(Contains(log, "cwd " + odd.string() + "\n")) << log;
  EXPECT_TRUE(Contains(log, "file abc"));
  EXPECT_FALSE(fs::exists(root_ / "x"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, NoViewerWithoutUsableProgramOrCompleteStream) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    const char* name;
    std::string path;  // "": Orvane.INI names no folder
    std::string data;
    std::uint32_t end;
    std::string why;  // what the status line and standard error say; "": nothing
  } cases[] = {
      {"short stream", (root_ / "prog").string(), std::string(8000, 'a'), 10000, ""},
      {"missing folder", (root_ / "nowhere").string(), "abc", 0,
       "the folder \"" + (root_ / "nowhere").string() +
           "\" that \"path\" of section [preferences] in Orvane.INI names does not exist"},
      {"folder without the program", (root_ / "win").string(), "abc", 0,
       "the folder \"" + (root_ / "win").string() +
           "\" that \"path\" of section [preferences] in Orvane.INI names holds no Orvane.EXE that can be run"},
      {"no folder named", "", "abc", 0,
       "Orvane.INI names no viewer folder (\"path\" of section [preferences], which SETARA.EXE writes)"},
  };
  for (const Case& c : cases) {
    if (c.path.empty()) {
      std::ofstream(root_ / "win" / "Orvane.INI") << "[preferences]\n";
    } else {
      SetPath(c.path);
    }
    fs::remove(log());
    PluginHost host(ORVANE_PLUGIN_LIBRARY);
    Open(host);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.Stream(c.data, "x-world/x-zwd", "http://h/w.zwd", c.end), NPERR_NO_ERROR)
        << c.name;
    const std::string said = testing::internal::GetCapturedStderr();
    const std::vector<BrowserCall> statuses = host.Calls("status");
    if (c.why.empty()) {
      EXPECT_TRUE(statuses.empty()) << c.name;
    } else {
      // The page stays empty, and the user is told why.
      ASSERT_EQ(statuses.size(), 1u) << c.name;
      EXPECT_EQ(statuses[0].text.rfind("Orvane cannot show this world: " + c.why, 0), 0u)
          << c.name << ": " << statuses[0].text;
      EXPECT_NE(said.find("NPORVN32: " + statuses[0].text), std::string::npos) << c.name << ": " << said;
    }
    EXPECT_TRUE(host.savedFileExistedBeforeEnd()) << c.name;
    EXPECT_FALSE(fs::exists(host.savedPath())) << c.name;
    EXPECT_FALSE(fs::exists(log())) << c.name;
    EXPECT_EQ(static_cast<PluginInstance*>(host.instance()->pdata)->process, 0) << c.name;
    EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  }
}

// A stream larger than any world: refused at once when it announces its
// size, cut off at the limit when it does not. Nothing of it stays on the
// disk and no viewer starts.
TEST_F(PluginFixture, AStreamBeyondTheLimitIsDroppedAndStartsNoViewer) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  struct Case {
    const char* name;
    std::string data;
    std::uint32_t end;
  } cases[] = {
      {"announced", "abc", PLUGIN_STREAM_LIMIT + 1},
      {"unannounced", std::string(PLUGIN_STREAM_LIMIT + 4096, 'w'), 0},
  };
  for (const Case& c : cases) {
    fs::remove(log());
    PluginHost host(ORVANE_PLUGIN_LIBRARY);
    Open(host);
    EXPECT_EQ(host.Stream(c.data, "x-world/x-zwd", "http://h/w.zwd", c.end), NPERR_GENERIC_ERROR) << c.name;
    auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
    EXPECT_EQ(record->file, nullptr) << c.name;
    if (record->tempFile[0] != '\0') {
      EXPECT_FALSE(fs::exists(record->tempFile)) << c.name;
    }
    EXPECT_EQ(record->process, 0) << c.name;
    EXPECT_FALSE(fs::exists(log())) << c.name;
    EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  }
}

TEST_F(PluginFixture, StreamBeforeAnyWindowStartsNothing) {
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
  ASSERT_EQ(host.New(NP_EMBED), NPERR_NO_ERROR);
  EXPECT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 0), NPERR_NO_ERROR);
  EXPECT_FALSE(fs::exists(host.savedPath()));
  EXPECT_FALSE(fs::exists(log()));
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, SavedFileCarriesTheTypesExtension) {
  struct Case {
    const char* type;
    const char* extension;
  } cases[] = {
      {"x-world/x-zwd", ".zwd"},
      {"x-world/x-zwc", ".zwc"},
      {"application/zip", ".TMP"},           // no "-" after the "/"
      {"application/octet-stream", ".stream"},
      {"x-world", ".TMP"},                   // no "/"
      {"x-world/x-../../etc", ".TMP"},       // never a path of its own
  };
  for (const Case& c : cases) {
    PluginHost host(ORVANE_PLUGIN_LIBRARY);
    ASSERT_EQ(host.Start(), NPERR_NO_ERROR);
    ASSERT_EQ(host.New(NP_EMBED), NPERR_NO_ERROR);
    EXPECT_EQ(host.Stream("abc", c.type, "http://h/w", 0), NPERR_NO_ERROR) << c.type;
    fs::path saved = host.savedPath();
    EXPECT_EQ(saved.extension(), c.extension) << c.type;
    EXPECT_TRUE(host.savedFileExistedBeforeEnd()) << c.type;
    EXPECT_FALSE(fs::exists(saved)) << c.type;
    EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  }
}

TEST_F(PluginFixture, WithdrawingTheWindowClosesTheViewerBeforeItsWindowGoes) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.SetWindow(false), NPERR_NO_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  // Asked to close while its frame still had its parent, and gone before
  // the window was.
  std::string log = Log();
  EXPECT_TRUE(Contains(log, "msg 0x10 0 0\nclose")) << log;
  EXPECT_FALSE(Contains(log, "gone")) << log;
  EXPECT_NE(kill(viewer, 0), 0);
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, ViewerExitingWithoutHelloEndsTheWait) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_MODE", "exit", 1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 0), NPERR_NO_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_TRUE(Contains(Log(), "arg0"));
  EXPECT_EQ(static_cast<PluginInstance*>(host.instance()->pdata)->process, 0);
  const std::vector<BrowserCall> statuses = host.Calls("status");
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_NE(statuses[0].text.find("Orvane.EXE ended before it showed the world"), std::string::npos)
      << statuses[0].text;
  EXPECT_FALSE(fs::exists(host.savedPath()));
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, WindowChangesAfterTheFirst) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  CPluginWnd* bridge = record->bridge;
  ASSERT_NE(bridge, nullptr);
  NPWindow* first = record->window;
  // Another handle changes nothing.
  NPWindow other{};
  other.window = reinterpret_cast<void*>(host.browserWindow() + 1);
  EXPECT_EQ(host.plugin().setwindow(host.instance(), &other), NPERR_NO_ERROR);
  EXPECT_EQ(record->bridge, bridge);
  EXPECT_EQ(record->window, first);
  // No handle: the bridge goes, the window stays remembered, none comes back.
  EXPECT_EQ(host.SetWindow(false), NPERR_NO_ERROR);
  EXPECT_EQ(record->bridge, nullptr);
  EXPECT_EQ(record->window, first);
  EXPECT_EQ(host.SetWindow(true), NPERR_NO_ERROR);
  EXPECT_EQ(record->bridge, nullptr);
  EXPECT_EQ(host.plugin().setwindow(host.instance(), nullptr), NPERR_GENERIC_ERROR);
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, RepaintAndFitReachTheViewerOnlyAfterHello) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  // Before any viewer: resizing posts nothing (and nothing breaks).
  host.ResizeBrowserWindow(300, 180);
  host.Pump(100);
  ASSERT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 0), NPERR_NO_ERROR);
  EXPECT_TRUE(PumpUntilLogged(host, "msg 0x400 0 0"));
  host.ResizeBrowserWindow(400, 260);
  EXPECT_TRUE(PumpUntilLogged(host, "msg 0x401 0 0"));
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

// A key event as the server delivers it to clients watching the window.
void SendKey(WindowHandle window, bool press) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xkey.type = press ? KeyPress : KeyRelease;
  event.xkey.display = display;
  event.xkey.window = window;
  event.xkey.root = DefaultRootWindow(display);
  event.xkey.keycode = XKeysymToKeycode(display, XK_space);
  event.xkey.same_screen = True;
  XSendEvent(display, window, False, press ? KeyPressMask : KeyReleaseMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
}

TEST_F(PluginFixture, SpaceKeyReachesTheViewerOnlyAfterHello) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  SendKey(host.browserWindow(), true);
  SendKey(host.browserWindow(), false);
  host.Pump(100);
  ASSERT_EQ(host.Stream("abc", "x-world/x-zwd", "http://h/w.zwd", 0), NPERR_NO_ERROR);
  ASSERT_TRUE(PumpUntilLogged(host, "sent"));
  SendKey(host.browserWindow(), true);
  SendKey(host.browserWindow(), false);
  EXPECT_TRUE(PumpUntilLogged(host, "msg 0x101"));
  std::string log = Log();
  // Each key once: the presses before the hello went nowhere.
  EXPECT_EQ(log.find("msg 0x100"), log.rfind("msg 0x100"));
  EXPECT_TRUE(Contains(log, "msg 0x100 0x20 0x390001\n")) << log;
  EXPECT_TRUE(Contains(log, "msg 0x101 0x20 0xc0390001\n")) << log;
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

TEST_F(PluginFixture, StatusTextAndLinksReachTheBrowser) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_STATUS", "Loading the hall", 1);
  setenv("ORVANE_FAKE_VIEWER_URLS",
         "/other.zwd|_self\n"
         "b.zwd|frame2\n"
         "HTTPS://example.org/x|_top\n"
         "ftp://files.example.org/w.zwd|_blank\n"
         "mailto:someone@example.org|_self\n"
         "javascript:alert(1)|_self\n"
         "file:///etc/passwd|_self\n"
         " javascript:alert(2)|_self\n"
         "java\tscript:alert(3)|_self\n"
         "http://example.org/no-target|\n",
         1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  ASSERT_EQ(host.Stream("abc", "x-world/x-zwd", "http://example.org/worlds/a.zwd", 0),
            NPERR_NO_ERROR);
  ASSERT_TRUE(PumpUntilLogged(host, "sent", 10000));
  host.Pump(300);
  std::vector<BrowserCall> statuses = host.Calls("status");
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].text, "Loading the hall");
  std::vector<std::pair<std::string, std::string>> expected = {
      {"http://example.org/worlds/other.zwd", "_self"},
      {"b.zwd", "frame2"},
      {"HTTPS://example.org/x", "_top"},
      {"ftp://files.example.org/w.zwd", "_blank"},
      {"mailto:someone@example.org", "_self"},
  };
  std::vector<std::pair<std::string, std::string>> got;
  for (const BrowserCall& call : host.Calls("geturl")) got.emplace_back(call.text, call.target);
  // b.zwd goes as it is, for the browser to resolve against the page; script
  // and file links are no web links, however they are spelt.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

// Puts `text` into the property `name` of `window`, as any program of the
// display may; the property's atom.
unsigned long PutProperty(WindowHandle window, const char* name, const std::string& text) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 0;
  const Atom property = XInternAtom(display, name, False);
  XChangeProperty(display, window, property, XInternAtom(display, "STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  XSync(display, False);
  XCloseDisplay(display);
  return property;
}

// The viewer and its plug-in window hear only each other. The run's secret
// reaches the viewer on neither its command line nor its environment; any
// other program that sends the plug-in window a hello, a status text or a
// link, with no seal, another run's seal or a text its seal does not fit, is
// not heard, and the viewer's frame does not close for a stranger's close.
TEST_F(PluginFixture, OnlyTheViewerItStartedIsHeard) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_STATUS", "The viewer's own text", 1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  ASSERT_TRUE(PumpUntilLogged(host, "sent"));
  const std::string log = Log();
  const std::size_t at = log.find("secret ");
  ASSERT_NE(at, std::string::npos) << log;
  const std::string secretText = log.substr(at + 7, 16);
  const LinkSecret secret = ParseLinkSecret(secretText.c_str());
  ASSERT_NE(secret, 0u) << log;
  for (const char* file : {"cmdline", "environ"}) {
    const std::string shown = ReadText("/proc/" + std::to_string(viewer) + "/" + file);
    EXPECT_FALSE(shown.empty()) << file;
    EXPECT_EQ(shown.find(secretText), std::string::npos) << file;
  }
  host.Pump(300);
  host.ClearCalls();

  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  const WindowHandle plugin = record->bridge->window();
  const WindowHandle frame = record->bridge->viewer();
  SealedLink other;
  StartSealedLink(&other, secret ^ 0x0101010100000000ull, LinkEnd::VIEWER);
  // What the test sends as the viewer would, with the secret: numbers well
  // above the viewer's own.
  SealedLink holder;
  StartSealedLink(&holder, secret, LinkEnd::VIEWER);
  holder.made = 500;
  const std::string link = std::string("http://evil.example/") + '\0' + "_top" + '\0';
  // No seal at all.
  PostWindowMessage(plugin, PLUGIN_MSG_HELLO, 12345, 0);
  PostWindowMessage(plugin, PLUGIN_MSG_STATUS_TEXT, 0,
                    PutProperty(plugin, STATUS_TEXT_PROPERTY, std::string("unsealed") + '\0'));
  host.Pump(100);
  PostWindowMessage(plugin, PLUGIN_MSG_URL_REQUEST, 0, PutProperty(plugin, URL_REQUEST_PROPERTY, link));
  host.Pump(100);
  // Another run's secret.
  SendStatusToPluginWindow(plugin, "another secret", other);
  host.Pump(100);
  SendUrlToPluginWindow(plugin, "http://evil.example/other", "_top", other);
  host.Pump(100);
  // The right secret, but the text is not the one its seal was made for: a
  // property changed behind the viewer's back.
  std::uint32_t words[5];
  const std::string sealedText = std::string("a") + '\0' + "_top" + '\0';
  ASSERT_TRUE(MakeSeal(holder, static_cast<std::uint32_t>(plugin), PLUGIN_MSG_URL_REQUEST, 0,
                       static_cast<std::uint32_t>(PutProperty(plugin, URL_REQUEST_PROPERTY, sealedText)), sealedText,
                       words));
  PutProperty(plugin, URL_REQUEST_PROPERTY, link);
  PostWindowWords(plugin, words);
  host.Pump(100);
  // And the viewer's frame is asked to close by a stranger.
  PostWindowMessage(frame, 0x10, 0, 0);
  ASSERT_TRUE(PumpUntilLogged(host, "stranger"));
  host.Pump(300);
  EXPECT_TRUE(host.Calls("status").empty());
  EXPECT_TRUE(host.Calls("geturl").empty());
  EXPECT_EQ(record->bridge->viewer(), frame);
  EXPECT_FALSE(Contains(Log(), "close"));
  EXPECT_EQ(kill(viewer, 0), 0);

  // The viewer itself, with the secret, is heard.
  SendUrlToPluginWindow(plugin, "http://example.org/next.zwd", "_top", holder);
  for (int i = 0; i < 50 && host.Calls("geturl").empty(); ++i) host.Pump(50);
  ASSERT_EQ(host.Calls("geturl").size(), 1u);
  EXPECT_EQ(host.Calls("geturl")[0].text, "http://example.org/next.zwd");
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  EXPECT_TRUE(Contains(Log(), "msg 0x10 0 0\nclose"));
}

// The words of each line of `log` that begins with `prefix` and a space.
std::vector<std::array<std::uint32_t, 5>> LoggedWords(const std::string& log, const std::string& prefix) {
  std::vector<std::array<std::uint32_t, 5>> found;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(prefix + " ", 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size() + 1));
    std::array<std::uint32_t, 5> words{};
    for (std::uint32_t& word : words) fields >> std::hex >> word;
    if (fields) found.push_back(words);
  }
  return found;
}

// The secret the fake viewer read from its inherited pipe, or 0.
LinkSecret LoggedSecret(const std::string& log) {
  const std::size_t at = log.find("secret ");
  return at == std::string::npos ? 0 : ParseLinkSecret(log.substr(at + 7, 16).c_str());
}

// Another program watches the viewer's status text go to the plug-in window
// and sends the message again: as it was, with the next number guessed (and
// a parameter changed), as from the plug-in's own end, or with its seal on a
// link request; then it floods the window with texts of its own making. None
// of it reaches the browser; after each, a text the viewer seals does.
TEST_F(PluginFixture, ARecordedOrAlteredMessageFromTheViewerIsRefused) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_STATUS", "The viewer's own text", 1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  ASSERT_TRUE(PumpUntilLogged(host, "sent"));
  host.Pump(300);
  ASSERT_EQ(host.Calls("status").size(), 1u);
  EXPECT_EQ(host.Calls("status")[0].text, "The viewer's own text");
  const std::string log = Log();
  const LinkSecret secret = LoggedSecret(log);
  ASSERT_NE(secret, 0u) << log;
  const std::vector<std::array<std::uint32_t, 5>> recorded = LoggedWords(log, "status words");
  ASSERT_EQ(recorded.size(), 1u) << log;
  auto* record = static_cast<PluginInstance*>(host.instance()->pdata);
  const WindowHandle plugin = record->bridge->window();

  const std::string text = std::string("The viewer's own text") + '\0';
  const std::string link = std::string("http://evil.example/") + '\0' + "_top" + '\0';
  const std::array<std::uint32_t, 5> same = recorded[0];
  std::array<std::uint32_t, 5> next = same;
  next[0] += 1u << 17;  // the short number's next value for the same end
  std::array<std::uint32_t, 5> nextWithParameter = next;
  nextWithParameter[1] = 1;
  std::array<std::uint32_t, 5> fromPlugin = same;
  fromPlugin[0] ^= 1u << 16;
  std::array<std::uint32_t, 5> asLink = same;
  asLink[0] = (same[0] & 0xFFFF0000u) | PLUGIN_MSG_URL_REQUEST;
  asLink[2] = static_cast<std::uint32_t>(PutProperty(plugin, URL_REQUEST_PROPERTY, link));
  const struct {
    const char* what;
    std::array<std::uint32_t, 5> words;
    const char* property;
    std::string text;
  } cases[] = {
      {"sent again as it was", same, STATUS_TEXT_PROPERTY, text},
      {"with the next number", next, STATUS_TEXT_PROPERTY, text},
      {"with the next number and another first parameter", nextWithParameter, STATUS_TEXT_PROPERTY, text},
      {"as from the plug-in's end", fromPlugin, STATUS_TEXT_PROPERTY, text},
      {"as a link request", asLink, URL_REQUEST_PROPERTY, link},
  };
  // The viewer's own next messages, as the test makes them with the secret:
  // after each forged text a text of the other kind, in a property of its
  // own, so the forged one is read as it was sent.
  SealedLink viewerLink;
  StartSealedLink(&viewerLink, secret, LinkEnd::VIEWER);
  viewerLink.made = 100;
  int n = 0;
  for (const auto& c : cases) {
    host.ClearCalls();
    PutProperty(plugin, c.property, c.text);
    PostWindowWords(plugin, c.words.data());
    const bool afterLink = SealedKind(c.words.data()) == PLUGIN_MSG_URL_REQUEST;
    const std::string after = "http://example.org/after-" + std::to_string(++n);
    if (afterLink) {
      ASSERT_TRUE(SendStatusToPluginWindow(plugin, after.c_str(), viewerLink));
    } else {
      ASSERT_TRUE(SendUrlToPluginWindow(plugin, after.c_str(), "_top", viewerLink));
    }
    for (int i = 0; i < 100 && host.Calls("status").empty() && host.Calls("geturl").empty(); ++i) host.Pump(50);
    host.Pump(100);
    // Both were handled in turn: only the second was heard.
    std::vector<std::string> statuses;
    for (const BrowserCall& call : host.Calls("status")) statuses.push_back(call.text);
    std::vector<std::string> links;
    for (const BrowserCall& call : host.Calls("geturl")) links.push_back(call.text);
    EXPECT_EQ(statuses, afterLink ? std::vector<std::string>{after} : std::vector<std::string>{}) << c.what;
    EXPECT_EQ(links, afterLink ? std::vector<std::string>{} : std::vector<std::string>{after}) << c.what;
  }

  // A flood of made-up texts, each with a number of its own: none is heard,
  // and the viewer's next text is.
  host.ClearCalls();
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const auto status = static_cast<std::uint32_t>(PutProperty(plugin, STATUS_TEXT_PROPERTY, text));
  for (std::uint32_t i = 1; i <= 20000; ++i) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = plugin;
    event.xclient.message_type = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
    event.xclient.format = 32;
    const std::uint32_t words[5] = {PLUGIN_MSG_STATUS_TEXT | (((i % 32768) << 1 | 1) << 16), 0, status,
                                    i * 0x9E3779B9u, ~i};
    for (int w = 0; w < 5; ++w) event.xclient.data.l[w] = static_cast<long>(words[w]);
    XSendEvent(display, plugin, False, NoEventMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  ASSERT_TRUE(SendStatusToPluginWindow(plugin, "after the flood", viewerLink));
  for (int i = 0; i < 600 && host.Calls("status").empty(); ++i) host.Pump(50);
  host.Pump(100);
  std::vector<std::string> statuses;
  for (const BrowserCall& call : host.Calls("status")) statuses.push_back(call.text);
  EXPECT_EQ(statuses, std::vector<std::string>{"after the flood"});
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
}

// The secret the plug-in hands the viewer through its inherited pipe shows
// in none of the messages between the two: neither the plug-in's repaint,
// fit, keys and close, nor the viewer's status text.
TEST_F(PluginFixture, NoMessageCarriesTheRunsSecret) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_STATUS", "Loading the hall", 1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  ASSERT_TRUE(PumpUntilLogged(host, "sent"));
  host.ResizeBrowserWindow(400, 260);
  ASSERT_TRUE(PumpUntilLogged(host, "msg 0x401 0 0"));
  SendKey(host.browserWindow(), true);
  SendKey(host.browserWindow(), false);
  ASSERT_TRUE(PumpUntilLogged(host, "msg 0x101"));
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);

  const std::string log = Log();
  const LinkSecret secret = LoggedSecret(log);
  ASSERT_NE(secret, 0u) << log;
  std::vector<std::array<std::uint32_t, 5>> messages = LoggedWords(log, "words");
  for (const auto& words : LoggedWords(log, "status words")) messages.push_back(words);
  // Repaint, fit, key down and up, close, and the status text.
  std::set<std::uint32_t> kinds;
  for (const auto& words : messages) {
    kinds.insert(SealedKind(words.data()));
    EXPECT_FALSE(WordsHoldSecret(words.data(), secret)) << std::hex << words[0] << " " << words[1] << " "
                                                        << words[2] << " " << words[3] << " " << words[4];
  }
  EXPECT_EQ(kinds, (std::set<std::uint32_t>{0x10, 0x100, 0x101, 0x400, 0x401})) << log;
}

TEST_F(PluginFixture, ViewerThatObeysIsNotEnded) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  std::string log = Log();
  EXPECT_TRUE(Contains(log, "msg 0x10 0 0\nclose"));
  // Reaped: no such process any more.
  EXPECT_NE(kill(viewer, 0), 0);
}

TEST_F(PluginFixture, ViewerThatIgnoresCloseIsEndedAfterElevenAttempts) {
  if (!HaveDisplay()) GTEST_SKIP() << "no display";
  setenv("ORVANE_FAKE_VIEWER_MODE", "ignore", 1);
  PluginHost host(ORVANE_PLUGIN_LIBRARY);
  Open(host);
  pid_t viewer = 0;
  ASSERT_NO_FATAL_FAILURE(StartViewer(host, &viewer));
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(host.Destroy(), NPERR_NO_ERROR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10500));
  std::string log = Log();
  std::size_t closes = 0;
  for (std::size_t at = log.find("msg 0x10 "); at != std::string::npos;
       at = log.find("msg 0x10 ", at + 1)) {
    ++closes;
  }
  EXPECT_EQ(closes, 11u);
  EXPECT_FALSE(Contains(log, "close\n"));
  EXPECT_NE(kill(viewer, 0), 0);
}

}  // namespace
