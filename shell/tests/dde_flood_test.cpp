// Another program of the display floods the viewer's frame with DDE
// initiations, 20,000 in a burst, from one window of its own, naming a new
// window each time or over many connections of its own (or with every other
// kind of DDE message): the viewer answers a few of them, not the flood, goes on
// drawing frames (a script of its world counts them) and still answers a
// starting viewer's question, and ends as usual.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde_link.h"
#include "platform/world_files.h"
#include "platform/testing/x_message_window.h"
#include "shell/dde_filter.h"
#include "shell/tests/driven_viewer.h"
#include "shell/tests/frame_question.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"
#include "world/tests/test_files.h"

// Last: Xlib defines names (None, Status) that other headers use.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using viewer_run::DrivenViewer;

constexpr int kFlood = 20000;

// A world whose box's script adds a letter to FRAMES.TXT at every frame.
bool WriteCountingWorld(const std::string& path) {
  TestObject box = Cube(1, 6000, 2002500, 1500, 1988000);
  box.records = {ScriptRecord(SLOT_SCRIPT, Compiled("fopen (\"FRAMES.TXT\", \"a\"); fputs (\"x\", 0); fclose (0);"))};
  WorldFileParts parts;
  parts.world = WorldPartWith({DefaultFloor(), box});
  return WriteWorldContainer(path, parts);
}

class DdeFloodTest : public ViewerWorldTest {
 protected:
  std::size_t Frames() const {
    return testfiles::ReadBytes(WorldDataFolder((folder / "COUNTING.ZWD").c_str()) + "/FRAMES.TXT").size();
  }
  // Waits up to a minute for `count` frames in all; the frames then drawn.
  std::size_t AwaitFrames(std::size_t count) const {
    for (int i = 0; i < 600 && Frames() < count; ++i) std::this_thread::sleep_for(100ms);
    return Frames();
  }
};

TEST_F(DdeFloodTest, AFloodOfInitiationsIsRefusedWhileFramesGoOn) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  ASSERT_TRUE(WriteCountingWorld(folder / "COUNTING.ZWD"));
  if (const char* keep = std::getenv("ORVANE_KEEP_TEST_WORLDS")) {
    std::filesystem::copy_file(folder / "COUNTING.ZWD", std::string(keep) + "/COUNTING.ZWD",
                               std::filesystem::copy_options::overwrite_existing);
  }
  DrivenViewer viewer("cd '" + folder.path().string() + "' && ORVANE_WINDOWS_DIR='" + windows +
                          "' ORVANE_SOUND_DEVICE=null exec '" ORVANE_PROGRAM_DIR "/orvane' COUNTING.ZWD",
                      folder / "viewer.out");
  ASSERT_NE(viewer.frame, 0u) << viewer.Said();
  ASSERT_GE(AwaitFrames(5), 5u) << "the world's frames are not counted";

  // Connections of the flooding program's own: the bounds hold however many
  // it opens.
  std::vector<Display*> displays;
  for (int n = 0; n < 16; ++n) {
    displays.push_back(XOpenDisplay(nullptr));
    ASSERT_NE(displays.back(), nullptr);
  }
  Display* display = displays.front();
  const Atom messageAtom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  const std::uintptr_t names = PackDdeParameter(DdeAddAtom(DDE_HELLO_APP), DdeAddAtom("FLOOD"));
  XMessageWindow flooder;
  ASSERT_TRUE(flooder.ok());
  const struct {
    const char* what;
    bool newWindowEach;
    std::size_t connections;
    std::vector<std::uint32_t> kinds;  // sent in turn
  } cases[] = {
      {"from one window", false, 1, {WM_DDE_INITIATE}},
      {"naming a new window each time", true, 1, {WM_DDE_INITIATE}},
      {"over many connections, each its own window", true, displays.size(), {WM_DDE_INITIATE}},
      {"of every other kind, as if from a server", false, displays.size(),
       {WM_DDE_ACK, WM_DDE_DATA, WM_DDE_TERMINATE, WM_DDE_POKE, WM_DDE_EXECUTE, WM_DDE_REQUEST, WM_DDE_ADVISE,
        WM_DDE_UNADVISE}},
  };
  for (const auto& c : cases) {
    // The burst, as fast as the display takes it.
    for (int i = 0; i < kFlood; ++i) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = static_cast<Window>(viewer.frame);
      event.xclient.message_type = messageAtom;
      event.xclient.format = 32;
      event.xclient.data.l[0] = c.kinds[static_cast<std::size_t>(i) % c.kinds.size()];
      event.xclient.data.l[1] =
          static_cast<long>(c.newWindowEach ? 0x7E00000 + static_cast<WindowHandle>(i) : flooder.handle());
      event.xclient.data.l[2] = static_cast<long>(DdeParameterLow(names));
      event.xclient.data.l[3] = static_cast<long>(DdeParameterHigh(names));
      XSendEvent(displays[static_cast<std::size_t>(i) % c.connections], static_cast<Window>(viewer.frame), False,
                 NoEventMask, &event);
    }
    for (std::size_t n = 0; n < c.connections; ++n) XFlush(displays[n]);
    const std::size_t before = Frames();
    // Once a starting viewer's question behind the flood is answered, the
    // viewer has seen all of the flood.
    XMessageWindow asker;
    ASSERT_TRUE(viewer_run::FrameAnswers(asker, viewer.frame)) << c.what;
    int answered = 0;
    while (flooder.Next(300ms).has_value()) ++answered;
    EXPECT_LT(answered, kFlood / 100) << c.what << ": the flood was answered";
    EXPECT_GE(AwaitFrames(before + 20), before + 20) << c.what << ": the frames stopped";
    ASSERT_TRUE(viewer_run::ChildRunning(viewer.pid)) << c.what << "\n" << viewer.Said();
  }
  for (Display* d : displays) XCloseDisplay(d);
  EXPECT_EQ(viewer.Close(), 0) << viewer.Said();
}

}  // namespace
