// The Spaceball (input kind 1): six axes and eight buttons on a serial port
// at 9600 baud, 8 data bits, 1 stop bit, XON/XOFF. A Spaceball that does not
// answer its last set-up command is taken as not there.
#include "drivers/input/input_drivers.h"
#include "drivers/input/six_axis_device.h"

namespace {

const char* const kCommands[] = {"CB\r", "MSSV\r", "N@\r", "Q@@\r", "PAd\r", "z\r", "BaDa\r", nullptr};

void Read(SixAxisDevice& d, const std::uint8_t* bytes, int count) {
  ReadSpaceballBytes(d.spaceball, d.scaling, bytes, static_cast<std::size_t>(count), d.record);
}

SixAxisDevice g_device{0x83, kCommands, 16, true, true, false, Read,
                       MakeInputDescriptor(INPUT_KIND_SPACEBALL, "Spaceball", "EDIT_SBALL", 6, 8)};

}  // namespace

void FillSpaceballDriverTable(DriverTable* table) { FillSixAxisDriverTable<g_device>(table); }
