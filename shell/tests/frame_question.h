// A question a test puts to a running viewer's frame to know it has handled
// everything sent to it before: the DDE initiation a starting viewer sends to
// learn whether a viewer runs. The frame handles what reaches it in turn, so
// once its answer is here, so is what the earlier messages did; a quit among
// them would have ended the viewer without an answer.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/dde_link.h"
#include "platform/testing/x_message_window.h"
#include "shell/dde_filter.h"

namespace viewer_run {

// True once the frame has answered `asker`. The frame answers only a few
// initiations a second: one it let go unanswered is sent again (each
// question under a topic of its own, so no late answer passes for another's);
// false when none came within about a minute.
inline bool FrameAnswers(XMessageWindow& asker, WindowHandle frame) {
  static int asked = 0;
  const std::string topic = "QUESTION " + std::to_string(++asked);
  const std::uintptr_t names = PackDdeParameter(DdeAddAtom(DDE_HELLO_APP), DdeAddAtom(topic.c_str()));
  for (int attempt = 0; attempt < 120; ++attempt) {
    PostWindowMessage(frame, WM_DDE_INITIATE, asker.handle(), names);
    for (;;) {
      const std::optional<ReceivedMessage> m = asker.Next(std::chrono::milliseconds(500));
      if (!m.has_value()) break;
      if (m->message == WM_DDE_ACK && m->wparam == frame && DdeAtomName(DdeParameterHigh(m->lparam)) == topic) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace viewer_run
