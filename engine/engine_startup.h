// Engine start-up and shutdown.
//
// StartEngine takes the viewer from an empty process to a world whose parts
// are in memory and whose drivers are open. Every state change that must be
// undone at exit is registered with the exit list (platform/exit_list.h) right
// after it is made, so the list, run last first, is the whole shutdown; its
// first entry is ShutdownEngine, which writes the exit text and frees the
// banks. A step that fails returns at once: what was registered before it
// stays registered and runs at exit. The engine is started once a process.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/system_messages.h"
#include "platform/path_map.h"

// On at the successful end of StartEngine; the part and world loaders read it.
extern std::uint8_t StartUpDone;

// The program folder start-up chose (engine/program_folder.h), a Linux path
// always ending in "/", and the preferences part's file name in it.
constexpr std::size_t PROGRAM_FOLDER_SIZE = PATH_BUFFER_SIZE;
extern char ProgramFolder[PROGRAM_FOLDER_SIZE];
extern char PreferencesFileName[16];

// The device-library name the setup pages start from ("NOTNAMED.DEV").
extern char DeviceLibraryName[80];

// Work buffers allocated at start-up and freed by ShutdownEngine.
extern std::uint8_t* WorkBuffer;          // WorkBufferSize bytes, last byte 0xFF
extern std::uint8_t* WorkBufferLastByte;  // for the world-editing functions
extern std::uint8_t* ScratchBuffer;       // offered to libraries
extern std::uint32_t ScratchBufferSize;   // 1000, or 0 when it could not be had
// The second half of the frame list's buffer (render/display_lists.cpp owns
// the three buffers), a start of its own for the frame and dialogue drawing.
extern std::uint8_t* DisplayListSecondHalf;

// The font bank's renewal (bank_pointers.h): the display drivers read the
// chain of font records that follows the part header. The bank is loaded in
// place and never moves while the drivers run.
void RenewFontRecords();

// The lines in which the last start said what it passed over while it chose
// the program folder (a stale "path", a folder without the system's files),
// each ended by a line feed; "" when there was nothing to say.
const char* ProgramFolderNotes();

// Starts the engine on the world at `worldPath`, or on the built-in default
// world for null. 0 on success; 0xFFFF on failure with ExitMessagePointer
// (engine/exit_text.h) saying why.
std::uint16_t StartEngine(const char* worldPath);

// Starts the world StartEngine loaded: sets up its objects from the world
// and shape parts, selects its first viewpoint, seeds the random numbers
// from the clock, empties the event ring, gives the view flags, viewpoint
// chain and palette their start values, sets EngineStarted, runs the
// libraries' start-up hook once and leaves the display mode to follow the
// view's window. The shell steps the world only from here on. Run once,
// after a successful StartEngine.
void StartWorld();

// The first entry of the exit list, so the last to run: writes system message
// 0 and the exit text to standard output, a line each, and frees the banks
// and work buffers.
void ShutdownEngine();

// What start-up needs of parts of the viewer that come later: each null slot
// is a step that does nothing.
struct EngineStartupServices {
  // Empties the script language's DDE channels and links.
  void (*clearDdeTables)();
  // Frees the clipboard text (at shutdown).
  void (*freeClipboard)();
};
extern EngineStartupServices EngineStartup;
