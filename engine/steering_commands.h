// The built-in commands that move the user through the world: steps, turns
// and orbits of the camera, preset views along the six axes, going to the
// world's viewpoints, step sizes, zoom, and steering or triggering objects.
//
// Most camera commands act only for the local station (CurrentStation equal
// to LocalStation), so that in a multi-user session each station steers its
// own camera while every station applies the same object changes.
#pragma once

#include <cstdint>

#include "engine/frame_cycle.h"

// Puts the steering handlers into the CommandTable.
void AddSteeringCommands();

// The orbit: its distance R (-1: recompute before the next orbit step), the
// shift that keeps R within 32000, the orbit angles and centre, and whether
// the orbit angles are taken again from the camera (after any go-to).
struct OrbitState {
  std::int32_t distance;
  std::uint16_t shift;
  std::uint16_t yaw, pitch;
  std::int32_t centre[3];
  std::uint16_t recomputeAngles;
};
extern OrbitState Orbit;

// The depth and shift a preset view had when it last ended.
extern std::int16_t SavedOrthoDepth;
extern std::uint16_t SavedOrthoShift;

// Positions in the step tables that commands 87 and 71 cycle through.
extern int MovementStepIndex;
extern int RotationStepIndex;

// The world viewpoint whose motion path the view overlay shows, -1 for none
// (a command toggles it).
extern std::int16_t ShownMotionPath;

// The object each station picked last (service slot 200).
extern std::uint16_t PickedObjects[STATION_LIMIT];

// Back to how start-up leaves the steering state (tests).
void ResetSteeringState();
