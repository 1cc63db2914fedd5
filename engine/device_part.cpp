/*
 * Looks only at a device part's first u16: anything but the end marker counts as a group.
 */
#include "engine/device_part.h"

bool DevicePartHasGroups(ByteSpan part) {
  if (part.data == nullptr || part.length < 2) return false;
  return ReadU16LE(part.data) != DEVICE_PART_END;
}
