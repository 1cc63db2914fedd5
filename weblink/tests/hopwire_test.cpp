// Hopwire loaded by the viewer's loader, with a test bridge in the place of
// ORVNET and ORVNP.
#include <gtest/gtest.h>
// After GoogleTest: Xlib defines macros (None, Status) that clash with it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/host/tests/library_test_support.h"
#include "platform/address_space.h"
#include "platform/window_message.h"
#include "weblink/web_link.h"

namespace fs = std::filesystem;
using library_test::Fakes;
using library_test::FindFakeKeyword;
using library_test::PushString;

namespace {

// A window of our own on the X server, to receive what Hopwire posts.
class TestWindow {
 public:
  // Without an X server the constructor leaves display_ null and window_ 0; tests check ok() and
  // skip. The closing XSync makes the server create the window before its handle is given out,
  // since a message posted from another connection would fail on a window the server does not know
  // yet.
  TestWindow() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 10, 10, 0, 0, 0);
    XSync(display_, False);
  }
  ~TestWindow() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }
  Display* display() const { return display_; }
  WindowHandle handle() const { return window_; }

  // The window messages that arrived since the last call, each as the
  // viewer's frame takes it: sealed for this window with the program's own
  // link, which the library shares (-1 for one that is not).
  std::vector<long> Messages() {
    // XSync first brings in what the server has already sent, because XCheckTypedWindowEvent does
    // not wait. It also removes each event it returns, so a second call reports only newer
    // messages. Client messages of another type are dropped without an entry in the result.
    std::vector<long> messages;
    XSync(display_, False);
    Atom type = XInternAtom(display_, WINDOW_MESSAGE_ATOM, False);
    XEvent event;
    while (XCheckTypedWindowEvent(display_, window_, ClientMessage, &event)) {
      if (event.xclient.message_type != type) continue;
      SealedMessage sealed{};
      const bool opened = OpenSealedWindowMessage(ProcessLink(), window_, event.xclient.data.l, "", &sealed);
      messages.push_back(opened ? static_cast<long>(sealed.message) : -1);
    }
    return messages;
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

// Prepares the program folder and the bridge but does not load Hopwire: each test calls
// LoadHopwire itself, so that it can first swap a bridge file or register something that clashes.
class Hopwire : public library_test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    // mkdtemp writes the final name into this array, so it must be modifiable and cannot be a
    // pointer to a literal.
    char pattern[] = "/tmp/orvane-hopwire-XXXXXX";
    folder_ = mkdtemp(pattern);
    fs::create_symlink(std::string(ORVANE_PROGRAM_DIR) + "/HOPWIRE.DLL", folder_ + "/HOPWIRE.DLL");
    // Both bridge names lead to one file, so the bridge's recorded calls are read the same way
    // whichever of the two Hopwire binds.
    fs::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTLINK.DLL", folder_ + "/ORVNET.DLL");
    fs::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTLINK.DLL", folder_ + "/orvnp.dll");
    setenv("ORVANE_PROGRAM_FOLDER", folder_.c_str(), 1);
    // The same file as the bridges Hopwire loads, so the same library.
    bridge_ = OpenLibraryFile((std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTLINK.DLL").c_str());
    ASSERT_NE(bridge_, nullptr);
    // The bridge starts out answering 1, a link taken; tests that need another answer set it
    // later.
    reinterpret_cast<void (*)(std::int16_t)>(FindLibraryExport(bridge_, "SetLinkResult"))(1);
    host_window_ = 0;
    main_window_ = 0;
    // The slots get the addresses of the fixture's fields, not their values, so a test can still
    // change a window handle by plain assignment after SetUp.
    ViewerServiceRecord.slot[ServiceSlot::HostWindowHandle] = &host_window_;
    ViewerServiceRecord.slot[ServiceSlot::MainWindowHandle] = &main_window_;
  }
  void TearDown() override {
    LibraryFixture::TearDown();
    CloseLibraryFile(bridge_);
    fs::remove_all(folder_);
  }

  std::uint16_t LoadHopwire() { return LoadLibraryModule("HOPWIRE.DLL", 1, LIBRARY_KIND_FILE); }

  // Looks the application up anew on each call, so a handler from an unloaded library is not kept.
  // -99 means that no such application is registered.
  static std::int32_t Handle(std::int32_t command, std::intptr_t argument) {
    const ApplicationRecord* app = FindApplication("HOPWIRE");
    if (app == nullptr) return -99;
    return reinterpret_cast<ApplicationHandler>(PointerFrom32(app->handler))(command, argument);
  }

  // Runs linkto(url, target, stay) as the script machine would and returns
  // the result it pushed.
  static std::int32_t LinkTo(const char* url, const char* target, std::int32_t stay) {
    // Returns -99 when the keyword is missing and -98 when the handler does not leave exactly one
    // value, that is, when it failed to take all three arguments or to push one result. The
    // arguments go on in the order url, target, stay. The stack is emptied after a good call, so
    // the next one starts clean.
    const library_test::FakeKeyword* keyword = FindFakeKeyword("linkto");
    if (keyword == nullptr) return -99;
    PushString(url);
    PushString(target);
    library_test::FakePushScriptValue(0, static_cast<std::uint32_t>(stay));
    keyword->handler();
    if (Fakes().stack.size() != 1) return -98;
    std::int32_t result = static_cast<std::int32_t>(Fakes().stack.back().value);
    Fakes().stack.clear();
    return result;
  }

  // A running count, so tests compare it with a value taken beforehand rather than with a fixed
  // number.
  int BridgeCalls() { return reinterpret_cast<int (*)()>(FindLibraryExport(bridge_, "LinkCalls"))(); }
  std::string Bridge(const char* what) {
    return reinterpret_cast<const char* (*)()>(FindLibraryExport(bridge_, what))();
  }
  std::uintptr_t BridgeWindow() {
    return reinterpret_cast<std::uintptr_t (*)()>(FindLibraryExport(bridge_, "LastWindow"))();
  }

  std::string folder_;
  void* bridge_ = nullptr;
  WindowHandle host_window_ = 0;
  WindowHandle main_window_ = 0;
};

TEST_F(Hopwire, RegistersLinktoAndItsApplication) {
  ASSERT_EQ(LoadHopwire(), 0);
  const library_test::FakeKeyword* keyword = FindFakeKeyword("linkto");
  ASSERT_NE(keyword, nullptr);
  // Twenty bytes are written out and the other seven are zero by initialisation, yet all 27 are
  // compared. The name with its zeros fills bytes 0 to 9, and byte 10 is 0xFD, the index under
  // which the keyword is looked for below.
  const std::uint8_t expected[27] = {'l', 'i', 'n', 'k', 't', 'o', 0, 0, 0, 0, 0xFD, 0x04, 0x31, 0, 0, 0,
                                     0x00, 0x40, 0x40, 0x00};
  EXPECT_EQ(std::memcmp(keyword->record, expected, 27), 0);
  EXPECT_EQ(keyword, &Fakes().keywords[0xFD]) << "the requested opcode was free";

  const ApplicationRecord* app = FindApplication("HOPWIRE");
  ASSERT_NE(app, nullptr);
  EXPECT_STREQ(static_cast<const char*>(PointerFrom32(app->description)),
               "HOPWIRE is an application for performing links to URL's via\nWWW browsers.");
  EXPECT_STREQ(LibrarySlots[0].status->name, "Not named");

  EXPECT_EQ(UnloadLibraryModule(0), 0);
  EXPECT_EQ(FindFakeKeyword("linkto"), nullptr);
  EXPECT_EQ(FindApplication("HOPWIRE"), nullptr);
}

TEST_F(Hopwire, SecondApplicationOfTheNameIsRefusedAndLeavesNoKeyword) {
  static const char name[] = "HOPWIRE";
  ApplicationRecord other{};
  ASSERT_TRUE(ApplicationAddress32(name, &other.name));
  // The module without a file takes slot 0, which gives the rival application an owner before
  // Hopwire is loaded.
  ASSERT_EQ(LoadLibraryModule("OTHER", 1, LIBRARY_KIND_NO_FILE), 0);
  ASSERT_EQ(RegisterApplication(0, &other), 0);
  EXPECT_EQ(LoadHopwire(), LIBRARY_LOAD_REFUSED);
  EXPECT_EQ(FindFakeKeyword("linkto"), nullptr);
}

TEST_F(Hopwire, RefusesWhenTheKeywordCannotBeAdded) {
  static const std::uint8_t taken[27] = {'l', 'i', 'n', 'k', 't', 'o'};
  ASSERT_GE(library_test::FakeAddScriptKeyword(taken, nullptr), 0);
  EXPECT_EQ(LoadHopwire(), LIBRARY_LOAD_REFUSED);
  EXPECT_EQ(FindApplication("HOPWIRE"), nullptr);
}

TEST_F(Hopwire, LinkWithoutABridgeDoesNothing) {
  ASSERT_EQ(LoadHopwire(), 0);
  // WEB_LINK_BIND has not been sent here, so both ways in, the keyword and the handler, must
  // answer 0. Command 7 is neither of the two the handler defines.
  int calls = BridgeCalls();
  EXPECT_EQ(LinkTo("http://a/", "_top", 0), 0);
  EXPECT_EQ(BridgeCalls(), calls);
  const char* link[2] = {"http://a/", ""};
  EXPECT_EQ(Handle(WEB_LINK_OPEN, reinterpret_cast<std::intptr_t>(link)), 0);
  EXPECT_EQ(Handle(7, 0), 0);
}

TEST_F(Hopwire, DesktopLinkTakenWithZeroEndsTheViewer) {
  TestWindow main;
  if (!main.ok()) GTEST_SKIP() << "no X display";
  main_window_ = main.handle();
  ASSERT_EQ(LoadHopwire(), 0);
  ASSERT_EQ(Handle(WEB_LINK_BIND, 1), 1);
  EXPECT_EQ(Handle(WEB_LINK_BIND, 0), 0) << "a bound bridge stays";

  int calls = BridgeCalls();
  EXPECT_EQ(LinkTo("http://example.com/x", "frame", 1), 1);
  EXPECT_EQ(BridgeCalls(), calls + 1);
  EXPECT_EQ(Bridge("LastUrl"), "http://example.com/x");
  EXPECT_EQ(Bridge("LastTarget"), "frame");
  EXPECT_EQ(BridgeWindow(), 0u) << "on the desktop there is no host window";
  EXPECT_TRUE(main.Messages().empty()) << "with 1 the viewer keeps running";

  // The stay argument is now 0 and the bridge still answers 1; only this pair posts the quit
  // message. Messages() also empties the queue, so the check after the refused link sees nothing
  // left over from here.
  EXPECT_EQ(LinkTo("http://example.com/y", "", 0), 1);
  EXPECT_EQ(main.Messages(), std::vector<long>{WINDOW_MESSAGE_QUIT});

  reinterpret_cast<void (*)(std::int16_t)>(FindLibraryExport(bridge_, "SetLinkResult"))(0);
  EXPECT_EQ(LinkTo("http://example.com/z", "", 0), 0);
  EXPECT_TRUE(main.Messages().empty()) << "a link not taken does not end the viewer";
}

TEST_F(Hopwire, PluginBridgeGetsTheHostWindowAndNeverEndsTheViewer) {
  TestWindow main;
  if (!main.ok()) GTEST_SKIP() << "no X display";
  main_window_ = main.handle();
  // Only a number to recognise when the bridge reports it back; no such window is made.
  host_window_ = 0x5A5A;
  ASSERT_EQ(LoadHopwire(), 0);
  ASSERT_EQ(Handle(WEB_LINK_BIND, 0), 1);
  // Stay is 0 and the link is taken, the same pair that ends the viewer on the desktop.
  EXPECT_EQ(LinkTo("https://example.com/", "_blank", 0), 1);
  EXPECT_EQ(BridgeWindow(), 0x5A5Au);
  EXPECT_TRUE(main.Messages().empty());
}

TEST_F(Hopwire, ViewerLinkGoesToTheBridgeWithItsResultSignExtended) {
  ASSERT_EQ(LoadHopwire(), 0);
  ASSERT_EQ(Handle(WEB_LINK_BIND, 1), 1);
  // -2 is 0xFFFE in the bridge's 16-bit result. Widened with its sign it stays -2; widened with
  // zeros it would arrive as 65534.
  reinterpret_cast<void (*)(std::int16_t)>(FindLibraryExport(bridge_, "SetLinkResult"))(-2);
  const char* link[2] = {"ftp://files/", "main"};
  EXPECT_EQ(Handle(WEB_LINK_OPEN, reinterpret_cast<std::intptr_t>(link)), -2);
  EXPECT_EQ(Bridge("LastUrl"), "ftp://files/");
  EXPECT_EQ(LinkTo("ftp://files/", "main", 1), -2) << "pushed as a signed integer";
}

TEST_F(Hopwire, BridgeWithoutLinkToIsNotBound) {
  // Only the desktop bridge is replaced, and before any bind. ORVNP still leads to the working
  // library, which is why the last bind below can succeed after two failures.
  fs::remove(folder_ + "/ORVNET.DLL");
  fs::create_symlink(std::string(ORVANE_TEST_LIBRARY_DIR) + "/TESTNOEP.DLL", folder_ + "/ORVNET.DLL");
  ASSERT_EQ(LoadHopwire(), 0);
  EXPECT_EQ(Handle(WEB_LINK_BIND, 1), 0);
  EXPECT_EQ(Handle(WEB_LINK_BIND, 2), 0) << "no bridge for other arguments";
  EXPECT_EQ(Handle(WEB_LINK_BIND, 0), 1) << "an unbound library may still bind";
  EXPECT_EQ(UnloadLibraryModule(0), 0);
}

}  // namespace
