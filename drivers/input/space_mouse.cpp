// The Space Mouse (input kind 5): six axes and eight buttons on a serial port
// at 9600 baud, 8 data bits, 2 stop bits, hardware handshake.
#include "drivers/input/input_drivers.h"
#include "drivers/input/six_axis_device.h"

namespace {

const char* const kCommands[] = {"b\n\r", "pBB\r", "z\r", "m3\r", nullptr};

void Read(SixAxisDevice& d, const std::uint8_t* bytes, int count) {
  ReadSpaceMouseBytes(d.spaceMouse, d.scaling, bytes, static_cast<std::size_t>(count), d.record);
}

SixAxisDevice g_device{0x07, kCommands, 64, false, false, true, Read,
                       MakeInputDescriptor(INPUT_KIND_SPACE_MOUSE, "Space Mouse", "EDIT_SMOUS", 6, 8)};

}  // namespace

void FillSpaceMouseDriverTable(DriverTable* table) { FillSixAxisDriverTable<g_device>(table); }
