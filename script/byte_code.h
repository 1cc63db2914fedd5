// The byte-code format as the world code steps through it.
#pragma once

#include <cstdint>

// The length in bytes of the instruction or block at `p`, from its opcode;
// code is stepped with it up to an opcode byte 0. A length the code cannot
// have (a broken block) is -1, and a walker stops there.
std::int16_t GetInstructionLength(const std::uint8_t* p);
