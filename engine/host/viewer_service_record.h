// The viewer's side of the service record: the one record every library
// receives, its defaults, and the calls the viewer makes through it.
#pragma once

#include <cstdint>

#include "include/library_status.h"
#include "include/service_record.h"

// The viewer's record. Libraries read and write it in place; the viewer calls
// through it only the ApplicationHooks, FindApplication and the file-reader
// services, so a library changes the viewer's behaviour only through those.
extern ServiceRecord ViewerServiceRecord;

// The defaults of the hook slots and of the retired and reserved slots.
void DefaultHook();
void DefaultHookCallback(std::uintptr_t argument);
// Slot 55 and command 125.
std::int16_t NoOpReturnZero();

// Calls hook slot `slot` (78 to 100) as it stands now. The slots that take an
// argument (78 to 82) get `argument`; the others are called without one.
void CallApplicationHook(int slot, std::uintptr_t argument = 0);

// Finds an application through slot 411, so that a library may stand in for
// the lookup.
const ApplicationRecord* CallFindApplication(const char* name);

// A service whose work is not in this viewer reports itself and fails. The
// number of the last such slot called, -1 when none has been.
int LastMissingService();
// True while slot n holds the placeholder of a service that is not there.
bool IsMissingService(int slot);
// The placeholder a service slot holds until the program fills it.
void* MissingServicePlaceholder(int slot);
