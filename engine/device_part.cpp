#include "engine/device_part.h"

bool DevicePartHasGroups(ByteSpan part) {
  if (part.data == nullptr || part.length < 2) return false;
  return static_cast<std::uint16_t>(part.data[0] | part.data[1] << 8) != DEVICE_PART_END;
}
