// Running a dialogue while the world keeps running: settings whose effect is
// best seen at once (the step sizes, the view) are edited in a modeless
// dialogue that stays on the screen while the world is drawn again after
// every change and the world's own keys still work. Cancel puts back every
// value the dialogue started with.
#pragma once

#include <cstdint>

// The variable block such a dialogue edits; its offsets are what the system
// dialogues' records use.
#pragma pack(push, 1)
struct WorldSettingsBlock {
  std::uint32_t movementStep;  // 0
  std::uint16_t unused;        // 4
  std::uint16_t displayDetail; // 6
  std::uint16_t cameraScale;   // 8, the camera's zoom
  std::uint8_t cameraLock;     // 10, the camera's viewpoint lock bits
  std::uint8_t backdropMode;   // 11
  std::uint16_t turningStep;   // 12
  std::uint32_t viewFlags;     // 14
};
#pragma pack(pop)
static_assert(sizeof(WorldSettingsBlock) == 18);

void RunDialogueWithWorld(const char* name);
// The callback for the world's events that are not commands, and for the
// dialogue's own results: an item's action value can be an engine command.
void DialogueWorldEvent(std::uint32_t code);
// Draws the world again into the frame (unless the view mode is 96); the
// open dialogues are drawn over it by the next turn of their run.
void RedrawWorldAndDialogues();

// The timing display's dialogue: opened without a modal run on the timing
// variables (their first word the address of the timing text), and closed.
void OpenTimingDialogue(std::uint32_t* variables);
void CloseTimingDialogue();
// Every frame draws the world over the whole view: the open timing dialogue
// is drawn again after it, with the figures of the frame.
void RedrawTimingDialogue();
// The template of the timing text.
const char* TimingTextTemplate();
