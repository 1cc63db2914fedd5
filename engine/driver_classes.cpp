/*
 * Keeps the registered driver tables by class and index, and works out which of them the engine
 * uses. Tables come in through RegisterDriverTable, DescribeDrivers asks them for names and device
 * types, and SelectDeviceDrivers then matches those types against the device records, so the
 * descriptions must be there before the selection is built. State flags and ordered lists hold the
 * selection side by side: the flags tell what changed, the lists tell what to open and close.
 * SaveSelectionAtStart freezes a copy, against which DriverSelectionChanged and RestartDrivers
 * later judge a change from the setup sheet.
 */
#include "engine/driver_classes.h"

#include <cstring>

#include "engine/base/alert_box.h"
#include "engine/driver_open.h"
#include "engine/base/message_format.h"
#include "engine/base/number_text.h"
#include "engine/base/system_messages.h"
#include "little_endian.h"

DriverClassTable DriverClasses;
const char* DriverNames[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
const char* DriverEditDialogues[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
std::uint8_t DeviceTypes[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
DeviceEntryRef DeviceSettings[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
std::uint8_t DriverStateFlags[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
std::uint8_t SelectedDriverCounts[DRIVER_CLASS_COUNT];
std::uint8_t SelectedDriverLists[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
std::uint8_t StartDriverCounts[DRIVER_CLASS_COUNT];
std::uint8_t StartDriverLists[DRIVER_CLASS_COUNT][DRIVERS_PER_CLASS];
std::uint16_t CurrentDriverIndex[DRIVER_CLASS_COUNT];
std::uint16_t DisplayOrigins[DRIVERS_PER_CLASS][2];
std::uint8_t* InputDeviceList;

namespace {

bool ValidClass(int driverClass) { return driverClass >= 0 && driverClass < DRIVER_CLASS_COUNT; }

// Picks driver 0 of a class without asking whether a table is registered there. The bit is added
// with OR, so a running mark already set survives.
void SelectDefault(int driverClass) {
  SelectedDriverCounts[driverClass] = 1;
  SelectedDriverLists[driverClass][0] = 0;
  DriverStateFlags[driverClass][0] |= DEVICE_SELECTED;
}

void AppendSelected(int driverClass, int index) {
  // Device records can name more matching devices than a class can list.
  if (SelectedDriverCounts[driverClass] >= DRIVERS_PER_CLASS) return;
  // The old count is the free position: with two entries listed, the index goes to position 2 and
  // the count becomes 3.
  SelectedDriverLists[driverClass][SelectedDriverCounts[driverClass]++] =
      static_cast<std::uint8_t>(index);
}

// Every registered driver of the entry's class whose device type is the
// entry's. An empty index never matches, whatever its cleared type byte says.
template <typename Visit>
void ForEachMatchingDriver(int driverClass, const DeviceEntryRef& entry, Visit&& visit) {
  for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
    if (DriverClasses.table[driverClass][i] == nullptr) continue;
    // DeviceTypes holds just the low byte of a descriptor's kind, so the record's type is cut to
    // the same width before comparing.
    if (DeviceTypes[driverClass][i] != (entry.deviceType & 0xFF)) continue;
    visit(i);
  }
}

}  // namespace

std::int16_t RegisterDriverTable(DriverTable* table, std::uint16_t driverClass) {
  if (table == nullptr || !ValidClass(driverClass)) return -1;
  std::uint16_t& count = DriverClasses.count[driverClass];
  if (count >= DRIVERS_PER_CLASS) return -1;
  DriverClasses.table[driverClass][count] = table;
  // The answer is the count before the increment, so the first table of a class gets index 0 and
  // the sixteenth gets 15.
  return static_cast<std::int16_t>(count++);
}

std::int16_t ReplaceDriverTable(DriverTable* table, std::uint16_t driverClass, std::uint16_t index) {
  if (!ValidClass(driverClass) || index >= DRIVERS_PER_CLASS || table == nullptr) return -1;
  // An empty entry is refused because the count is not touched here; filling a free position would
  // put a table beyond the counted ones.
  if (DriverClasses.table[driverClass][index] == nullptr) return -1;
  DriverClasses.table[driverClass][index] = table;
  return static_cast<std::int16_t>(index);
}

// Writes into the registered table itself, not a copy, so the new function is seen by whoever
// holds a pointer to that table.
std::int16_t SetDriverSlot(DriverSlot function, std::uint16_t driverClass, std::uint16_t index,
                           std::uint16_t slot) {
  if (!ValidClass(driverClass) || index >= DRIVERS_PER_CLASS || slot >= DRIVER_SLOT_COUNT) return -1;
  DriverTable* table = DriverClasses.table[driverClass][index];
  if (table == nullptr) return -1;
  // A null function would make the slot uncallable; the filler keeps the
  // promise that every slot can be called.
  table->slot[slot] = function != nullptr ? function : DefaultDriverSlot;
  return 0;
}

// Drops the pointers and counts but frees no table. Afterwards DriverAt answers null and
// CallDriverSlot hands its argument back, so late calls reach no library code.
void ClearDriverClassTable() { std::memset(&DriverClasses, 0, sizeof DriverClasses); }

// The registered tables stay. Since the device types are zeroed too, DescribeDrivers has to run
// again before device records can be matched.
void ClearDriverSelection() {
  std::memset(DriverNames, 0, sizeof DriverNames);
  std::memset(DriverEditDialogues, 0, sizeof DriverEditDialogues);
  std::memset(DeviceTypes, 0, sizeof DeviceTypes);
  for (auto& row : DeviceSettings)
    for (auto& entry : row) entry = DeviceEntryRef{};
  std::memset(DriverStateFlags, 0, sizeof DriverStateFlags);
  std::memset(SelectedDriverCounts, 0, sizeof SelectedDriverCounts);
  std::memset(SelectedDriverLists, 0, sizeof SelectedDriverLists);
  std::memset(StartDriverCounts, 0, sizeof StartDriverCounts);
  std::memset(StartDriverLists, 0, sizeof StartDriverLists);
  std::memset(CurrentDriverIndex, 0, sizeof CurrentDriverIndex);
  std::memset(DisplayOrigins, 0, sizeof DisplayOrigins);
  InputDeviceList = nullptr;
}

DriverTable* DriverAt(int driverClass, int index) {
  if (!ValidClass(driverClass) || index < 0 || index >= DRIVERS_PER_CLASS) return nullptr;
  return DriverClasses.table[driverClass][index];
}

DriverTable* CurrentDriver(int driverClass) {
  if (!ValidClass(driverClass)) return nullptr;
  return DriverAt(driverClass, CurrentDriverIndex[driverClass]);
}

// The slot pointer itself is not tested: a table must have all its slots filled when it is
// registered, and SetDriverSlot keeps it so.
DriverWord CallDriverSlot(int driverClass, int index, int slot, DriverWord argument) {
  DriverTable* table = DriverAt(driverClass, index);
  if (table == nullptr || slot < 0 || slot >= DRIVER_SLOT_COUNT) return argument;
  return table->slot[slot](argument);
}

void DescribeDriverClass(int driverClass) {
  if (!ValidClass(driverClass)) return;
  for (int i = 0; i < DRIVERS_PER_CLASS; ++i) {
    if (DriverClasses.table[driverClass][i] == nullptr) continue;
    // Argument 0 asks for the description; a real open passes the address of the init record
    // instead.
    auto* d = reinterpret_cast<DriverDescriptor*>(CallDriverSlot(driverClass, i, DRIVER_SLOT_OPEN, 0));
    // A driver without an answer keeps whatever name and type were stored before.
    if (d == nullptr) continue;
    // The pointers are kept, not the characters, so the descriptor's strings must stay in place as
    // long as the names are used.
    DriverNames[driverClass][i] = d->name;
    DriverEditDialogues[driverClass][i] = d->editDialogue;
    DeviceTypes[driverClass][i] = static_cast<std::uint8_t>(d->kind & 0xFF);
  }
}

void DescribeDrivers() {
  for (int c = 0; c < DRIVER_CLASS_COUNT; ++c) DescribeDriverClass(c);
}

void SelectDeviceDrivers() {
  // The lists need no clearing, since the counts say how much of them is valid. The state flags
  // are left alone on purpose of the step below, which reads the old selected bit.
  std::memset(SelectedDriverCounts, 0, sizeof SelectedDriverCounts);
  ByteSpan part = DriverEnv.deviceRecords;
  // Without device records the input, sound, network and serial classes stay at count 0.
  if (part.data == nullptr) {
    SelectDefault(DRIVER_CLASS_KEYBOARD);
    SelectDefault(DRIVER_CLASS_MOUSE);
    SelectDefault(DRIVER_CLASS_DISPLAY);
    SelectDefault(DRIVER_CLASS_TIMER);
    return;
  }
  WalkDeviceEntries(part, [](int driverClass, const DeviceEntryRef& entry) {
    ForEachMatchingDriver(driverClass, entry, [&](int i) {
      DeviceSettings[driverClass][i] = entry;
      if (driverClass == DRIVER_CLASS_DISPLAY && i < DRIVERS_PER_CLASS) {
        // The first selected display is the origin of the combined pointer space, so its own
        // stored origin is ignored. For a later one the data bytes 80 02 00 00 give the origin x
        // 640, y 0.
        bool first = SelectedDriverCounts[DRIVER_CLASS_DISPLAY] == 0;
        if (entry.dataLength < 4 || first) {
          DisplayOrigins[i][0] = 0;
          DisplayOrigins[i][1] = 0;
        } else {
          DisplayOrigins[i][0] = ReadU16LE(entry.data());
          DisplayOrigins[i][1] = ReadU16LE(entry.data() + 2);
        }
      }
      // The running bit comes from the old selected bit, not from the record. With selected as 1
      // and running as 4, a record flag of 1 gives 5 when the driver was selected before and 1
      // when it was not.
      std::uint8_t old = DriverStateFlags[driverClass][i];
      DriverStateFlags[driverClass][i] = static_cast<std::uint8_t>(
          (entry.flags() & ~DEVICE_RUNNING) | ((old & DEVICE_SELECTED) ? DEVICE_RUNNING : 0));
      if (entry.flags() & DEVICE_SELECTED) AppendSelected(driverClass, i);
    });
  });
  // This points into the selection lists, so later rebuilds show through it without a copy.
  InputDeviceList = SelectedDriverLists[DRIVER_CLASS_INPUT];
}

// Runs opposite to SelectDeviceDrivers: here the flags in memory are the source and the records
// are the target.
void ReselectDeviceDrivers() {
  ByteSpan part = DriverEnv.deviceRecords;
  if (part.data == nullptr) {
    std::memset(SelectedDriverCounts, 0, sizeof SelectedDriverCounts);
    SelectDefault(DRIVER_CLASS_KEYBOARD);
    SelectDefault(DRIVER_CLASS_MOUSE);
    SelectDefault(DRIVER_CLASS_DISPLAY);
    SelectDefault(DRIVER_CLASS_TIMER);
    InputDeviceList = SelectedDriverLists[DRIVER_CLASS_INPUT];
    return;
  }
  bool enablingChanged = false;
  // The lists are cleared only when there are groups to rebuild them from; otherwise the present
  // selection stands.
  if (DevicePartHasGroups(part)) {
    std::memset(SelectedDriverCounts, 0, sizeof SelectedDriverCounts);
    WalkDeviceEntries(part, [&enablingChanged](int driverClass, const DeviceEntryRef& entry) {
      ForEachMatchingDriver(driverClass, entry, [&](int i) {
        const std::uint8_t now = DriverStateFlags[driverClass][i];
        // The comparison has to come before TakeState, which overwrites the record's flags with
        // the present ones.
        if (((entry.flags() ^ now) & DEVICE_SELECTED) != 0) enablingChanged = true;
        entry.TakeState(now);
        if (now & DEVICE_SELECTED) AppendSelected(driverClass, i);
      });
    });
  }
  // The preferences change only when a device is enabled or disabled; the
  // running marks written beside say only what runs.
  if (enablingChanged && DriverEnv.markPreferencesModified != nullptr) DriverEnv.markPreferencesModified();
  InputDeviceList = SelectedDriverLists[DRIVER_CLASS_INPUT];
}

// Besides the lists, the running bit is set equal to the selected bit: flags 1 become 5, and 4
// become 0. DriverSelectionChanged therefore answers 0 for each class right after this call.
void SaveSelectionAtStart() {
  std::memcpy(StartDriverCounts, SelectedDriverCounts, sizeof StartDriverCounts);
  std::memcpy(StartDriverLists, SelectedDriverLists, sizeof StartDriverLists);
  for (auto& row : DriverStateFlags) {
    for (std::uint8_t& flags : row) {
      flags = static_cast<std::uint8_t>((flags & ~DEVICE_RUNNING) |
                                        ((flags & DEVICE_SELECTED) ? DEVICE_RUNNING : 0));
    }
  }
}

std::int16_t DriverSelectionChanged(std::uint16_t driverClass) {
  if (!ValidClass(driverClass)) return 0;
  // Compares flags rather than lists, so a mere change of order does not count as a change.
  for (std::uint8_t flags : DriverStateFlags[driverClass]) {
    bool now = (flags & DEVICE_SELECTED) != 0;
    bool atStart = (flags & DEVICE_RUNNING) != 0;
    if (now != atStart) return 1;
  }
  return 0;
}

void RestartDrivers() {
  static const std::uint16_t kOrder[] = {
      DRIVER_CLASS_TIMER, DRIVER_CLASS_KEYBOARD, DRIVER_CLASS_DISPLAY, DRIVER_CLASS_INPUT,
      DRIVER_CLASS_MOUSE, DRIVER_CLASS_SOUND,    DRIVER_CLASS_NETWORK, DRIVER_CLASS_SERIAL};
  for (std::uint16_t c : kOrder) {
    if (!DriverSelectionChanged(c)) continue;
    if (c == DRIVER_CLASS_INPUT) {
      // The close walks the selection at start and the open walks the new one, which is why the
      // start lists must not be overwritten before this loop ends.
      CloseInputDevices();
      OpenInputDevices();
    } else if (c == DRIVER_CLASS_SOUND) {
      CloseSoundDrivers();
      OpenSoundDrivers();
    } else {
      // The running driver stays in use until the next start.
      SelectedDriverCounts[c] = StartDriverCounts[c];
      std::memcpy(SelectedDriverLists[c], StartDriverLists[c], DRIVERS_PER_CLASS);
      char className[21];
      // The class number doubles as the field number in the message's list of names.
      GetListField(c, className, sizeof className, SystemMessage(MESSAGE_DRIVER_CLASS_NAMES));
      char text[256];
      FormatSystemMessage(text, sizeof text, MESSAGE_RESTART_NOTICE, {TextArgument(className)});
      ShowAlert(text, 2, 1);
    }
  }
  // For the classes put back above, the start lists keep the running driver, so it is still found
  // when closing. The flags do take the new choice as running, so the same notice does not come up
  // again.
  SaveSelectionAtStart();
}
