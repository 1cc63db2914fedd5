// The driver interface between the viewer and every driver library.
//
// A driver is a table of 32 functions. Every slot takes one pointer-sized
// argument and returns a pointer-sized value, usually the address of a static
// record of the driver that stays valid until the driver's next call. Slots a
// driver does not fill hold DefaultDriverSlot, so any slot of any driver may be
// called. Records below that cross the interface are byte layouts: addresses
// in them are 32-bit fields (see platform/address_space.h), which is why every
// table, request and settings record handed to a driver lies below 4 GiB.
#pragma once

#include <atomic>
#include <cstdint>

// ---------------------------------------------------------------------------
// Tables and classes

using DriverWord = std::uintptr_t;
using DriverSlot = DriverWord (*)(DriverWord argument);

constexpr int DRIVER_SLOT_COUNT = 32;
constexpr int DRIVER_CLASS_COUNT = 10;
constexpr int DRIVERS_PER_CLASS = 16;

// The filler of every slot a driver leaves alone: it answers with its argument.
inline DriverWord DefaultDriverSlot(DriverWord argument) { return argument; }

struct DriverTable {
  DriverSlot slot[DRIVER_SLOT_COUNT];
};

inline void FillDefaultDriverSlots(DriverTable* table) {
  for (DriverSlot& s : table->slot) s = DefaultDriverSlot;
}

// Class numbers. Classes 2 and 7 exist in the class table but no driver of the
// system's library serves them.
constexpr std::uint16_t DRIVER_CLASS_KEYBOARD = 0;
constexpr std::uint16_t DRIVER_CLASS_MOUSE = 1;
constexpr std::uint16_t DRIVER_CLASS_DISPLAY = 3;
constexpr std::uint16_t DRIVER_CLASS_TIMER = 4;
constexpr std::uint16_t DRIVER_CLASS_INPUT = 5;
constexpr std::uint16_t DRIVER_CLASS_SOUND = 6;
constexpr std::uint16_t DRIVER_CLASS_NETWORK = 8;
constexpr std::uint16_t DRIVER_CLASS_SERIAL = 9;

// The viewer's table of registered drivers: per class up to 16 tables in
// registration order (null when empty) and the count of each class. The
// tables belong to the libraries; the viewer clears this table before it
// unloads them.
struct DriverClassTable {
  DriverTable* table[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
  std::uint16_t count[DRIVER_CLASS_COUNT];
};

// Slots shared by every class.
constexpr int DRIVER_SLOT_OPEN = 0;   // null: describe only; DriverInitRecord: open
constexpr int DRIVER_SLOT_CLOSE = 2;  // argument 0, result ignored

// Keyboard (class 0).
constexpr int KEYBOARD_SLOT_CONFIGURE = 1;
constexpr int KEYBOARD_SLOT_TEST_KEY = 3;
constexpr int KEYBOARD_SLOT_READ_KEY = 4;
// Mouse (class 1).
constexpr int MOUSE_SLOT_SET_RANGE = 1;
constexpr int MOUSE_SLOT_POLL = 3;
// Display (class 3).
constexpr int DISPLAY_SLOT_SET_MODE = 1;
constexpr int DISPLAY_SLOT_FILL_SPANS = 3;
constexpr int DISPLAY_SLOT_DRAW_LINE = 4;
constexpr int DISPLAY_SLOT_DRAW_TEXT = 5;
constexpr int DISPLAY_SLOT_DRAW_PICTURE = 6;
constexpr int DISPLAY_SLOT_DRAW_SPRITE = 7;
constexpr int DISPLAY_SLOT_RESTORE_SPRITE = 8;
constexpr int DISPLAY_SLOT_PRESENT = 9;
constexpr int DISPLAY_SLOT_SET_PALETTE = 10;
constexpr int DISPLAY_SLOT_DRAW_POLYGON = 11;
constexpr int DISPLAY_SLOT_DRAW_LIST = 12;
constexpr int DISPLAY_SLOT_RENDER_VIEW = 14;
constexpr int DISPLAY_SLOT_SET_COLOUR_TABLE = 15;
constexpr int DISPLAY_SLOT_SET_SPRITE_BANK = 16;
constexpr int DISPLAY_SLOT_REDRAW_LIST = 17;
constexpr int DISPLAY_SLOT_SET_TARGET = 18;
constexpr int DISPLAY_SLOT_PALETTE_CHANGED = 19;
// Timer (class 4).
constexpr int TIMER_SLOT_GET_TICKS = 1;
constexpr int TIMER_SLOT_ADD = 3;
constexpr int TIMER_SLOT_REMOVE = 4;
constexpr int TIMER_SLOT_GET_DATE_TIME = 5;  // after each blocking file operation
constexpr int TIMER_SLOT_PAUSE = 6;          // before each blocking file operation
// The viewer's 100 ms message timer, with the tick count: drives a timer
// driver that runs without its timer thread, and does nothing otherwise.
constexpr int TIMER_SLOT_MESSAGE_TICK = 7;
// Input devices (class 5).
constexpr int INPUT_SLOT_CONFIGURE = 1;
constexpr int INPUT_SLOT_POLL = 3;
// Sound (class 6).
constexpr int SOUND_SLOT_SET_BANK = 1;
constexpr int SOUND_SLOT_PLAY = 3;
constexpr int SOUND_SLOT_STOP_ALL = 4;
// Why the last open failed: a text for the user (the device and the
// system's reason), or 0 when the open succeeded or the driver cannot say.
constexpr int SOUND_SLOT_OPEN_FAILURE = 5;
constexpr int SOUND_SLOT_CONTROL_VOICE = 6;
constexpr int SOUND_SLOT_MIX = 7;
// Network (class 8).
constexpr int NETWORK_SLOT_SET_PARAMETERS = 1;
constexpr int NETWORK_SLOT_EXCHANGE = 3;
constexpr int NETWORK_SLOT_CONTROL = 4;
// Serial (class 9).
constexpr int SERIAL_SLOT_SET_ALLOCATOR = 1;
constexpr int SERIAL_SLOT_OPEN_PORT = 3;
constexpr int SERIAL_SLOT_CLOSE_PORT = 4;
constexpr int SERIAL_SLOT_WRITE = 5;
constexpr int SERIAL_SLOT_READ = 6;
constexpr int SERIAL_SLOT_SET_RECEIVER = 7;
constexpr int SERIAL_SLOT_CLEAR_RECEIVER = 8;
constexpr int SERIAL_SLOT_PURGE = 9;
constexpr int SERIAL_SLOT_GET_STATUS = 10;

// Kind words of the input-device descriptors (and of their device entries).
constexpr std::uint16_t INPUT_KIND_SPACEBALL = 1;
constexpr std::uint16_t INPUT_KIND_JOYSTICK_1 = 2;
constexpr std::uint16_t INPUT_KIND_FLOCK_OF_BIRDS = 3;
constexpr std::uint16_t INPUT_KIND_FASTRAK = 4;
constexpr std::uint16_t INPUT_KIND_SPACE_MOUSE = 5;
constexpr std::uint16_t INPUT_KIND_MOUSE_MOVEMENT = 6;
constexpr std::uint16_t INPUT_KIND_JOYSTICK_2 = 8;
constexpr std::uint16_t INPUT_KIND_I_GLASSES = 10;

constexpr std::uint16_t DRIVER_STATUS_OK = 0;
constexpr std::uint16_t DRIVER_STATUS_FAILED = 0xFFFF;

// ---------------------------------------------------------------------------
// Records (packed byte layouts)

#pragma pack(push, 1)

// What slot 0 returns. Class fields follow in the class descriptors below.
struct DriverDescriptor {
  std::uint16_t status;     // 0 ready, 0xFFFF opening failed
  std::uint16_t kind;       // low byte: the device type matched by device entries
  char name[16];            // shown to the user
  char editDialogue[16];    // the 2-D dialogue that edits the settings
};
static_assert(sizeof(DriverDescriptor) == 36);

// A display mode as the display driver reports it.
constexpr std::uint32_t DISPLAY_MODE_DRAWS_POLYGONS = 0x01;
constexpr std::uint32_t DISPLAY_MODE_RUNS_LISTS = 0x04;
constexpr std::uint32_t DISPLAY_MODE_RENDERS_VIEWS = 0x10;
constexpr std::uint32_t DISPLAY_MODE_NO_DEPTH_ORDER = 0x20;
constexpr std::uint32_t DISPLAY_MODE_CLEAR_TWICE = 0x40;
struct DisplayModeRecord {
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t colours;
  std::uint32_t flags;
  std::uint16_t bitsPerPixel;
  std::uint16_t modeCount;
};
static_assert(sizeof(DisplayModeRecord) == 16);

struct KeyboardDescriptor {
  DriverDescriptor head;
  std::uint32_t keyStates;         // 256 key-state bytes by scan code
  std::uint32_t reserved;          // 0
  std::uint32_t translationTable;  // 512 bytes the viewer fills after the open
};
static_assert(sizeof(KeyboardDescriptor) == 48);

struct DisplayDescriptor {
  DriverDescriptor head;
  std::uint32_t reserved;  // 0
  DisplayModeRecord mode;
};
static_assert(sizeof(DisplayDescriptor) == 56);

struct InputDescriptor {
  DriverDescriptor head;
  std::uint16_t axes;
  std::uint16_t buttons;
};
static_assert(sizeof(InputDescriptor) == 40);

// Key-state bits of the keyboard's 256 bytes.
constexpr std::uint8_t KEY_STATE_DOWN = 0x02;
constexpr std::uint8_t KEY_STATE_PRESS_LATCH = 0x04;
constexpr std::uint8_t KEY_STATE_REPORTED = 0x08;
constexpr std::uint8_t KEY_STATE_SHIFT = 0x10;
constexpr std::uint8_t KEY_STATE_CONTROL = 0x20;
constexpr std::uint8_t KEY_STATE_ALT = 0x40;

// The record every open receives. The first three fields are set once at
// start-up; the settings field is set before each open to the record of the
// class being opened (or 0).
struct DriverInitRecord {
  std::uint32_t classTable;      // DriverClassTable
  std::uint32_t selectedCounts;  // u8 per class
  std::uint32_t selectedLists;   // 16 u8 driver indices per class
  std::uint32_t settings;
};
static_assert(sizeof(DriverInitRecord) == 16);

// A periodic request to the timer driver. The callback takes nothing and its
// result is ignored; it runs on the timer thread and must only touch atomics.
using TimerCallback = void (*)();
struct TimerRequest {
  std::uint32_t period;  // ms; below 100 runs at 100
  std::uint32_t user0;
  std::uint32_t user1;
  std::uint32_t callback;
};
static_assert(sizeof(TimerRequest) == 16);

// The display's open settings as the viewer fills bytes 0 to 38.
struct ScreenDescription {
  std::uint16_t firstPaletteIndex;  // 0
  std::uint16_t paletteCount;       // 256
  std::uint32_t palette;            // 768 RGB bytes
  std::uint32_t colourTable;
  std::uint16_t deviceWord;         // 0xFFFF when the device entry gives none
  std::uint32_t screenFlag;
  std::uint32_t fontRecords;
  std::uint32_t reallocate;         // the standard reallocation function
  std::uint32_t displayListLimit;
  std::uint32_t programFolder;      // the preference "path" as read
  std::uint8_t three;               // 3
  std::uint32_t windowHandle;
};
static_assert(sizeof(ScreenDescription) == 39);

// Display slot 1. Flags 0 switches to `mode`; mode 255 keeps the mode (flags
// 1: fills take palette indices, 0: world colours); flags 2 with mode 0xFF
// draws into `buffer` of width x height, flags 2 with mode 0 draws into the
// driver's own bitmap again.
struct DisplayModeRequest {
  std::uint16_t pointSize;
  std::uint16_t flags;
  std::uint8_t mode;
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t buffer;
};
static_assert(sizeof(DisplayModeRequest) == 13);

// Display slot 6.
struct PictureRequest {
  std::uint32_t data;
  std::int32_t size;
  std::uint16_t flags;  // 0x02 drawn; 0x04 map the picture's palette first
  std::int16_t x;
  std::int16_t y;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t zero0;
  std::uint16_t zero1;
};
static_assert(sizeof(PictureRequest) == 22);

// One sprite on one display (display slots 7 and 8).
constexpr std::uint16_t SPRITE_HIDDEN = 0;
constexpr std::uint16_t SPRITE_SHOWN = 1;
constexpr std::uint16_t SPRITE_SHOWN_AT_PRESENT = 2;  // the capture marker
struct SpritePlacement {
  std::uint16_t x;
  std::uint16_t y;
  std::uint16_t width;
  std::uint16_t height;
  std::uint16_t hotSpotX;
  std::uint16_t hotSpotY;
  std::uint16_t shown;
  std::uint32_t saveArea;     // pixels under the sprite, 0 when none
  std::uint32_t imageHandle;  // the display driver's
};
static_assert(sizeof(SpritePlacement) == 22);

// A sprite part's directory entry.
constexpr std::uint16_t SPRITE_SIZE_MASK = 0x3FFF;
constexpr std::uint16_t SPRITE_WIDTH_HOT_SPOT = 0x4000;
constexpr std::uint16_t SPRITE_WIDTH_NO_SAVE_AREA = 0x8000;
constexpr std::uint16_t SPRITE_HEIGHT_OWN_PALETTE = 0x8000;
struct SpriteEntry {
  std::uint16_t widthWord;
  std::uint16_t heightWord;
  std::uint32_t image;  // offset in a file, address in memory, 0 when none
};
static_assert(sizeof(SpriteEntry) == 8);

// Display slot 16 takes the request and answers with the reply.
struct SpriteBankRequest {
  std::uint16_t count;
  std::uint32_t directory;  // SpriteEntry[count]
  std::uint16_t flags;      // bit 0: the world's bank, else the system bank
};
static_assert(sizeof(SpriteBankRequest) == 8);
struct SpriteSaveInfo {
  std::uint32_t saveSize;  // width x height + 10; 0 without a save area
  std::uint32_t imageHandle;
};
static_assert(sizeof(SpriteSaveInfo) == 8);
struct SpriteBankReply {
  std::uint16_t status;  // 0 accepted
  std::uint32_t entries;  // SpriteSaveInfo[count]
};
static_assert(sizeof(SpriteBankReply) == 6);

// Mouse slot 1 takes the range and answers with the mouse record.
struct PointerRange {
  std::int16_t x0, y0, x1, y1;  // the displays' union in the pointer space
  std::int16_t x, y;            // where the pointer goes
};
static_assert(sizeof(PointerRange) == 12);
struct MouseRecord {
  std::uint16_t x;
  std::uint16_t y;
  std::uint32_t buttons;  // MOUSE_BUTTON_ bits
  std::uint32_t timerRequest;  // an optional TimerRequest of the driver
};
static_assert(sizeof(MouseRecord) == 12);
// The pointer's buttons in the mouse record (and in the view's pointer record
// that copies it).
constexpr std::uint32_t MOUSE_BUTTON_LEFT = 0x1;
constexpr std::uint32_t MOUSE_BUTTON_RIGHT = 0x2;
constexpr std::uint32_t MOUSE_BUTTON_THIRD = 0x4;

// Input slot 1 with null answers with the device's counts.
struct InputCounts {
  std::uint16_t axes;
  std::uint16_t buttons;
};
static_assert(sizeof(InputCounts) == 4);

// The settings every input device is opened and configured with.
constexpr int INPUT_SETTINGS_SIZE = 276;
constexpr int INPUT_SETTINGS_NAME = 16;        // a kind-15 record's name, ended by NUL
constexpr int INPUT_SETTINGS_AXES = 34;        // per-axis settings, 34 to 79
constexpr int INPUT_SETTINGS_DEVICE = 80;      // device-specific, 80 to 123
constexpr int INPUT_SETTINGS_DEVICE_SIZE = 44;
constexpr int INPUT_SETTINGS_TICKS = 124;      // tick-counter address
constexpr int INPUT_SETTINGS_OVERLAY = 128;    // changed by overlay records
struct InputDeviceSettings {
  std::uint8_t bytes[INPUT_SETTINGS_SIZE];
};
static_assert(sizeof(InputDeviceSettings) == 276);

// The network driver's open settings.
struct NetworkSettings {
  std::uint16_t station;
  std::uint16_t userCount;
  std::uint32_t connectionWait;  // ms
  std::uint32_t timeOut;         // ms
  std::uint32_t tickCounter;
  std::uint32_t worldBuffer;     // the variable holding the world part's buffer
  std::uint32_t thirdValue;
  std::uint32_t countdown;       // void (remaining ms)
  std::uint32_t errorCallback;   // void (command, error)
};
static_assert(sizeof(NetworkSettings) == 32);

// Where a display driver's frames go (display slot 18 takes one and answers
// the previous one). The device-context word has no meaning on X11 and is
// kept as given; the window is an X11 window id.
struct DisplayTarget {
  std::uint32_t deviceContext;
  std::uint32_t window;
  std::int32_t width;
  std::int32_t height;
  std::uint32_t stretch;  // non-zero: the frame is scaled into width x height
};
static_assert(sizeof(DisplayTarget) == 20);

#pragma pack(pop)

// The timer driver's millisecond tick variable, written on the timer thread
// and read on the user-interface thread: timer slot 1 answers its address.
using TickVariable = std::atomic<std::uint32_t>;
static_assert(sizeof(TickVariable) == 4 && TickVariable::is_always_lock_free);
