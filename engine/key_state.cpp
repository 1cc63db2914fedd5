/*
 * Defines the key-state pointer, which is null at start-up.
 */
#include "engine/key_state.h"

std::uint8_t* KeyStateTable = nullptr;
