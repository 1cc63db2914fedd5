// The viewer's mode byte (`ViewModeByte`, service slot 265): what the view is
// doing at the moment. The viewer's start-up sets the running mode; every
// other mode is set by a library through the slot. Each reader compares the
// whole byte with the modes it serves and never tests single bits, so the
// byte holds one of the values below; any other value serves no reader.
//
//   0x00  before the view starts
//   0x10  a world runs
//   0x20  a library edits the world
//   0x30  a library edits one object
//   0x40  a library shows the world through the viewer's views
//   0x60  a library draws the screen itself
#pragma once

#include <cstdint>

// The engine's settings before the view has started.
constexpr std::uint8_t VIEW_MODE_NONE = 0x00;
// A world runs in the view: the only mode the viewer sets itself. Input
// devices, menus, viewpoint groups, gauges, display modes and the script
// window keywords act in it.
constexpr std::uint8_t VIEW_MODE_RUNNING = 0x10;
// A library edits the world: edits mark the world modified, a world set up
// again keeps its hidden layers and, with an orthographic depth, its
// viewpoints; a restart applies the input settings anew. Input devices and
// menus still act.
constexpr std::uint8_t VIEW_MODE_WORLD_EDITING = 0x20;
// A library edits one object: the default shape stays as it was, only the
// first object drawn gets overlay boxes, and the pointer movement device
// takes its second three axis pairs. Input devices still act.
constexpr std::uint8_t VIEW_MODE_OBJECT_EDITING = 0x30;
// A library shows the world through the viewer's views: viewpoint groups,
// display modes, gauges and the interlaced pointer act as while running,
// but no input device or menu does.
constexpr std::uint8_t VIEW_MODE_LIBRARY_VIEW = 0x40;
// A library draws the screen itself: nothing of the world is drawn, and the
// pointer may take world sprite 0.
constexpr std::uint8_t VIEW_MODE_NOTHING_DRAWN = 0x60;

// The numbers libraries write through slot 265.
static_assert(VIEW_MODE_RUNNING == 16 && VIEW_MODE_WORLD_EDITING == 32 && VIEW_MODE_OBJECT_EDITING == 48 &&
              VIEW_MODE_LIBRARY_VIEW == 64 && VIEW_MODE_NOTHING_DRAWN == 96);
