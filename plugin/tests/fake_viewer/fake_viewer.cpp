// A stand-in for the viewer in plug-in mode. It writes how it was started to
// the file $ORVANE_FAKE_VIEWER_LOG, puts its frame inside the plug-in window,
// answers with the hello and logs every window message it gets: its five
// words as they came ("words ..."), then what it says when it is sealed with
// the link of the secret the plug-in handed it ("msg ...") or "stranger".
//   $ORVANE_FAKE_VIEWER_MODE: "obey" (default) closes on WM_CLOSE, "ignore"
//   never closes, "exit" ends at once without a hello.
//   $ORVANE_FAKE_VIEWER_STATUS: a status text sent after the hello; the words
//   of its message are logged ("status words ...") for a test to replay.
//   $ORVANE_FAKE_VIEWER_URLS: link requests "url|target", one a line.
#include <X11/Xatom.h>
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

std::string WordsText(const std::uint32_t words[5]) {
  char text[64];
  std::snprintf(text, sizeof text, "%08x %08x %08x %08x %08x", words[0], words[1], words[2], words[3], words[4]);
  return text;
}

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
  SealedLink& link = ProcessLink();
  const LinkSecret secret = link.secret;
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
  PostSealedWindowMessage(pluginWindow, 0x402, static_cast<std::uint32_t>(frame), 0, link);

  usleep(300000);
  std::string status = Env("ORVANE_FAKE_VIEWER_STATUS");
  if (!status.empty()) {
    // As SendStatusToPluginWindow does it, with the words kept for the log.
    const std::string data = status + '\0';
    const Atom property = XInternAtom(display, STATUS_TEXT_PROPERTY, False);
    XChangeProperty(display, pluginWindow, property, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    XSync(display, False);
    std::uint32_t words[5];
    if (MakeSeal(link, static_cast<std::uint32_t>(pluginWindow), PLUGIN_MSG_STATUS_TEXT, 0,
                 static_cast<std::uint32_t>(property), data, words)) {
      Log("status words " + WordsText(words));
      PostWindowWords(pluginWindow, words);
    }
    usleep(300000);
  }
  std::istringstream urls(Env("ORVANE_FAKE_VIEWER_URLS"));
  std::string line;
  while (std::getline(urls, line)) {
    std::size_t bar = line.find('|');
    std::string url = line.substr(0, bar);
    std::string target = bar == std::string::npos ? "" : line.substr(bar + 1);
    SendUrlToPluginWindow(pluginWindow, url.c_str(), target.c_str(), link);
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
    std::uint32_t words[5];
    TakeWindowWords(event.xclient.data.l, words);
    Log("words " + WordsText(words));
    SealedMessage received{};
    if (!OpenSealedWindowMessage(link, frame, event.xclient.data.l, std::string(), &received)) {
      Log("stranger");
      continue;
    }
    const std::uint32_t message = received.message;
    char text[96];
    std::snprintf(text, sizeof text, "msg %#x %#x %#x", message, received.wparam, received.lparam);
    Log(text);
    if (message == 0x10 && mode != "ignore") {
      Log("close");
      return 0;
    }
  }
}
