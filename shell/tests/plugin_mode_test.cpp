// The viewer inside another program's window, as the browser plug-in starts
// it: its frame becomes a child of that window, it answers with its frame's
// window once the world runs, and the plug-in's quit message ends it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/testing/display_lock.h"
#include "platform/testing/secret_watch.h"
#include "platform/testing/x_keys.h"
#include "platform/testing/x_message_window.h"
#include "platform/window_message.h"
#include "shell/application.h"
#include "shell/main_frame.h"
#include "shell/tests/frame_question.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xlib.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The address of a variable of the viewer program (a fixed address: the
// program is not position-independent), or 0.
std::uintptr_t ProgramVariableAddress(const char* name) {
  const std::string listed = viewer_run::ShellOutput("nm '" ORVANE_PROGRAM_DIR "/orvane' 2>/dev/null | grep ' B " +
                                                     std::string(name) + "$'");
  return listed.empty() ? 0 : static_cast<std::uintptr_t>(std::stoull(listed, nullptr, 16));
}

// A message the viewer sent the host window, opened with the run's link: what
// it says, the text it carries and its five words as they came.
struct HeardMessage {
  SealedMessage said;
  std::string text;
  std::array<std::uint32_t, 5> words;
};

// The viewer started as the plug-in starts it, with the run's secret, in a
// window of the test's that stands in for the plug-in window. The test holds
// the plug-in's end of the link.
class PluginModeTest : public ViewerWorldTest {
 protected:
  void SetUp() override {
    ViewerWorldTest::SetUp();
    // Asked first: a test run alone gets a display of its own.
    if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    host = XCreateSimpleWindow(display, DefaultRootWindow(display), 900, 600, 320, 240, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);
    messageAtom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
    secret = MakeLinkSecret();
    ASSERT_NE(secret, 0u);
    StartSealedLink(&link, secret, LinkEnd::PLUGIN);
  }
  void TearDown() override {
    if (viewer > 0) {
      kill(viewer, SIGKILL);
      waitpid(viewer, nullptr, 0);
    }
    if (display != nullptr) {
      XDestroyWindow(display, host);
      XCloseDisplay(display);
    }
    ViewerWorldTest::TearDown();
  }

  void StartViewer(const std::string& world) {
    std::ofstream(windows + "/Orvane.INI") << "[preferences]\npath=" ORVANE_PROGRAM_DIR "\n";
    setenv("ORVANE_WINDOWS_DIR", windows.c_str(), 1);
    const std::string program = ORVANE_PROGRAM_DIR "/orvane";
    const std::string pluginSwitch = "/plugin:" + std::to_string(host);
    const char* const argv[] = {program.c_str(), pluginSwitch.c_str(), world.empty() ? nullptr : world.c_str(),
                                nullptr};
    viewer = StartChildProcess(program.c_str(), argv, folder.path().c_str(), secret);
    unsetenv("ORVANE_WINDOWS_DIR");
    ASSERT_GT(viewer, 0);
  }

  // The text a message of a text kind names, as it lies on the host window.
  std::string PropertyText(const SealedTextKind& kind, std::uint32_t property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, host, property, 0, static_cast<long>(kind.limit), False, AnyPropertyType, &type,
                           &format, &count, &after, &data) == Success &&
        data != nullptr) {
      text.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) XFree(data);
    return text;
  }

  // The messages the viewer sent the host window within `ms`: those sealed
  // with the run's link, and how many were not. Every message that came, and
  // every text it named, is kept in `everything`.
  std::vector<HeardMessage> Received(int ms, int* unsealed = nullptr) {
    std::vector<HeardMessage> got;
    for (int waited = 0; waited <= ms; waited += 50) {
      while (XPending(display) > 0) {
        XEvent event{};
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != messageAtom) continue;
        HeardMessage heard{};
        TakeWindowWords(event.xclient.data.l, heard.words.data());
        const SealedTextKind* kind = FindSealedTextKind(SealedKind(heard.words.data()));
        if (kind != nullptr) heard.text = PropertyText(*kind, heard.words[2]);
        everything.push_back(heard);
        if (OpenSealedWindowMessage(link, host, event.xclient.data.l, heard.text, &heard.said)) {
          got.push_back(heard);
        } else if (unsealed != nullptr) {
          ++*unsealed;
        }
      }
      std::this_thread::sleep_for(50ms);
    }
    return got;
  }

  // The viewer's frame, from its hello (a loaded machine can take a minute
  // to start the viewer); 0 when none came.
  Window AwaitHello() {
    for (int i = 0; i < 90; ++i) {
      for (const HeardMessage& m : Received(1000)) {
        if (m.said.message == PLUGIN_MSG_HELLO) return static_cast<Window>(m.said.wparam);
      }
    }
    return 0;
  }

  // Sends the viewer's frame a message sealed with the plug-in's end; its
  // words.
  std::array<std::uint32_t, 5> SendSealed(Window frame, std::uint32_t message, std::uint32_t wparam = 0,
                                          std::uint32_t lparam = 0) {
    std::array<std::uint32_t, 5> words{};
    EXPECT_TRUE(MakeSeal(link, static_cast<std::uint32_t>(frame), message, wparam, lparam, std::string(),
                         words.data()));
    EXPECT_TRUE(PostWindowWords(frame, words.data()));
    sent.push_back(words);
    return words;
  }

  int AwaitExit(int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int s = 0;
      if (waitpid(viewer, &s, WNOHANG) == viewer) {
        viewer = -1;
        return WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      }
      std::this_thread::sleep_for(100ms);
    }
    return -1;
  }
  bool Running() {
    int s = 0;
    return viewer > 0 && waitpid(viewer, &s, WNOHANG) == 0;
  }

  Display* display = nullptr;
  Window host = 0;
  Atom messageAtom = None;
  LinkSecret secret = 0;
  SealedLink link;
  pid_t viewer = -1;
  std::vector<HeardMessage> everything;
  std::vector<std::array<std::uint32_t, 5>> sent;
};

TEST_F(PluginModeTest, TheFrameLivesInTheHostWindowAndQuitsOnRequest) {
  DisplayTestLock lock;
  StartViewer("");

  // The hello names the frame and is sealed with the run's link.
  const Window frame = AwaitHello();
  ASSERT_NE(frame, 0u) << "no hello from the viewer";

  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ASSERT_NE(XQueryTree(display, frame, &root, &parent, &children, &count), 0);
  if (children != nullptr) XFree(children);
  EXPECT_EQ(parent, host);

  // A quit without a seal, or with another run's, is not the plug-in's.
  SealedLink other;
  StartSealedLink(&other, secret ^ 0x100000000ull, LinkEnd::PLUGIN);
  EXPECT_TRUE(PostWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0));
  EXPECT_TRUE(PostSealedWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0, other));
  std::this_thread::sleep_for(1500ms);
  EXPECT_TRUE(Running());

  EXPECT_TRUE(PostSealedWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0, link));
  EXPECT_EQ(AwaitExit(30), 0);
  // The close's position is written only by the frame's own close.
  std::ifstream in(windows + "/Orvane.INI");
  const std::string ini((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ini.find("running"), std::string::npos) << ini;
}

// The browser's status line is where the viewer in a page says what the
// desktop viewer says in its status bar: a sound device that did not open
// leaves the world silent, and the viewer says so, and why, as it starts.
TEST_F(PluginModeTest, AWorldWithoutItsSoundDeviceSaysItRunsSilentInTheStatusLine) {
  const struct {
    const char* device;
    const char* said;  // the status text the start leaves; empty: none
  } cases[] = {
      {"no-such-device", "No sound: device \"no-such-device\" did not open (No such file or directory)"},
      {"null", ""},
  };
  for (const auto& c : cases) {
    // Each viewer gets a secret of its own, as the plug-in gives each one.
    secret = MakeLinkSecret();
    StartSealedLink(&link, secret, LinkEnd::PLUGIN);
    setenv("ORVANE_SOUND_DEVICE", c.device, 1);
    StartViewer("");
    unsetenv("ORVANE_SOUND_DEVICE");
    Window frame = 0;
    int statusTexts = 0;
    std::string text;
    for (int i = 0; i < 90 && frame == 0; ++i) {
      for (const HeardMessage& m : Received(1000)) {
        if (m.said.message == PLUGIN_MSG_HELLO) frame = static_cast<Window>(m.said.wparam);
        if (m.said.message == PLUGIN_MSG_STATUS_TEXT && frame == 0) {
          ++statusTexts;
          text = m.text;
        }
      }
    }
    ASSERT_NE(frame, 0u) << c.device << ": no hello from the viewer";
    // Said before the viewer greets the page, once (the text as the plug-in
    // reads it, up to its end mark).
    EXPECT_STREQ(text.c_str(), c.said) << c.device;
    EXPECT_EQ(statusTexts, c.said[0] != '\0' ? 1 : 0) << c.device;
    EXPECT_TRUE(PostSealedWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0, link));
    EXPECT_EQ(AwaitExit(30), 0) << c.device;
  }
}

// Another program of the display sends the viewer's frame what only the
// viewer's own windows and the plug-in may send: a status text given as an
// address in the viewer's memory (once a real variable's, once none), a
// paint with an address, the Setup... menu command, a close and quits. The
// viewer takes none of them: it keeps running, says nothing of its memory
// to the plug-in window, opens no sheet, and still quits when the plug-in,
// with the secret, asks.
TEST_F(PluginModeTest, AnotherProgramCannotReadTheViewersMemoryNorRunItsCommands) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::uintptr_t worldPath = ProgramVariableAddress("CurrentWorldPath");
  ASSERT_NE(worldPath, 0u) << "the program's variables are not listed";
  WorldFileParts parts;
  parts.world = CopyPart(DefaultWorldPart());
  const std::string world = folder / "SECRETPATH.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  StartViewer(world);
  const Window frame = AwaitHello();
  ASSERT_NE(frame, 0u) << "no hello from the viewer";
  Received(1000);

  constexpr std::uint32_t kSetMessageString = 0x362, kPaint = 0x000F, kCommand = 0x0111, kClose = 0x0010,
                          kQuit = 0x0012, kSetupCommand = 32851;
  PostWindowMessage(frame, kSetMessageString, 0, worldPath);
  PostWindowMessage(frame, kSetMessageString, 0, 0x10);
  PostWindowMessage(frame, kPaint, 0x10, 0);
  PostWindowMessage(frame, kCommand, kSetupCommand, 0);
  PostWindowMessage(frame, kClose, 0, 0);
  PostWindowMessage(frame, kQuit, 0, 0);
  // Sealed, but with another run's secret.
  SealedLink other;
  StartSealedLink(&other, secret ^ 0x100000000ull, LinkEnd::PLUGIN);
  PostSealedWindowMessage(frame, kClose, 0, 0, other);
  int unsealed = 0;
  const std::vector<HeardMessage> said = Received(3000, &unsealed);
  EXPECT_TRUE(Running());
  EXPECT_EQ(unsealed, 0);
  for (const HeardMessage& m : said) {
    EXPECT_EQ(m.text.find("SECRETPATH"), std::string::npos) << m.text;
  }
  EXPECT_EQ(viewer_run::ShellOutput("xdotool search --all --onlyvisible --pid " + std::to_string(viewer) +
                                    " --name 'Lumenor Setup' 2>/dev/null"),
            "");

  EXPECT_TRUE(PostSealedWindowMessage(frame, PLUGIN_MSG_QUIT, 0, 0, link));
  EXPECT_EQ(AwaitExit(30), 0);
}

// A world whose object's script hands a link to the browser at once.
WorldFileParts LinkingWorld() {
  TestObject root;
  root.number = 0;
  for (int a = 0; a < 3; ++a) root.size[a] = 0x7FFFFFFF;
  root.records = DefaultRootRecords();
  TestObject box = Cube(1, 5000, 2000000, 0, 2000000);
  box.records = {ScriptRecord(SLOT_SCRIPT, CompiledWithLinkTo("linkto (\"http://example.org/from-the-world\", "
                                                              "\"_top\", 1);"))};
  root.children = {box};
  WorldFileParts parts;
  parts.world = WorldPartImage({root});
  return parts;
}

// Another program that watches the plug-in's messages to the viewer sends a
// fit again as it was, and quits it made from what it saw: with the fit's
// next number and its seal, the fit's seal on a quit, a seal the plug-in made
// for its own window, one that claims the viewer's end, one of another run.
// The viewer takes none (the fit would move its frame, a quit would end it);
// the plug-in's own next fit and quit still work.
TEST_F(PluginModeTest, ARecordedOrForgedMessageFromThePluginIsRefused) {
  StartViewer("");
  const Window frame = AwaitHello();
  ASSERT_NE(frame, 0u) << "no hello from the viewer";
  XMessageWindow asker;
  ASSERT_TRUE(asker.ok());
  auto place = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, frame, &attributes);
    return std::pair<int, int>(attributes.x, attributes.y);
  };
  // The frame pushed off its place in the host window, where a fit puts it
  // back.
  auto pushAside = [&] {
    XMoveWindow(display, frame, 30, 20);
    XSync(display, False);
    ASSERT_EQ(place(), std::pair(30, 20));
  };
  ASSERT_TRUE(viewer_run::FrameAnswers(asker, frame));
  ASSERT_NO_FATAL_FAILURE(pushAside());
  const std::array<std::uint32_t, 5> fit = SendSealed(frame, PLUGIN_MSG_FIT);
  ASSERT_TRUE(viewer_run::FrameAnswers(asker, frame));
  ASSERT_NE(place(), std::pair(30, 20)) << "the plug-in's fit did not move the frame";

  std::array<std::uint32_t, 5> fitNext = fit;
  fitNext[0] += 1u << 17;  // the short number's next value for the same end
  std::array<std::uint32_t, 5> quitWithFitsSeal = fitNext;
  quitWithFitsSeal[0] = (fitNext[0] & 0xFFFF0000u) | WINDOW_MESSAGE_QUIT;
  SealedLink forHost;
  StartSealedLink(&forHost, secret, LinkEnd::PLUGIN);
  forHost.made = 1000;
  std::array<std::uint32_t, 5> quitForHost{};
  ASSERT_TRUE(MakeSeal(forHost, static_cast<std::uint32_t>(host), WINDOW_MESSAGE_QUIT, 0, 0, std::string(),
                       quitForHost.data()));
  std::array<std::uint32_t, 5> quitFromViewer{};
  ASSERT_TRUE(MakeSeal(forHost, static_cast<std::uint32_t>(frame), WINDOW_MESSAGE_QUIT, 0, 0, std::string(),
                       quitFromViewer.data()));
  quitFromViewer[0] ^= 1u << 16;
  SealedLink otherRun;
  StartSealedLink(&otherRun, MakeLinkSecret(), LinkEnd::PLUGIN);
  otherRun.made = 1000;
  std::array<std::uint32_t, 5> quitOfOtherRun{};
  ASSERT_TRUE(MakeSeal(otherRun, static_cast<std::uint32_t>(frame), WINDOW_MESSAGE_QUIT, 0, 0, std::string(),
                       quitOfOtherRun.data()));
  const struct {
    const char* what;
    std::array<std::uint32_t, 5> words;
  } cases[] = {
      {"the fit sent again", fit},
      {"the fit's seal with the next number", fitNext},
      {"a quit with the fit's seal", quitWithFitsSeal},
      {"a quit sealed for the plug-in window", quitForHost},
      {"a quit as from the viewer's own end", quitFromViewer},
      {"a quit of another run", quitOfOtherRun},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(pushAside());
    PostWindowWords(frame, c.words.data());
    EXPECT_TRUE(viewer_run::FrameAnswers(asker, frame)) << c.what;
    EXPECT_EQ(place(), std::pair(30, 20)) << c.what;
    ASSERT_TRUE(Running()) << c.what;
  }
  SendSealed(frame, PLUGIN_MSG_FIT);
  ASSERT_TRUE(viewer_run::FrameAnswers(asker, frame));
  EXPECT_NE(place(), std::pair(30, 20));
  SendSealed(frame, WINDOW_MESSAGE_QUIT);
  EXPECT_EQ(AwaitExit(30), 0);
}

// The secret the test hands the viewer through its inherited pipe, as the
// plug-in does, shows in no message of the run: not in the viewer's hello,
// its link request or any status text, nor in their texts, nor in the
// plug-in's repaint, fit, keys and quit that the same code seals.
TEST_F(PluginModeTest, NoMessageOfTheRunCarriesTheSecret) {
  WorldFileParts parts = LinkingWorld();
  const std::string world = folder / "LINKED.ZWD";
  ASSERT_TRUE(WriteWorldContainer(world, parts));
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS")) {
    std::filesystem::copy_file(world, std::string(keep) + "/LINKED.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
  }
  StartViewer(world);
  const Window frame = AwaitHello();
  ASSERT_NE(frame, 0u) << "no hello from the viewer";
  bool linked = false;
  for (int i = 0; i < 30 && !linked; ++i) {
    for (const HeardMessage& m : Received(1000)) {
      linked = linked || (m.said.message == PLUGIN_MSG_URL_REQUEST &&
                          m.text.find("http://example.org/from-the-world") != std::string::npos);
    }
  }
  EXPECT_TRUE(linked) << "no link request from the world's script";
  SendSealed(frame, PLUGIN_MSG_REPAINT);
  SendSealed(frame, PLUGIN_MSG_FIT);
  constexpr std::uint32_t kKeyDown = 0x0100, kKeyUp = 0x0101;
  SendSealed(frame, kKeyDown, 0x20, 0x390001);
  SendSealed(frame, kKeyUp, 0x20, 0xC0390001u);
  Received(500);
  SendSealed(frame, WINDOW_MESSAGE_QUIT);
  EXPECT_EQ(AwaitExit(30), 0);
  Received(200);

  ASSERT_FALSE(everything.empty());
  for (const HeardMessage& m : everything) {
    EXPECT_FALSE(WordsHoldSecret(m.words.data(), secret)) << std::hex << m.words[0];
    EXPECT_FALSE(TextHoldsSecret(m.text, secret)) << m.text;
  }
  for (const auto& words : sent) EXPECT_FALSE(WordsHoldSecret(words.data(), secret)) << std::hex << words[0];
}

// The browser shows a world through the plug-in and then takes the page down
// as browsers do (the window withdrawn, then the instance destroyed): the
// viewer's frame goes before the window it lives in, so neither the viewer's
// toolkit nor the X server has anything to complain of.
class PluginTeardownTest : public ViewerWorldTest {
 protected:
  static std::string ReadText(const std::string& path) {
    const Bytes bytes = testfiles::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
  // Writes `parts` as the world `name` of a page, shows the page for
  // `seconds` in our small browser and gives what the browser said.
  std::string ShowPage(WorldFileParts& parts, const char* name, int seconds) {
    const std::string world = folder / name;
    EXPECT_TRUE(WriteWorldContainer(world, parts));
    const std::string output = folder / "browser.out";
    const std::string line = "cd '" ORVANE_PROGRAM_DIR "' && ORVANE_WINDOWS_DIR='" + windows +
                             "' exec '" ORVANE_BROWSER_HOST "' '" ORVANE_PLUGIN_FILE "' '" + world +
                             "' x-world/x-zwd " + std::to_string(seconds) + " >'" + output + "' 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << ReadText(output);
    return ReadText(output);
  }
};

TEST_F(PluginTeardownTest, TheViewerLeavesThePageWithoutToolkitOrServerErrors) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
  WorldFileParts parts;
  parts.world = CopyPart(DefaultWorldPart());
  const std::string said = ShowPage(parts, "PAGE.ZWD", 3);
  // The world ran (the viewer answered and the plug-in relayed), and the
  // page went in order.
  EXPECT_NE(said.find("setwindow 0\nstream 0\n"), std::string::npos) << said;
  EXPECT_NE(said.find("destroy 0\n"), std::string::npos) << said;
  for (const char* complaint : {"CRITICAL", "unexpectedly destroyed", "BadWindow", "X Window System error"}) {
    EXPECT_EQ(said.find(complaint), std::string::npos) << complaint << "\n" << said;
  }
  // The frame had the page's place (the browser's window lies far off the
  // screen here); the desktop viewer keeps its own.
  const std::string ini = ReadText(windows + "/Orvane.INI");
  EXPECT_NE(ini.find("position=40,40,680,520\n"), std::string::npos) << ini;
}

// A world in a page whose object's script hands a link to the browser: the
// link goes from the web-link library through the plug-in's bridge to the
// plug-in window with the run's secret, and the browser is asked to open it.
TEST_F(PluginTeardownTest, AWorldsLinkReachesTheBrowserThroughThePlugin) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
  WorldFileParts parts = LinkingWorld();
  const std::string said = ShowPage(parts, "LINKED.ZWD", 5);
  EXPECT_NE(said.find("geturl http://example.org/from-the-world _top\n"), std::string::npos) << said;
}

}  // namespace
