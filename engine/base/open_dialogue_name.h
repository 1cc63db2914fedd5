// The name of the dialogue being run.
#pragma once

constexpr int OPEN_DIALOGUE_NAME_SIZE = 32;

// The text that names the dialogue being run (offered to libraries through
// the service record). The file selector writes "UNKNOWN" into it when its
// dialog ends.
extern char OpenDialogueName[OPEN_DIALOGUE_NAME_SIZE];

// Copies `name` into OpenDialogueName, cut to fit (null gives "").
void SetOpenDialogueName(const char* name);
