/*
 * Holds the message table and the bounds-checked lookup that turns gaps into empty strings.
 */
#include "engine/system_messages.h"

const char* SystemMessageTable[SYSTEM_MESSAGE_COUNT] = {};

const char* SystemMessage(int number) {
  if (number < 0 || number >= SYSTEM_MESSAGE_COUNT) return "";
  const char* text = SystemMessageTable[number];
  return text != nullptr ? text : "";
}
