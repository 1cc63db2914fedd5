// What driver control takes from the rest of the engine.
//
// The configuration and preferences parts, the device records and the
// general settings are owned by the part banks and the configuration code;
// driver control reads them through this one record, as byte buffers with
// their lengths, so every walk over them is bounded by the buffer. The code
// that loads and applies the configuration fills it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "world/part_format.h"

struct ByteSpan {
  std::uint8_t* data = nullptr;  // null: absent
  std::size_t length = 0;
};

// A record of a record list, found by a bounded walk.
struct ConfigRecord {
  std::uint16_t kind = 0;
  const std::uint8_t* body = nullptr;  // null: not found
  std::size_t bodyLength = 0;
};

struct DriverEnvironment {
  // Record lists ({u16 kind, u16 length with head, body}, ended by a negative
  // kind) of the preferences and of the world's configuration.
  ByteSpan preferences;
  ByteSpan configuration;
  // The device records (the body of configuration kind 33), applied last.
  ByteSpan deviceRecords;
  // The input settings by device type (kind 30) the viewpoint table found.
  ByteSpan inputRecord30;
  // The keyboard translation table (kind 31), 512 bytes when present.
  const std::uint8_t* keyboardTable = nullptr;

  // General settings.
  std::uint16_t timerPeriods[4] = {0, 0, 0, 0};  // configured requests, 0 = none
  std::uint16_t keyboardWord0 = 4;
  std::uint16_t keyboardWord1 = 1;
  std::uint8_t displayMode = 0;                   // used when the displays open
  std::uint16_t polygonPointSize = 4;
  std::uint32_t displayListLimit = 40000;
  std::uint32_t screenFlag = 0;

  // What the display's open settings point at.
  const std::uint8_t* palette = nullptr;          // 768 RGB bytes
  const void* colourTable = nullptr;
  const void* fontRecords = nullptr;
  const char* programFolder = nullptr;            // the preference "path"
  std::uint32_t windowHandle = 0;

  // Multi-user settings (configuration kind 26).
  std::uint16_t station = 0;
  std::uint32_t connectionWait = 30000;
  std::uint32_t timeOut = 1500;
  std::uint32_t thirdNetworkValue = 100;
  // The variable holding the world part's buffer, handed to the network.
  const void* worldBufferVariable = nullptr;

  // The sound part's buffer (head included) handed to sound drivers, or null.
  const std::uint8_t* soundBank = nullptr;

  // Variables of other parts of the engine (null: not there yet).
  const std::uint8_t* viewModeByte = nullptr;
  std::uint32_t* pointerStateFlags = nullptr;
  const std::uint16_t* captureCentre = nullptr;  // x, y

  // Services of other parts of the engine (null: nothing to do).
  void (*markPreferencesModified)() = nullptr;  // bit 0x400 of the modified bits
  void (*addStatusLine)(const char* text) = nullptr;
  void (*showLoadingText)(const char* text) = nullptr;
  void (*saveOpenDialogues)() = nullptr;
  void (*reopenDialogues)() = nullptr;
  // Loads the sprite part that a sprite record (kind 17 or 22) names into the
  // system or the world sprite bank and gives the bank: a negative result
  // when it does not load. Null: no sprite part can be loaded.
  int (*loadSpritePart)(const ConfigRecord& record, bool systemBank, ByteSpan* part) = nullptr;
  // Off during start-up: failures become the exit text instead of alerts.
  bool reportPartErrors = false;
  // Refits the viewpoints, the camera, the pointer zones, the backdrop and
  // the gauges to a changed display; -1 when no viewpoint of the chain is
  // shown.
  int (*refitViewsToDisplay)() = nullptr;
};

// Points the exit text at `text`.
void SetExitText(const char* text);

extern DriverEnvironment DriverEnv;

// Calls visit(record) for every record of `list` in order. Stops at a negative
// kind, at a record shorter than its 4-byte head, and at a record that would
// run past the list; `visit` returns false to stop early.
template <typename Visit>
void WalkConfigRecords(ByteSpan list, Visit&& visit) {
  if (list.data == nullptr) return;
  RecordWalk walk{list.data, list.data + list.length, true};
  PartRecord record;
  while (NextRecord(walk, &record) == RECORD_STEP_RECORD) {
    if (!visit(ConfigRecord{record.kind, record.head + 4, std::size_t{record.length} - 4u})) return;
  }
}

// The n-th record (counting from 0) whose kind is `kind` or `otherKind` in one
// list; a record with bodyLength 0 and null body when there is none.
ConfigRecord FindConfigRecord(ByteSpan list, std::uint16_t kind, std::uint16_t otherKind, int n);
