/*
 * Carries a world's path to the frame's caption: the path is cut to a file name, kept as the
 * document's title and joined to the window title.
 */
#include "shell/document.h"

#include "platform/main_window.h"
#include "shell/main_frame.h"
#include "shell/shell_strings.h"

CWinZWDDoc* TheDocument = nullptr;

std::string FrameCaption(const std::string& documentTitle) {
  if (documentTitle.empty()) return WINDOW_TITLE;
  return documentTitle + " - " + WINDOW_TITLE;
}

void CWinZWDDoc::SetTitle(const std::string& title) {
  title_ = title;
  if (MainFrame != nullptr) SetFrameTitle(MainFrame->window(), FrameCaption(title_).c_str());
}

void SetDocumentTitle(const char* path) {
  if (TheDocument == nullptr || path == nullptr) return;
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    // A path ending in a separator leaves an empty name, so the caption is the window title alone.
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  TheDocument->SetTitle(name);
}
