/*
 * Reaches an object's attribute slots through a lookup function installed at run time, checking
 * both numbers before the lookup runs or its array is indexed, and ends the program on request.
 */
#include "engine/host/library_services.h"

#include <cstdlib>

#include "platform/address_space.h"

namespace {

ObjectSlotsLookup g_object_slots = nullptr;

// Object numbers from here on are reserved for special meanings.
constexpr std::int16_t kFirstNonObject = 32700;

}  // namespace

void ExitViewer(std::int16_t status) { std::exit(status); }

void SetObjectSlotsLookup(ObjectSlotsLookup lookup) { g_object_slots = lookup; }

void* GetObjectSlotPointer(std::int16_t n, std::int16_t k) {
  if (n >= kFirstNonObject || n < 0 || k < 0 || g_object_slots == nullptr) return nullptr;
  // Stays -1 if the lookup does not set it, so even slot 0 then fails the test below.
  std::int16_t highest = -1;
  const std::uint32_t* slots = g_object_slots(static_cast<std::uint16_t>(n), &highest);
  if (slots == nullptr || highest < k) return nullptr;
  return PointerFrom32(slots[k]);
}
