// The viewer's one document. The world lives in the part banks; the document
// only carries the window title.
#pragma once

#include <string>

class CWinZWDDoc {
 public:
  void SetTitle(const std::string& title);
  const std::string& title() const { return title_; }
  void SetPathName(const std::string& path) { pathName_ = path; }
  const std::string& pathName() const { return pathName_; }

 private:
  std::string title_;
  std::string pathName_;
};

// The one document, null before the application made it.
extern CWinZWDDoc* TheDocument;

// The frame's caption: the document's title, a dash and the window title
// (only the window title while the document has none).
std::string FrameCaption(const std::string& documentTitle);

// Sets the document's title to what follows the last separator ("\" or
// "/") of `path`, or to the whole path when it has none: the world's file
// name (called after a world loads, and at start-up).
void SetDocumentTitle(const char* path);
