#include "world/sprite_display.h"

// No display until the program joins one: the bank tells nobody.
SpriteDisplayCalls SpriteDisplay = {nullptr, nullptr, nullptr, nullptr, nullptr};
