#include "installer/install_window.h"

#include <cerrno>
#include <cstring>

#include "installer/install_messages.h"
#include "installer/install_script.h"
#include "installer/install_state.h"
#include "platform/dialog.h"
#include "platform/dialog_message_box.h"
#include "platform/file_replace.h"
#include "platform/path_map.h"
#include "platform/plain_files.h"
#include "platform/profile.h"
#include "platform/text_case.h"
#include "platform/world_files.h"

namespace {

InstallWindow g_window;

// The system version this platform reports: the 32-bit line of 4.0 systems.
constexpr std::uint32_t kSystemVersion = 0x05650004;

constexpr int kLogLeft = 20, kLogTop = 140, kLogRight = 600, kLogBottom = 370;
constexpr int kBarLeft = 18, kBarTop = 417, kBarRight = 439, kBarBottom = 440;
constexpr int kBarWidth = 421;

std::uint32_t Read32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<std::uint32_t>(p[3]) << 24;
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::string ScriptCopyPath() { return std::string(Installer().windowsDir) + "\\setara.tmp"; }

void CloseScript() {
  g_window.scriptOpen = false;
  g_window.script.clear();
  g_window.scriptAt = 0;
  RemoveInstallFile(ScriptCopyPath().c_str());
}

[[noreturn]] void CannotOpenScript(const char* caption) {
  InstallerMessage(InstallText(IDS_CANNOT_OPEN_SCRIPT), caption);
  FatalInstallerExit();
}

// The script itself could not be read: a full destination drive is no
// reason for that, so the message says which file and why.
[[noreturn]] void ScriptNotReadable(const char* path, int error) {
  std::string text = "Fatal error - cannot open the installation script ";
  text += path;
  text += error == ENOENT ? ": the file does not exist. It belongs in the folder of SETARA.EXE."
                          : std::string(": ") + std::strerror(error) + ".";
  InstallerMessage(text.c_str(), path);
  FatalInstallerExit();
}

// The folders from `folder` up that are not there, deepest first.
std::vector<std::string> MissingFolders(std::string folder) {
  std::vector<std::string> missing;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  while (folder.size() > 1) {
    PathFacts facts;
    if (LookAtPath(folder.c_str(), false, &facts) != 0 || facts.kind != PathKind::NONE) break;
    missing.push_back(folder);
    const std::size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) break;
    folder.resize(slash == 0 ? 1 : slash);
  }
  return missing;
}

// Removes `folder` when it is a folder that holds nothing but empty folders
// (links are not followed); whatever holds a file stays.
void RemoveFoldersLeftEmpty(const std::string& folder) {
  PathFacts facts;
  if (LookAtPath(folder.c_str(), false, &facts) != 0 || facts.kind != PathKind::FOLDER) return;
  std::vector<std::string> below;
  if (FolderNames(folder.c_str(), &below) != 0) return;
  for (const std::string& name : below) RemoveFoldersLeftEmpty(folder + "/" + name);
  // Only an empty folder can be removed: one that still holds anything stays.
  RemoveEmptyFolder(folder.c_str());
}

// Removes each of `folders` (deepest first) that holds no file; a folder
// that holds anything, even what the user put there, stays. Only the
// folders the run made are looked into: in the folders above, start-up made
// nothing but the next one down.
void RemoveEmptyFolders(const std::vector<std::string>& folders, bool below) {
  for (const std::string& folder : folders) {
    if (below) {
      RemoveFoldersLeftEmpty(folder);
    } else {
      RemoveEmptyFolder(folder.c_str());
    }
  }
}

}  // namespace

InstallWindow& MainInstallWindow() { return g_window; }

void AddLogLine(const char* text) {
  InstallWindow& w = g_window;
  int capacity = w.logCapacity < INSTALL_LOG_LINES ? w.logCapacity : INSTALL_LOG_LINES;
  if (capacity < 1) capacity = 1;
  if (w.logCount >= capacity) {
    for (int i = 0; i + 1 < capacity; ++i) w.logLines[i] = std::move(w.logLines[i + 1]);
    w.logCount = capacity - 1;
  }
  w.logLines[w.logCount] = text != nullptr ? text : "";
  ++w.logCount;
  // The log on standard output stays where the installer was started from
  // after the window has gone, and is all there is without a display.
  std::printf("%s\n", text != nullptr ? text : "");
  std::fflush(stdout);
  RepaintInstallWindow();
}

void RepaintInstallWindow() { RepaintPictureWindow(); }

void EndInstallWindow(int result) {
  if (g_window.ended) return;
  g_window.ended = true;
  g_window.result = result;
  EndPictureWindow(result);
}

void PaintInstallWindow(InstallCanvas& canvas) {
  InstallWindow& w = g_window;
  if (w.splashBitmap.size() == static_cast<std::size_t>(INSTALL_WINDOW_WIDTH) * INSTALL_WINDOW_HEIGHT) {
    canvas.DrawPixels(w.splashBitmap.data(), INSTALL_WINDOW_WIDTH, INSTALL_WINDOW_HEIGHT);
  }
  w.lineHeight = canvas.TextHeight(InstallText(IDS_INITIALISING)) + 2;
  if (w.lineHeight < 1) w.lineHeight = 1;
  w.logCapacity = (kLogBottom - kLogTop) / w.lineHeight;
  // The log never holds more lines than it has room for.
  if (w.logCapacity > INSTALL_LOG_LINES) w.logCapacity = INSTALL_LOG_LINES;
  if (w.logCount > w.logCapacity) {
    int drop = w.logCount - w.logCapacity;
    for (int i = 0; i < w.logCapacity; ++i) w.logLines[i] = std::move(w.logLines[i + drop]);
    for (int i = w.logCapacity; i < w.logCount; ++i) w.logLines[i].clear();
    w.logCount = w.logCapacity;
  }
  PaintInstallLog(canvas);
}

std::vector<std::string> WrapLogLine(InstallCanvas& canvas, const std::string& text, int width) {
  std::vector<std::string> rows;
  std::string row;
  auto fits = [&](const std::string& candidate) { return canvas.TextWidth(candidate.c_str()) <= width; };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end < text.size() ? end + 1 : end;
    std::string joined = row.empty() ? word : row + " " + word;
    if (fits(joined)) {
      row = joined;
      continue;
    }
    if (!row.empty()) rows.push_back(row);
    row.clear();
    // A word wider than the log (a long path) is cut where the width ends.
    while (!fits(word)) {
      std::size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      rows.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    row = word;
  }
  if (!row.empty() || rows.empty()) rows.push_back(row);
  return rows;
}

void PaintInstallLog(InstallCanvas& canvas) {
  const InstallWindow& w = g_window;
  canvas.FillRect(kLogLeft, kLogTop, kLogRight, kLogBottom, 0x000000);
  int lines = w.logCapacity < INSTALL_LOG_LINES ? w.logCapacity : INSTALL_LOG_LINES;
  // A line wider than the log goes on in the rows below it; when the rows
  // outnumber the room, the newest are the ones shown.
  std::vector<std::string> rows;
  for (int i = 0; i < w.logCount && i < INSTALL_LOG_LINES; ++i) {
    for (std::string& row : WrapLogLine(canvas, w.logLines[i], kLogRight - kLogLeft)) rows.push_back(std::move(row));
  }
  const std::size_t first = rows.size() > static_cast<std::size_t>(lines) ? rows.size() - lines : 0;
  for (int i = 0; i < lines; ++i) {
    int top = kLogTop + i * w.lineHeight;
    int bottom = top + w.lineHeight;
    if (bottom > kLogBottom - 1) bottom = kLogBottom - 1;
    const std::size_t row = first + static_cast<std::size_t>(i);
    canvas.DrawText(kLogLeft, top, kLogRight, bottom, row < rows.size() ? rows[row].c_str() : "", 0xFFFFFF, false);
  }
  const InstallState& state = Installer();
  if (state.filesTotal != 0) {
    long long done = state.filesDone, total = state.filesTotal;
    int right = static_cast<int>(kBarLeft + done * kBarWidth / total);
    canvas.FillRect(kBarLeft, kBarTop, right, kBarBottom, 0x000000);
    canvas.FillRect(right + 1, kBarTop, kBarRight, kBarBottom, 0xC0C0C0);
    char percent[32];
    std::snprintf(percent, sizeof percent, "%lld%%", done * 100 / total);
    canvas.DrawText(kBarLeft, kBarTop, kBarRight, kBarBottom, percent, 0xFFFFFF, true);
  }
}

bool LoadSplashBitmap(const std::uint8_t* dib, std::size_t size, std::vector<std::uint32_t>* pixels,
                      int* width, int* height, std::vector<std::uint8_t>* palette) {
  if (dib == nullptr || size < 40) return false;
  std::uint32_t headerSize = Read32(dib);
  std::int32_t w = static_cast<std::int32_t>(Read32(dib + 4));
  std::int32_t h = static_cast<std::int32_t>(Read32(dib + 8));
  unsigned bits = static_cast<unsigned>(dib[14] | dib[15] << 8);
  std::uint32_t compression = Read32(dib + 16);
  std::uint32_t used = Read32(dib + 32);
  if (headerSize < 40 || headerSize > size || compression != 0) return false;
  bool bottomUp = h > 0;
  if (h < 0) h = -h;
  if (w <= 0 || h <= 0 || w > 8192 || h > 8192) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  std::size_t colours = 0;
  if (bits <= 8) {
    colours = used != 0 && used < (1u << bits) ? used : (1u << bits);
  }
  std::size_t tableEnd = headerSize + colours * 4;
  std::size_t stride = ((static_cast<std::size_t>(w) * bits + 31) / 32) * 4;
  if (tableEnd > size || stride * static_cast<std::size_t>(h) > size - tableEnd) return false;
  palette->clear();
  if (bits <= 8) {
    palette->assign(static_cast<std::size_t>(1u << bits) * 3, 0);
    for (std::size_t i = 0; i < colours; ++i) {
      const std::uint8_t* q = dib + headerSize + i * 4;
      (*palette)[i * 3] = q[2];
      (*palette)[i * 3 + 1] = q[1];
      (*palette)[i * 3 + 2] = q[0];
    }
  }
  pixels->assign(static_cast<std::size_t>(w) * h, 0);
  const std::uint8_t* bitsStart = dib + tableEnd;
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = bitsStart + stride * static_cast<std::size_t>(bottomUp ? h - 1 - y : y);
    for (std::int32_t x = 0; x < w; ++x) {
      std::uint32_t rgb;
      if (bits <= 8) {
        std::size_t bitPos = static_cast<std::size_t>(x) * bits;
        unsigned index = row[bitPos / 8] >> (8 - bits - bitPos % 8) & ((1u << bits) - 1);
        const std::uint8_t* c = &(*palette)[index * 3];
        rgb = static_cast<std::uint32_t>(c[0]) << 16 | c[1] << 8 | c[2];
      } else {
        const std::uint8_t* p = row + static_cast<std::size_t>(x) * (bits / 8);
        rgb = static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
      }
      (*pixels)[static_cast<std::size_t>(y) * w + x] = rgb;
    }
  }
  *width = w;
  *height = h;
  return true;
}

std::vector<std::uint8_t> SplashBitmapResource() {
  // A night-blue sky that lightens towards a horizon band, in 256 colours.
  std::vector<std::uint8_t> dib;
  Put32(dib, 40);
  Put32(dib, INSTALL_WINDOW_WIDTH);
  Put32(dib, INSTALL_WINDOW_HEIGHT);
  dib.push_back(1);
  dib.push_back(0);
  dib.push_back(8);
  dib.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  for (int i = 0; i < 256; ++i) {
    dib.push_back(static_cast<std::uint8_t>(96 + i * 159 / 255));  // blue
    dib.push_back(static_cast<std::uint8_t>(16 + i * 120 / 255));  // green
    dib.push_back(static_cast<std::uint8_t>(8 + i * 64 / 255));    // red
    dib.push_back(0);
  }
  for (int y = 0; y < INSTALL_WINDOW_HEIGHT; ++y) {
    int fromTop = INSTALL_WINDOW_HEIGHT - 1 - y;
    for (int x = 0; x < INSTALL_WINDOW_WIDTH; ++x) {
      int shade = fromTop * 255 / (INSTALL_WINDOW_HEIGHT - 1);
      if ((x * 7 + fromTop * 13) % 97 == 0 && fromTop < 120) shade = 255;  // stars
      dib.push_back(static_cast<std::uint8_t>(shade));
    }
  }
  return dib;
}

bool RestartAllowedFor(const char* commandLine) {
  return commandLine == nullptr || !EqualIgnoringCase(commandLine, "/norestart");
}

void StartInstallWindow(const char* programPath, bool restartAllowed) {
  InstallWindow& w = g_window;
  InstallState& state = Installer();
  ResetInstallState(state);
  CopyText(state.platformWord, sizeof state.platformWord, PlatformWordOf(kSystemVersion));

  for (std::string& line : w.logLines) line.clear();
  w.logCount = 0;
  w.logCapacity = 20;
  w.done = false;
  w.finished = false;
  w.ended = false;
  w.result = 0;
  w.stepRunning = false;
  w.restartAllowed = restartAllowed;

  std::vector<std::uint8_t> dib = SplashBitmapResource();
  int width = 0, height = 0;
  if (!LoadSplashBitmap(dib.data(), dib.size(), &w.splashBitmap, &width, &height, &w.splashPalette)) {
    w.splashBitmap.clear();
  }

  w.madeAtStart = MissingFolders(WindowsDirectory());
  MakePlainFolders(WindowsDirectory().c_str());
  UnmapPath(WindowsDirectory().c_str(), state.windowsDir, sizeof state.windowsDir);
  CopyText(state.systemDir, sizeof state.systemDir, (std::string(state.windowsDir) + "\\SYSTEM").c_str());
  CopyText(state.sourceDir, sizeof state.sourceDir, FolderOfPath(programPath).c_str());
  // A data folder cut to fit would be another folder: none is offered then.
  if (const std::string data = UserDataFolder(); data.size() < sizeof state.dataDir) {
    CopyText(state.dataDir, sizeof state.dataDir, data.c_str());
  }
  char current[INSTALL_PATH_SIZE];
  if (GetCurrentFolder(current, sizeof current) && current[1] == ':' &&
      AsciiUpper(current[0]) >= 'C') {
    state.askDisk = false;
  }

  std::string scriptPath = std::string(state.sourceDir) + "\\setara.dat";
  std::string mappedScript = MappedPath(scriptPath.c_str());
  std::string text;
  errno = ENOENT;
  if (mappedScript.empty() || ReadFileText(mappedScript.c_str(), &text) != 1) {
    ScriptNotReadable(scriptPath.c_str(), errno);
  }
  std::string mappedCopy = MappedPath(ScriptCopyPath().c_str());
  // The copy is made new: a copy left by an earlier run goes first, and a
  // link put under its name is removed, never written through.
  RemoveInstallFile(ScriptCopyPath().c_str());
  // A copy cut short by a full disk would run half a script: the script
  // runs from the copy as read back, and only when it is the whole script.
  if (mappedCopy.empty() || WriteNewFile(mappedCopy.c_str(), text.data(), text.size()) != 0 ||
      ReadFileText(mappedCopy.c_str(), &w.script) != 1 || w.script != text) {
    CannotOpenScript(state.installDir);
  }
  w.scriptAt = 0;
  w.scriptOpen = true;
}

void InstallWindowTimer() {
  if (g_window.stepRunning) return;
  g_window.stepRunning = true;
  RunScriptStep();
  g_window.stepRunning = false;
}

void InstallWindowRightClick() { RunScriptStep(); }

void InstallWindowButton() { EndInstallWindow(g_window.finished ? DIALOG_ID_OK : DIALOG_ID_CANCEL); }

void InstallWindowClose() {
  CloseScript();
  EndInstallWindow(g_window.finished ? DIALOG_ID_OK : DIALOG_ID_CANCEL);
}

PictureWindowCalls InstallWindowCalls = {};

int RunInstaller(const char* programPath, const char* commandLine) {
  StartInstallWindow(programPath, RestartAllowedFor(commandLine));
  static const PictureWindowSpec spec = {
      INSTALL_WINDOW_WIDTH, INSTALL_WINDOW_HEIGHT, InstallText(IDS_INSTALL_TITLE), "E&xit", 500, 414,
      120, 28, 100};
  int result = RunPictureWindow(spec, InstallWindowCalls);
  // The script copy goes whichever way the window ended, and with it the
  // settings folder when start-up made it for the copy alone.
  CloseScript();
  RemoveEmptyFolders(g_window.madeAtStart, false);
  if (result == DIALOG_ID_OK) return 0;
  const InstallState& state = Installer();
  RemoveEmptyFolders(std::vector<std::string>(state.createdFolders.rbegin(), state.createdFolders.rend()), true);
  const std::string text = CancelledText(state);
  AddLogLine(text.c_str());
  // Without a display the log's line is the one word there is.
  if (!state.noDisplay) ShowMessageBox(text.c_str(), state.title, MESSAGE_BOX_ICON_EXCLAMATION);
  return 1;
}

std::string CancelledText(const InstallState& state) {
  std::string text = state.noDisplay
                         ? "No display to ask which parts to install and where: the installation was cancelled"
                         : "The installation was cancelled";
  if (state.filesChanged == 0 && !state.settingsChanged) return text + "; nothing was changed.";
  text += " before its end. By then it had ";
  if (state.filesChanged != 0) {
    text += "installed, removed or renamed " + std::to_string(state.filesChanged) +
            (state.filesChanged == 1 ? " file in " : " files in ") + state.installDir;
    if (state.settingsChanged) text += " and ";
  }
  if (state.settingsChanged) text += "written settings";
  return text + ", which stay so: the program there may not work until an installation runs to its end.";
}
