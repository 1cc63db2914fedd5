// NPORVN32: starting and stopping the viewer, and the texts that go with it.
#include "plugin/plugin_link.h"

#include <cerrno>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <string>

#include "platform/child_process.h"
#include "platform/desktop_link.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/tick.h"
#include "plugin/plugin_window.h"

namespace {

constexpr int kCloseAttempts = 11;
constexpr int kCloseWaitMs = 1000;
constexpr std::size_t kCommandLineMax = 259;

// The page shows nothing where the world should be: the browser's status
// line and the standard error say why.
void ReportViewerNotShown(CPluginWnd* bridge, const std::string& why) {
  const std::string text = "Orvane cannot show this world: " + why + ".";
  std::fprintf(stderr, "NPORVN32: %s\n", text.c_str());
  if (bridge != nullptr) bridge->ShowStatus(text.c_str());
}

}  // namespace

void SetBaseUrl(PluginInstance* record, const char* url) {
  record->baseUrl[0] = '\0';
  if (url == nullptr) return;
  std::size_t n = std::strlen(url);
  // A URL cut to the field would give a base that points elsewhere.
  if (n >= sizeof record->baseUrl) return;
  std::memcpy(record->baseUrl, url, n + 1);
  char* cut = std::strrchr(record->baseUrl, '/');
  if (cut == nullptr) cut = std::strrchr(record->baseUrl, '\\');
  if (cut != nullptr) *cut = '\0';
}

bool BuildViewerStart(WindowHandle pluginWindow, const char* tempFile, ViewerStart* out, std::string* why) {
  std::string ignored;
  if (why == nullptr) why = &ignored;
  if (tempFile == nullptr || tempFile[0] == '\0') {
    *why = "the world was not saved";
    return false;
  }
  char path[260];
  GetProfileString("preferences", "path", "", path, sizeof path, "Orvane.INI");
  const bool named = path[0] != '\0';
  if (!named) std::snprintf(path, sizeof path, "%s", "c:/windows");
  // Where the viewer is looked for, and how the user tells us another place.
  const std::string setting =
      named ? std::string("the folder \"") + path + "\" that \"path\" of section [preferences] in Orvane.INI names"
            : std::string("Orvane.INI names no viewer folder (\"path\" of section [preferences], which SETARA.EXE "
                          "writes), so the viewer was looked for in ") + path;
  std::string folder;
  if (MapPath(path, &folder) != 0 || !IsFolderPath(folder.c_str())) {
    *why = named ? setting + " does not exist" : setting + ", which does not exist";
    return false;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string program = folder + "/" + ResolveComponent(folder, "Orvane.EXE");
  if (!IsProgramFile(program.c_str())) {
    *why = named ? setting + " holds no Orvane.EXE that can be run" : setting + ", which holds no Orvane.EXE";
    return false;
  }
  if (program.size() >= sizeof out->program || folder.size() >= sizeof out->folder) {
    *why = "the viewer's folder has too long a name";
    return false;
  }
  std::snprintf(out->pluginSwitch, sizeof out->pluginSwitch, "%s%d", PLUGIN_WINDOW_SWITCH,
                static_cast<int>(static_cast<std::int32_t>(pluginWindow)));
  // The line the viewer reads: a longer one cut short would name another file.
  int length = std::snprintf(out->commandLine, sizeof out->commandLine, "%s/Orvane.EXE %s %s",
                             path, out->pluginSwitch, tempFile);
  if (length < 0 || static_cast<std::size_t>(length) > kCommandLineMax) {
    *why = "its command line would be longer than 259 characters";
    return false;
  }
  std::memcpy(out->program, program.c_str(), program.size() + 1);
  std::memcpy(out->folder, folder.c_str(), folder.size() + 1);
  return true;
}

void LaunchViewer(PluginInstance* record) {
  if (record->tempFile[0] == '\0') return;
  CPluginWnd* bridge = record->bridge;
  if (record->window == nullptr || record->window->window == nullptr || bridge == nullptr ||
      bridge->window() == 0) {
    return;
  }
  SetBaseUrl(record, record->stream != nullptr ? record->stream->url : nullptr);
  ViewerStart start;
  std::string why;
  if (!BuildViewerStart(bridge->window(), record->tempFile, &start, &why)) {
    ReportViewerNotShown(bridge, why);
    return;
  }

  // The program is started directly with its arguments: nothing in the
  // preference or the file name is ever read by a shell, and the browser's
  // own files and connections stay the browser's.
  const char* const argv[] = {start.program, start.pluginSwitch, record->tempFile, nullptr};
  // Each viewer a secret of its own. It goes on a pipe of the child's own:
  // not on the command line, not in a property, where any program could
  // read it.
  if (!bridge->NewRun()) {
    ReportViewerNotShown(bridge, "no secret for its messages could be made");
    return;
  }
  const ProcessId process = StartChildProcess(start.program, argv, start.folder, bridge->link().secret);
  if (process == 0) {
    ReportViewerNotShown(bridge, std::string(start.program) + " could not be started: " + std::strerror(errno));
    return;
  }
  record->process = process;

  WindowHandle frame = bridge->WaitForHello(process, VIEWER_HELLO_TIME_LIMIT_MS);
  if (frame == 0) {
    // Ended without answering, or still silent at the time limit.
    const bool ended = WaitForChildProcess(process, 0) == ProcessWait::ENDED;
    if (!ended) StopViewer(process, 0, &bridge->link());
    record->process = 0;
    bridge->Dispatch();
    ReportViewerNotShown(bridge, ended ? std::string(start.program) +
                                             " ended before it showed the world (its own message says why)"
                                       : std::string(start.program) + " did not answer within " +
                                             std::to_string(VIEWER_HELLO_TIME_LIMIT_MS / 1000) + " seconds");
    return;
  }
  bridge->SetViewer(frame);
  PostSealedWindowMessage(frame, PLUGIN_MSG_REPAINT, 0, 0, bridge->link());
  // Whatever the viewer sent while it started (status texts) is handled now.
  bridge->Dispatch();
}

void StopViewer(ProcessId process, WindowHandle viewer, SealedLink* link) {
  if (process <= 0) return;
  ProcessWait last = ProcessWait::TIMED_OUT;
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
    if (link != nullptr) PostSealedWindowMessage(viewer, WINDOW_MESSAGE_CLOSE, 0, 0, *link);
    last = WaitForChildProcess(process, kCloseWaitMs);
    if (last == ProcessWait::ENDED) return;
  }
  // A process we could not wait on may no longer be ours: it is left alone.
  if (last != ProcessWait::TIMED_OUT) return;
  KillChildProcess(process);
}

namespace {

// Whether a URL begins with a scheme ("http:", "mailto:"): a letter, then
// letters, digits, "+", "-" or ".", then a colon.
bool HasUrlScheme(const char* url) {
  if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
  for (const char* p = url + 1; *p != '\0'; ++p) {
    if (*p == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(*p)) && *p != '+' && *p != '-' && *p != '.') return false;
  }
  return false;
}

// A relative link as the browser will read it: no blank at its start and no
// control character anywhere.
bool IsPlainRelativeLink(const char* url) {
  if (url[0] == '\0' || url[0] == ' ') return false;
  for (const char* p = url; *p != '\0'; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool ResolveLinkUrl(const char* baseUrl, const char* url, char* out, std::size_t size) {
  if (url == nullptr || size == 0) return false;
  if (baseUrl == nullptr) baseUrl = "";
  const bool relative = url[0] != '/' && url[0] != '\\' && !HasUrlScheme(url);
  int length = 0;
  if (!relative) {
    length = std::snprintf(out, size, "%s%s", url[0] == '/' || url[0] == '\\' ? baseUrl : "", url);
  } else {
    // A link without a scheme, such as "b.zwd", goes to the browser as it is:
    // the browser resolves it against the page, with the page's own scheme.
    length = std::snprintf(out, size, "%s", url);
  }
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    out[0] = '\0';
    return false;
  }
  // A world's link is opened with the page's rights: no script or file links.
  // A browser drops blanks and control characters from a link before it reads
  // the scheme, so a relative link carries none that could make one.
  if (relative) return IsPlainRelativeLink(out);
  return IsAllowedLinkScheme(out);
}
