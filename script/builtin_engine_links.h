// Engine variables the built-ins hand out as references, by the names the
// script language gives them.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine_settings.h"
#include "engine/world_clock.h"
#include "world/instantiate.h"

// The display-detail word: the renderer's level-of-detail bias (-10..10).
inline std::int16_t& DisplayDetail = DetailBias;
// The sky and ground colours are the set-up world's backdrop settings.
inline std::uint8_t& SkyColour = WorldDefaults.skyColour;        // palette index (216)
inline std::uint8_t& GroundColour = WorldDefaults.groundColour;  // palette index (200)
// The time-warp factor is the rate the world clock runs at (256 = normal
// speed). Scripts read and write it as a plain 16-bit word: it is lock-free
// and laid out as one.
inline std::atomic<std::uint16_t>& TimeWarpFactor = WorldClockRate;
static_assert(sizeof(std::atomic<std::uint16_t>) == 2 && std::atomic<std::uint16_t>::is_always_lock_free);

// The world's message texts (MessageTable) come with the configured parts.
#include "engine/configured_parts.h"

// The values gauges watch.
#include "engine/watched_variables.h"
