// A stand-in for the viewer in plug-in mode. It writes how it was started to
// the file $ORVANE_FAKE_VIEWER_LOG, puts its frame inside the plug-in window,
// answers with the hello and logs every window message it gets that carries
// the secret the plug-in handed it ("stranger" for any other).
//   $ORVANE_FAKE_VIEWER_MODE: "obey" (default) closes on WM_CLOSE, "ignore"
//   never closes, "exit" ends at once without a hello.
//   $ORVANE_FAKE_VIEWER_STATUS: a status text sent after the hello.
//   $ORVANE_FAKE_VIEWER_URLS: link requests "url|target", one a line.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/window_message.h"

namespace {

std::FILE* g_log = nullptr;

void Log(const std::string& line) {
  if (g_log == nullptr) return;
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
  alarm(60);  // never outlive a test run
  const bool handedSecret = TakeInheritedLinkSecret();
  const LinkSecret secret = ProcessLinkSecret();
  std::string logPath = Env("ORVANE_FAKE_VIEWER_LOG");
  if (!logPath.empty()) g_log = std::fopen(logPath.c_str(), "a");
  Log(handedSecret ? "secret " + LinkSecretText(secret) : "no secret");
  for (int i = 0; i < argc; ++i) Log("arg" + std::to_string(i) + " " + argv[i]);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) != nullptr) Log(std::string("cwd ") + cwd);
  if (argc > 2) {
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream data;
    data << in.rdbuf();
    Log(in ? "file " + data.str() : "file missing");
  }
  // Files it was handed beyond the standard three.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (std::atoi(entry.path().filename().c_str()) > 2 && !error) Log("fd " + target);
  }
  std::string mode = Env("ORVANE_FAKE_VIEWER_MODE");
  if (mode == "exit") return 3;
  if (argc < 2 || std::strncmp(argv[1], "/plugin:", 8) != 0) return 4;
  auto pluginWindow = static_cast<WindowHandle>(std::strtoul(argv[1] + 8, nullptr, 10));

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 5;
  Window frame = XCreateSimpleWindow(display, pluginWindow, 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(display, frame, StructureNotifyMask);
  XMapWindow(display, frame);
  XSync(display, False);
  Atom messageAtom = XInternAtom(display, WINDOW_MESSAGE_ATOM, False);
  // Logged before it is sent: the plug-in may read the log as soon as it
  // has the answer.
  Log("hello " + std::to_string(frame));
  PostSealedWindowMessage(pluginWindow, 0x402, static_cast<std::uint32_t>(frame), 0, secret);

  usleep(300000);
  std::string status = Env("ORVANE_FAKE_VIEWER_STATUS");
  if (!status.empty()) {
    SendStatusToPluginWindow(pluginWindow, status.c_str(), secret);
    usleep(300000);
  }
  std::istringstream urls(Env("ORVANE_FAKE_VIEWER_URLS"));
  std::string line;
  while (std::getline(urls, line)) {
    std::size_t bar = line.find('|');
    std::string url = line.substr(0, bar);
    std::string target = bar == std::string::npos ? "" : line.substr(bar + 1);
    SendUrlToPluginWindow(pluginWindow, url.c_str(), target.c_str(), secret);
    usleep(300000);
  }
  Log("sent");

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == DestroyNotify && event.xdestroywindow.window == frame) {
      Log("gone");
      return 1;
    }
    if (event.type != ClientMessage || event.xclient.message_type != messageAtom) continue;
    const ReceivedWindowMessage received = ReadWindowMessage(event.xclient.data.l);
    if (!IsSealedWith(received, secret)) {
      Log("stranger");
      continue;
    }
    unsigned long message = received.message;
    char text[96];
    // Xlib widens the 32-bit words with their sign: the parameters are 32 bits.
    std::snprintf(text, sizeof text, "msg %#lx %#x %#x", message,
                  static_cast<unsigned>(event.xclient.data.l[1]),
                  static_cast<unsigned>(event.xclient.data.l[2]));
    Log(text);
    if (message == 0x10 && mode != "ignore") {
      Log("close");
      return 0;
    }
  }
}
