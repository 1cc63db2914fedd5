// Running a dialogue while the world keeps running, and the timing display.
#include "dialogue/world_dialogue.h"

#include <cstring>

#include "dialogue/dialogue_drawing.h"
#include "dialogue/dialogue_entry.h"
#include "dialogue/dialogue_index.h"
#include "dialogue/dialogue_records.h"
#include "dialogue/dialogue_run.h"
#include "engine/command_dispatch.h"
#include "engine/engine_settings.h"
#include "engine/event_drain.h"
#include "engine/event_ring.h"
#include "engine/frame_phases.h"
#include "engine/input_poll.h"
#include "engine/base/system_messages.h"
#include "engine/viewpoint_record.h"
#include "engine/world_clock.h"
#include "platform/address_space.h"
#include "world/memory_blocks.h"
#include "world_event.h"
#include "dialogue/dialogue_manager.h"
#include "engine/base/alert_box.h"

namespace {

// Lets a dialogue edit live engine settings by running it in short turns. Each turn copies the
// settings into a block, runs the dialogue on it, writes four values back, and then handles either
// the world's input or the dialogue's result. One snapshot taken before the first turn serves
// cancel. The timing display uses the same dialogue calls, but with the dialogue loop switched off
// while it opens and closes.
constexpr char TIMING_DIALOGUE[] = "MENU_V_TIMES";
constexpr std::uint32_t EVENT_NO_REDRAW = 0x43000035;
constexpr std::uint32_t EVENT_REDRAW_ONLY = 0x43000036;

WorldSettingsBlock CurrentSettings() {
  WorldSettingsBlock b{};
  b.movementStep = static_cast<std::uint32_t>(MovementStep);
  b.displayDetail = static_cast<std::uint16_t>(DetailBias);
  b.cameraScale = static_cast<std::uint16_t>(CameraRecord.zoom);
  b.cameraLock = CameraRecord.vplock;
  b.backdropMode = BackdropMode;
  b.turningStep = RotationStep;
  b.viewFlags = ViewFlags;
  return b;
}

// The four values a turn writes back into the engine.
void TakeEdited(const WorldSettingsBlock& b) {
  // The signed settings survive the unsigned block: a DetailBias of -3 is held as 65533 and
  // becomes -3 again.
  MovementStep = static_cast<std::int32_t>(b.movementStep);
  DetailBias = static_cast<std::int16_t>(b.displayDetail);
  CameraRecord.zoom = static_cast<std::int16_t>(b.cameraScale);
  RotationStep = b.turningStep;
}

// All seven, as the dialogue found them.
void PutBack(const WorldSettingsBlock& b) {
  TakeEdited(b);
  CameraRecord.vplock = b.cameraLock;
  BackdropMode = b.backdropMode;
  ViewFlags = b.viewFlags;
}

// Nothing is erased; the ring counts as empty once both indexes are equal.
void DropPendingEvents() { EventRingReadIndex = EventRingWriteIndex; }

}  // namespace

void RedrawWorldAndDialogues() {
  if (ViewModeByte == VIEW_MODE_NOTHING_DRAWN) return;
  FrameCalls.renderView(FrameCalls.worldRoot());
  FrameCalls.sortDisplayList();
  FrameCalls.drawBackdrop();
  FrameCalls.flushDrawLists();
  FrameCalls.updateGauges(0);
}

void DialogueWorldEvent(std::uint32_t code) {
  // The timer alert is tried first for every code, and when it reports non-zero the event is
  // neither dispatched nor followed by a redraw.
  if (ShowPendingTimerAlert() != 0 || code == EVENT_NO_REDRAW) return;
  if (code != EVENT_REDRAW_ONLY) DispatchCommand(static_cast<std::int16_t>(code & 0xFFFF));
  RedrawWorldAndDialogues();
}

void RunDialogueWithWorld(const char* name) {
  if (LocateDialogue(name) == nullptr) return;
  const WorldSettingsBlock kept = CurrentSettings();
  // The block lies in low memory, where its 32-bit address holds while the
  // dialogue stays open between the runs (a change of display mode records
  // the open dialogues' blocks so).
  auto* low = static_cast<WorldSettingsBlock*>(AllocateMemory(sizeof(WorldSettingsBlock)));
  if (low == nullptr) return;
  WorldSettingsBlock& block = *low;
  for (;;) {
    // Read again each turn, because a command handled in the last one may have changed the
    // settings and TakeEdited would write stale values over them.
    block = CurrentSettings();
    std::uint32_t r = 0;
    {
      // The inner braces end the scope before any world command is dispatched.
      const DialogueBlockScope scope(reinterpret_cast<std::uint8_t*>(&block), sizeof block);
      r = RunNamedDialogue(name);
    }
    TakeEdited(block);
    if (static_cast<std::int32_t>(r) < 0 || r == DIALOGUE_RESULT_NO_ACTION) {
      r = DIALOGUE_RESULT_NOTHING;
      // Older events go first, so the test below sees only what this PollInput adds.
      DropPendingEvents();
      const std::int16_t before = EventRingWriteIndex;
      PollInput();
      if (EventRingWriteIndex != before && EventRing[before].code != 0) {
        // A non-zero drain ends the run like a cancel; the dialogue is then closed here by name.
        if (DrainWorldEvents(DialogueWorldEvent) != 0) {
          r = static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL);
          CloseDialogueByName(name);
        }
      }
      DropPendingEvents();
      RedrawWorldAndDialogues();
    }
    if (r == static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL)) {
      // The old values must be back before the redraw, or the view would still show the edited
      // ones.
      PutBack(kept);
      RedrawWorldAndDialogues();
      break;
    }
    // Nothing is left to store on OK, since TakeEdited has already run this turn.
    if (r == static_cast<std::uint32_t>(DIALOGUE_RESULT_OK)) break;
    if (static_cast<std::int32_t>(r) < 1) continue;
    DialogueWorldEvent(r);
  }
  FreeMemory(low);
}

void OpenTimingDialogue(std::uint32_t* variables) {
  // The text the block's word points at is the engine's, lent to the display
  // to be read only; it keeps its length while the display stays open.
  DialogueLoans loans;
  if (variables != nullptr) loans.LendText(static_cast<const char*>(PointerFrom32(variables[0])));
  // The loans are declared before the scope and so are destroyed after it.
  const DialogueBlockScope scope(reinterpret_cast<std::uint8_t*>(variables), sizeof(std::uint32_t), &loans);
  const std::uint8_t savedLoop = DialogueLoopEnabled;
  DialogueLoopEnabled = 0;
  RunNamedDialogue(TIMING_DIALOGUE);
  // Restored rather than set to 1, so a caller that had the loop off keeps it off.
  DialogueLoopEnabled = savedLoop;
}

void RedrawTimingDialogue() {
  // Dialogue numbers start at 1, so DialogueCount itself is included.
  for (std::int16_t d = 1; d <= DialogueCount; ++d) {
    const char* name = OpenDialogueNameOf(d);
    if (name != nullptr && std::strcmp(name, TIMING_DIALOGUE) == 0) {
      DrawDialogue(d, 1);
      return;
    }
  }
}

void CloseTimingDialogue() {
  const std::uint8_t savedLoop = DialogueLoopEnabled;
  DialogueLoopEnabled = 0;
  CloseDialogueByName(TIMING_DIALOGUE);
  DialogueLoopEnabled = savedLoop;
}

const char* TimingTextTemplate() { return SystemMessage(TIMING_TEMPLATE_MESSAGE); }
