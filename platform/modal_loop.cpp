#include "platform/modal_loop.h"

#include <glib.h>

#include "platform/message_queue.h"

namespace {

int g_depth = 0;
bool g_paintScheduled = false;

gboolean HandOverPaints(gpointer) {
  g_paintScheduled = false;
  if (g_depth > 0) DispatchQueuedPaints();
  return G_SOURCE_REMOVE;
}

}  // namespace

ModalLoop::ModalLoop() {
  ++g_depth;
  // A paint asked for before the loop began waits in the queue as well.
  PaintWhileModal();
}

ModalLoop::~ModalLoop() { --g_depth; }

void PaintWhileModal() {
  if (g_depth == 0 || g_paintScheduled) return;
  g_paintScheduled = true;
  g_idle_add(HandOverPaints, nullptr);
}
