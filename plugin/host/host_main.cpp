// plugin_host LIBRARY FILE [MIME-TYPE [SECONDS]]: loads the plug-in, gives it
// a window, streams the file to it and runs for a while, printing what the
// plug-in asks of the browser.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "libclient/version_record.h"
#include "platform/file_replace.h"
#include "plugin/host/plugin_host.h"

// The browser's version, where the installer looks for it before it registers
// the world types with this browser (it asks for 2.0 or later).
extern "C" __attribute__((visibility("default"), used)) const OrvaneVersionRecord* OrvaneGetVersionRecord() {
  static const OrvaneVersionRecord record = {ORVANE_VERSION_MAGIC, 3, 0, 0, 0};
  return &record;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LIBRARY FILE [MIME-TYPE [SECONDS]]\n", argv[0]);
    return 2;
  }
  std::string data;
  if (ReadFileText(argv[2], &data) != 1) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const char* type = argc > 3 ? argv[3] : "x-world/x-zwd";
  int seconds = argc > 4 ? std::atoi(argv[4]) : 30;

  PluginHost host(argv[1]);
  if (!host.loaded()) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  std::printf("start %d\n", host.Start());
  if (host.CreateBrowserWindow(640, 480) == 0) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  std::printf("new %d\n", host.New(NP_EMBED));
  std::printf("setwindow %d\n", host.SetWindow(true));
  std::string url = std::string("file://") + argv[2];
  std::printf("stream %d\n",
              host.Stream(data, type, url.c_str(), static_cast<std::uint32_t>(data.size())));
  host.Pump(seconds * 1000);
  for (const char* service : {"status", "geturl"}) {
    for (const BrowserCall& call : host.Calls(service)) {
      std::printf("%s %s %s\n", service, call.text.c_str(), call.target.c_str());
    }
  }
  std::printf("setwindow %d\n", host.SetWindow(false));
  std::printf("destroy %d\n", host.Destroy());
  std::printf("shutdown %d\n", host.Shutdown());
  return 0;
}
