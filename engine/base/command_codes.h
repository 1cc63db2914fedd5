// The command codes: the 16-bit numbers that keys, pointer zones, menus,
// dialogue items, input devices, the shell and scripts bind to, and that the
// command dispatcher turns into actions. A code posted as an event travels
// as CommandEvent(code).
//
//   0x8000-0x807F  user command script (code & 0x7F); up to 0x8FFF nothing
//   0x4000-0x7FFF  flag store: GlobalFlags[(code >> 8) & 0x3F] = code & 0xFF
//   0xE000-0xFFFF  the application hook for world events
//   0-351          the built-in command of the CommandTable
//   anything else  nothing
#pragma once

// ---- Ranges -------------------------------------------------------------------
constexpr int COMMAND_TABLE_SIZE = 352;  // the built-in codes are 0 to 351
constexpr int COMMAND_FIRST_FLAG_STORE = 0x4000;
constexpr int COMMAND_LAST_FLAG_STORE = 0x7FFF;
constexpr int COMMAND_FIRST_USER = 0x8000;
constexpr int COMMAND_LAST_USER = 0x807F;
constexpr int COMMAND_LAST_USER_RANGE = 0x8FFF;  // the rest of the user range does nothing
constexpr int COMMAND_FIRST_APPLICATION = 0xE000;

// ---- Built-in commands ------------------------------------------------------
// The controlled object and the camera (a first and last code per group).
constexpr int COMMAND_FIRST_OBJECT_TURN = 1;
constexpr int COMMAND_LAST_OBJECT_TURN = 6;
constexpr int COMMAND_FIRST_OBJECT_PUSH = 8;
constexpr int COMMAND_LAST_OBJECT_PUSH = 13;
constexpr int COMMAND_FIRST_OBJECT_DRIVE = 16;  // stops the drive; 17-22 change it
constexpr int COMMAND_LAST_OBJECT_DRIVE = 22;
// The camera along the world axes.
constexpr int COMMAND_MOVE_Y_PLUS = 24;
constexpr int COMMAND_MOVE_Y_MINUS = 25;
constexpr int COMMAND_MOVE_X_PLUS = 26;
constexpr int COMMAND_MOVE_X_MINUS = 27;
constexpr int COMMAND_MOVE_Z_PLUS = 28;
constexpr int COMMAND_MOVE_Z_MINUS = 29;
// World viewpoint (code - 32) x 10.
constexpr int COMMAND_FIRST_TENTH_VIEWPOINT = 32;
constexpr int COMMAND_LAST_TENTH_VIEWPOINT = 41;
// The key-repeat command: the input poll repeats the last command.
constexpr int COMMAND_REPEAT = 46;
constexpr int COMMAND_CLEAR_STATUS_LINES = 47;
constexpr int COMMAND_FIRE = 48;
constexpr int COMMAND_RELEASE_OBJECT = 49;
// Trigger the picked object (trigger bit 0); 272-287 trigger bits 0-15.
constexpr int COMMAND_TRIGGER = 50;
constexpr int COMMAND_NETWORK_CONTROL = 51;
constexpr int COMMAND_DIALOGUE_EVENT = 57;
constexpr int COMMAND_POINTER_CAPTURE = 58;
constexpr int COMMAND_STATISTICS = 59;
constexpr int COMMAND_SHOWN_PATH = 60;
constexpr int COMMAND_EXIT = 62;
constexpr int COMMAND_RESTART = 63;
// Camera turns: level the view, then yaw, pitch and roll by the angle step.
constexpr int COMMAND_LEVEL_VIEW = 64;
constexpr int COMMAND_YAW_MINUS = 65;
constexpr int COMMAND_YAW_PLUS = 66;
constexpr int COMMAND_PITCH_MINUS = 67;
constexpr int COMMAND_PITCH_PLUS = 68;
constexpr int COMMAND_ROLL_PLUS = 69;
constexpr int COMMAND_ROLL_MINUS = 70;
constexpr int COMMAND_CYCLE_ANGLE_STEP = 71;
constexpr int COMMAND_STEPS = 72;
// Along the rolled horizon and along the view.
constexpr int COMMAND_MOVE_RIGHT = 75;
constexpr int COMMAND_MOVE_LEFT = 76;
constexpr int COMMAND_MOVE_FORWARD = 77;
constexpr int COMMAND_MOVE_BACK = 78;
constexpr int COMMAND_TURN_ROUND = 79;
constexpr int COMMAND_STATION_VIEWPOINT = 80;
constexpr int COMMAND_MOVE_UP = 81;
constexpr int COMMAND_MOVE_DOWN = 82;
// Level moves: sideways, forward and back.
constexpr int COMMAND_LEVEL_RIGHT = 83;
constexpr int COMMAND_LEVEL_LEFT = 84;
constexpr int COMMAND_LEVEL_FORWARD = 85;
constexpr int COMMAND_LEVEL_BACK = 86;
constexpr int COMMAND_CYCLE_STEP = 87;
// Round the centre of the object the camera rides.
constexpr int COMMAND_ORBIT_PITCH_PLUS = 88;
constexpr int COMMAND_ORBIT_PITCH_MINUS = 89;
constexpr int COMMAND_ORBIT_YAW_MINUS = 90;
constexpr int COMMAND_ORBIT_YAW_PLUS = 91;
// In a preset view: along its first and its second axis.
constexpr int COMMAND_PRESET_FIRST_AXIS_PLUS = 92;
constexpr int COMMAND_PRESET_FIRST_AXIS_MINUS = 93;
constexpr int COMMAND_PRESET_SECOND_AXIS_PLUS = 94;
constexpr int COMMAND_PRESET_SECOND_AXIS_MINUS = 95;
constexpr int COMMAND_FIRST_SINGLE_VIEWPOINT = 96;
constexpr int COMMAND_LAST_SINGLE_VIEWPOINT = 105;
// Single-user drain results 0x4D000002 and 0x4D000003 (264 gives 0x4D000001).
constexpr int COMMAND_CONTROL_RESULT_2 = 106;
constexpr int COMMAND_CONTROL_RESULT_3 = 107;
constexpr int COMMAND_PREVIOUS_DISPLAY_MODE = 109;
constexpr int COMMAND_NEXT_DISPLAY_MODE = 110;
constexpr int COMMAND_DETACH = 111;
constexpr int COMMAND_DETAIL_BIAS = 112;
constexpr int COMMAND_NEXT_VIEWPOINT = 113;
constexpr int COMMAND_PAUSE = 114;
// Toggle the camera's lock bits 4 (x), 2 (y) and 1 (z).
constexpr int COMMAND_LOCK_X = 115;
constexpr int COMMAND_LOCK_Y = 116;
constexpr int COMMAND_LOCK_Z = 117;
constexpr int COMMAND_ZOOM_OUT = 118;
constexpr int COMMAND_ZOOM_IN = 119;
constexpr int COMMAND_NEXT_BACKDROP = 120;
constexpr int COMMAND_INPUT_DEVICES = 121;
constexpr int COMMAND_RESTART_INPUT_DEVICES = 122;
constexpr int COMMAND_CENTRE_CROSS = 123;
constexpr int COMMAND_FIXED_PICK_POINT = 124;
constexpr int COMMAND_END_EVENTS = 127;
// Item (code - 127) of the current menu dialogue.
constexpr int COMMAND_FIRST_MENU_ITEM = 128;
constexpr int COMMAND_LAST_MENU_ITEM = 159;
// World viewpoint code - 160.
constexpr int COMMAND_FIRST_VIEWPOINT = 160;
constexpr int COMMAND_LAST_VIEWPOINT = 259;
// The command word of the service record becomes -1, 1, minus the size
// word, or the size word.
constexpr int COMMAND_WORD_MINUS_ONE = 260;
constexpr int COMMAND_WORD_ONE = 261;
constexpr int COMMAND_WORD_MINUS_SIZE = 262;
constexpr int COMMAND_WORD_SIZE = 263;
constexpr int COMMAND_CONTROL_RESULT_1 = 264;
constexpr int COMMAND_LOWER_DETAIL = 268;
constexpr int COMMAND_RAISE_DETAIL = 269;
constexpr int COMMAND_RATES = 270;
constexpr int COMMAND_RESTART_INPUT_DEVICES_B = 271;
constexpr int COMMAND_FIRST_TRIGGER_BIT = 272;
constexpr int COMMAND_LAST_TRIGGER_BIT = 287;
// Preset views from the six axis directions, and their end.
constexpr int COMMAND_FIRST_PRESET_VIEW = 288;
constexpr int COMMAND_LAST_PRESET_VIEW = 293;
constexpr int COMMAND_END_PRESET_VIEW = 294;
constexpr int COMMAND_CLEAR_SCRIPT_WINDOW_WORD = 295;
constexpr int COMMAND_HELP = 296;
constexpr int COMMAND_MULTI_USER = 297;
constexpr int COMMAND_ABOUT = 299;
constexpr int COMMAND_INTERLACED = 301;
constexpr int COMMAND_OPEN_WORLD = 320;
constexpr int COMMAND_NEW_WORLD = 326;
constexpr int COMMAND_CLOSE_SCRIPT_ERROR_WINDOW = 344;
constexpr int COMMAND_CLOSE_SCRIPT_OUTPUT_WINDOW = 345;
constexpr int COMMAND_STOP_FAILED_OBJECT = 346;

// The commands that act on the picked object: whoever posts or runs one first
// makes the object under the pointer the event's parameter.
constexpr bool TriggersPickedObject(int code) {
  return code == COMMAND_TRIGGER || (code >= COMMAND_FIRST_TRIGGER_BIT && code <= COMMAND_LAST_TRIGGER_BIT);
}
