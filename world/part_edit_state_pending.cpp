// Stand-in until object editing lands.
#include "world/part_edit_state.h"

std::uint8_t* PartEditState = nullptr;
