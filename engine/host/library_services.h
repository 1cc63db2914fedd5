// Services of the library interface that are not about loading: ending the
// viewer and reaching an object's attribute slots.
#pragma once

#include <cstdint>

// Ends the program through the standard exit with `status`; the exit list runs.
[[noreturn]] void ExitViewer(std::int16_t status);

// Where a loaded world keeps its objects' attribute slots: the slot words of
// object n (32-bit addresses) and the object's highest slot number, or null
// when there is no such object. The world instantiation installs it.
using ObjectSlotsLookup = const std::uint32_t* (*)(std::uint16_t object, std::int16_t* highest_slot);
void SetObjectSlotsLookup(ObjectSlotsLookup lookup);

// The pointer in attribute slot k of object n; null when n is 32700 or more,
// when k is negative or above the object's highest slot, or when no world
// is loaded.
void* GetObjectSlotPointer(std::int16_t n, std::int16_t k);
