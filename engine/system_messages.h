// The system message table: the numbered texts of the viewer.
#pragma once

constexpr int SYSTEM_MESSAGE_COUNT = 3100;

// Entry k is a built-in text, the body of the system message part's record of
// kind k once that part is loaded, or null.
extern const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT];

// Message `number` as a text: never null (a missing entry or a number out of
// range gives the empty string).
const char* SystemMessage(int number);
