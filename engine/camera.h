// World viewpoints: the cameras' places in the object tree. The root's
// kind-17 record lists up to 100 of them; each names the object a camera
// rides, an orientation mode and a looped path of position and orientation
// keys. GoToViewpoint puts the camera on one; StepViewpointPath moves it one
// frame along the path.
#pragma once

#include <cstdint>

// Offsets in a world viewpoint entry.
constexpr int WVP_LENGTH = 0;
constexpr int WVP_OBJECT = 2;        // ridden object, 0xFFFF none
constexpr int WVP_CONTROLLED = 4;    // the object the object commands steer
constexpr int WVP_FIRE_C = 6;        // the fire command's words: 8, 10, then 6
constexpr int WVP_FIRE_A = 8;
constexpr int WVP_FIRE_B = 10;
constexpr int WVP_FRAME = 14;        // current frame of the path
constexpr int WVP_FRAME_COUNT = 16;  // frames of the path loop
constexpr int WVP_KEY_WORD = 18;     // bits 0-11 position keys, 12-15 orthographic shift
constexpr int WVP_ORIENTATION_KEYS = 20;
constexpr int WVP_DEFAULT_ZOOM = 22;
constexpr int WVP_FLAGS = 24;        // bits 0-2 vplock, 5-7 preset view 1..6
constexpr int WVP_INPUT_SETTINGS = 25;
constexpr int WVP_KEYS = 26;
constexpr int WVP_POSITION_KEY_SIZE = 16;
constexpr int WVP_ORIENTATION_KEY_SIZE = 12;

// Orientation key kinds; a kind below 0x8000 is a look-at key whose kind is
// the object its point is given in.
constexpr std::uint16_t KEY_ANGLES = 0x8000;
constexpr std::uint16_t KEY_ANGLES_LOCKED = 0x8001;
constexpr std::uint16_t KEY_LOOK_AHEAD = 0x8002;
constexpr std::uint16_t KEY_LOOK_AHEAD_BANK = 0x8003;

constexpr std::uint16_t ZOOM_LEAVE = 0xFFFF;
constexpr std::uint16_t ZOOM_DEFAULT = 0xFFFE;
constexpr std::int16_t ZOOM_NORMAL = 8192;

// The built-in default view, an entry that exists only in memory.
constexpr std::uint16_t DEFAULT_WORLD_VIEWPOINT = 100;
// The local station's last world viewpoint (service slot 238), 0xFF none.
constexpr std::uint8_t NO_WORLD_VIEWPOINT = 0xFF;
extern std::uint8_t LocalWorldViewpoint;

// The preset view: while OrthoDepth is nonzero the view is a parallel
// projection of depth OrthoDepth << OrthoShift, looking along axis
// direction PresetView (0..5).
extern std::int16_t OrthoDepth;
extern std::uint16_t OrthoShift;
extern std::uint16_t PresetView;

// Where the "return" commands put the camera back.
struct CameraHome {
  std::int32_t x, y, z;
  std::uint16_t pitch, yaw, roll;
};
extern CameraHome HomePosition;

// World viewpoint entry n (0..99 from the world's list, 100 the default view)
// with its length; null when there is none or it is too short to hold its
// fixed fields. Position and orientation key counts are what the entry's
// length holds of what it claims.
std::uint8_t* WorldViewpointEntry(int n, std::uint16_t* length = nullptr);
int PositionKeyCount(const std::uint8_t* entry, std::uint16_t length);
int OrientationKeyCount(const std::uint8_t* entry, std::uint16_t length);
// The object the camera of world viewpoint n rides, 0xFFFF none.
std::uint16_t WorldViewpointObject(int n);
// The default view's entry (viewpoint 100): no keys, a path of one frame.
extern std::uint8_t DefaultViewpointEntry[WVP_KEYS];
// The entry of the current station's world viewpoint, or null.
std::uint8_t* StationWorldViewpoint();

// Makes world viewpoint n the current station's and, for the local station,
// puts the camera on it (service slot 53).
void GoToViewpoint(int n);
// The eye (xview, yview, zview): the camera's position carried through the
// object it rides, with that object's angles into xviewr, yviewr, zviewr.
void PlaceCameraEye();
// Advances the camera one frame along its world viewpoint's path (slot 19).
void StepViewpointPath();

// Makes the default view's entry the scratch entry of a detached camera: it
// rides the root and steers `controlled`, on a path of one frame.
void MakeDetachedEntry(std::uint16_t controlled);

// Back to how start-up leaves the world-viewpoint state (tests).
void ResetCameraState();
