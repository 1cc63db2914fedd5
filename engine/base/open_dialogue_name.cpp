/*
 * Keeps one global name buffer, where a 40-character name is stored as its first 31 characters and
 * a terminator.
 */
#include "engine/base/open_dialogue_name.h"

#include <cstring>

char OpenDialogueName[OPEN_DIALOGUE_NAME_SIZE] = "";

void SetOpenDialogueName(const char* name) {
  if (name == nullptr) name = "";
  std::size_t n = std::strlen(name);
  if (n > OPEN_DIALOGUE_NAME_SIZE - 1) n = OPEN_DIALOGUE_NAME_SIZE - 1;
  std::memcpy(OpenDialogueName, name, n);
  OpenDialogueName[n] = 0;
}
