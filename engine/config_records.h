// The configuration records the renderer reads.
#pragma once

#include <cstddef>
#include <cstdint>

// One record found in a list: its kind and body; body null when none.
struct ConfigurationRecordRef {
  std::uint16_t kind;
  const std::uint8_t* body;
  std::size_t length;  // of the body
};

// The last applied interface record (kind 24; body null when none), which
// holds the single colours of the overlays.
extern ConfigurationRecordRef DialogueAppearanceRecord;
