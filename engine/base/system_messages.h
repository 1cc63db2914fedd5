// The system message table: the numbered texts of the viewer.
//
// Entry k is a built-in text, the body of the system message part's record of
// kind k once that part is loaded, or null. The system message part comes with
// the world's installation, so its texts are outside input: a text used as a
// format goes through the checks of engine/message_format.h.
//
// Every message is read by its name (sysdata/message_names.h, which the
// build generates from sysdata/messages.txt), never by a number written out.
#pragma once

#include "engine/base/system_message_count.h"
#include "sysdata/message_names.h"

extern const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT];

// Message `number` as a text: never null (a missing entry or a number out of
// range gives the empty string).
const char* SystemMessage(MessageNumber number);

// The built-in text of message `number`, or null when it has none. Unchanged by
// loading the system message part.
const char* BuiltInSystemMessage(MessageNumber number);

// Puts every entry back to its built-in text (null where there is none).
void RestoreBuiltInSystemMessages();
