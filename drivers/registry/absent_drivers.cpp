#include "drivers/registry/absent_drivers.h"

#include <cstring>

namespace {

DriverDescriptor Head(std::uint16_t kind, const char* name, const char* dialogue) {
  DriverDescriptor d{};
  d.status = DRIVER_STATUS_OK;
  d.kind = kind;
  std::strncpy(d.name, name, sizeof d.name - 1);
  std::strncpy(d.editDialogue, dialogue, sizeof d.editDialogue - 1);
  return d;
}

InputDescriptor Input(std::uint16_t kind, const char* name, const char* dialogue,
                      std::uint16_t axes, std::uint16_t buttons) {
  return InputDescriptor{Head(kind, name, dialogue), axes, buttons};
}

KeyboardDescriptor g_keyboard{Head(1, "Keyboard", "EDIT_PCKEYBOARD"), 0, 0, 0};
DriverDescriptor g_mouse = Head(1, "Mouse", "EDIT_MMOUSE");
InputDescriptor g_mouse_movement = Input(INPUT_KIND_MOUSE_MOVEMENT, "Mouse Movement", "EDIT_MOUSE", 6, 0);
InputDescriptor g_space_mouse = Input(INPUT_KIND_SPACE_MOUSE, "Space Mouse", "EDIT_SMOUS", 6, 8);
InputDescriptor g_spaceball = Input(INPUT_KIND_SPACEBALL, "Spaceball", "EDIT_SBALL", 6, 8);
DriverDescriptor g_serial = Head(1, "Serial Ports", "WinSerialDial");
InputDescriptor g_joystick1 = Input(INPUT_KIND_JOYSTICK_1, "Joystick 1", "EDIT_JOYSTICK", 6, 1);
InputDescriptor g_joystick2 = Input(INPUT_KIND_JOYSTICK_2, "Joystick 2", "EDIT_JOYSTICK", 6, 1);
InputDescriptor g_birds = Input(INPUT_KIND_FLOCK_OF_BIRDS, "Flock of Birds", "EDIT_BIRD", 6, 0);
// The tracker's axis count is only known once it has counted its sensors.
InputDescriptor g_fastrak = Input(INPUT_KIND_FASTRAK, "FasTRAK", "EDIT_FASTRAK", 0, 0);
DriverDescriptor g_network = Head(1, "NetBios", "EDIT_NETWORK");
InputDescriptor g_i_glasses = Input(INPUT_KIND_I_GLASSES, "i-glasses", "EDIT_I-GLASS", 6, 0);

// Slot 0 of an absent driver: null describes it (with the status of its last
// open); an open attempt fails.
template <auto* Descriptor>
DriverWord AbsentOpen(DriverWord initRecord) {
  if (initRecord != 0) reinterpret_cast<DriverDescriptor*>(Descriptor)->status = DRIVER_STATUS_FAILED;
  return reinterpret_cast<DriverWord>(Descriptor);
}

template <auto* Descriptor>
void FillAbsent(DriverTable* table) {
  table->slot[DRIVER_SLOT_OPEN] = AbsentOpen<Descriptor>;
}

}  // namespace

void FillKeyboardDriverTable(DriverTable* t) { FillAbsent<&g_keyboard>(t); }
void FillMouseDriverTable(DriverTable* t) { FillAbsent<&g_mouse>(t); }
void FillMouseMovementDriverTable(DriverTable* t) { FillAbsent<&g_mouse_movement>(t); }
void FillSpaceMouseDriverTable(DriverTable* t) { FillAbsent<&g_space_mouse>(t); }
void FillSpaceballDriverTable(DriverTable* t) { FillAbsent<&g_spaceball>(t); }
void FillSerialDriverTable(DriverTable* t) { FillAbsent<&g_serial>(t); }
void FillJoystick1DriverTable(DriverTable* t) { FillAbsent<&g_joystick1>(t); }
void FillJoystick2DriverTable(DriverTable* t) { FillAbsent<&g_joystick2>(t); }
void FillFlockOfBirdsDriverTable(DriverTable* t) { FillAbsent<&g_birds>(t); }
void FillFastrakDriverTable(DriverTable* t) { FillAbsent<&g_fastrak>(t); }
void FillNetworkDriverTable(DriverTable* t) { FillAbsent<&g_network>(t); }
void FillIGlassesDriverTable(DriverTable* t) { FillAbsent<&g_i_glasses>(t); }
