// While a modal window of the platform (a dialog, a property sheet, a file
// selector) runs a loop of its own, the program's loop does not turn, and
// the paint requests of the program's windows would wait in the queue until
// the modal window closed: a window that the modal one, or a window it
// opened, uncovered would go on showing the picture that lay over it. The
// modal loops hold a ModalLoop while they run; meanwhile every paint request
// is handed to its window at the loop's next idle moment, as the program's
// own loop would hand it.
#pragma once

class ModalLoop {
 public:
  ModalLoop();
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;
};

// For the windows' event handlers, after they queue a paint request: while
// a modal loop runs, the request is handed over at its next idle moment.
void PaintWhileModal();
