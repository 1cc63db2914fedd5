// What the frame calls of the parts of the viewer that draw, move and
// select: one table of functions, each defaulting to one that does nothing
// (or answers "none"), so the frame runs on whatever of the viewer is there.
// The parts that provide a phase store their function here when they start;
// tests store recorders.
#pragma once

#include <cstdint>

#include "engine/viewpoint_record.h"

struct FramePhases {
  // --- Viewpoints (by default the engine's table and CurrentViewpoint)
  // The record of viewpoint `number` (0..50), or null when there is none.
  ViewpointRecord* (*viewpointRecord)(std::uint16_t number);
  // The number of the viewpoint the camera is loaded from.
  std::uint16_t (*currentViewpoint)();

  // --- The world
  // The world's root object (the first record of the world part's record
  // list), or null while no world is set up.
  std::uint8_t* (*worldRoot)();
  void (*updateObjectMotion)(std::uint8_t* root);
  void (*runObjectScripts)(std::uint8_t* root);
  // The object under the screen point (x, y), 0 when none.
  std::uint16_t (*pickObjectAt)(int x, int y);

  // --- One view
  void (*renderView)(std::uint8_t* root);
  // Lists 1 and 2 (underlay, overlay) start at their write positions, so only
  // what is queued from here on belongs to this view.
  void (*startViewDisplayLists)();
  // Sorts this view's frame list; list 0 then starts at the sorted group.
  void (*sortDisplayList)();
  // One text request of the display driver.
  void (*drawText)(std::int16_t x, std::int16_t y, std::uint16_t alignment, std::uint16_t font,
                   std::int16_t limit, std::uint8_t background, std::uint8_t colour, const char* text,
                   std::uint8_t flags);
  // Shows the script output and error windows when they asked to be shown,
  // and clears their requests.
  void (*showScriptWindows)();
  // Puts on the screen the buffer the previous frame drew.
  void (*presentFrame)();
  // How the next present puts the frame on the screen; the frame posts the
  // capture toggle of VIEW_FLAG_POST_CAPTURE_TOGGLE only while it is 0.
  std::uint8_t (*presentMode)();
  void (*drawBackdrop)();
  // Draws this frame's three lists into the buffer.
  void (*flushDrawLists)();
  void (*updateGauges)(std::uint16_t viewpoint);
  // Keeps list 0 of the view under the pointer: remembers its start and
  // buffer and gives the following views the second frame-list buffer; the
  // restore puts the remembered list back at the end of the frame.
  void (*keepPointerViewList)();
  void (*restorePointerViewList)();

  // --- The timing display
  // Opens the timing dialogue without a modal run; its variables' first word
  // is the address of the timing text.
  void (*openTimingDialogue)(std::uint32_t* variables);
  void (*closeTimingDialogue)();
  // Draws the open timing dialogue again over the frame just drawn, with the
  // figures of this frame.
  void (*redrawTimingDialogue)();
  // The template of the timing text (a system message), or null.
  const char* (*timingTemplate)();
  // Facets drawn in the last frame.
  std::uint32_t (*triangleCount)();

  // --- The message queue
  // Removes waiting keyboard (256-264) and pointer (512-521) messages.
  void (*removeInputMessages)();
};
extern FramePhases FrameCalls;

// Puts every entry back to its default.
void ResetFramePhases();
