// The source regenerator: byte code back to QTX source text that the
// compiler accepts again, with the comments and variable names of the two
// records the compiler wrote beside the code.
//
// Libraries that edit worlds reach it through service slot 66. Text lines end
// with a single CR and are broken at 64 columns; when the machine's current
// opcode address register points into the code, the instruction there is
// marked with the byte 0x0F at the start of its text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/system_messages.h"

// Regenerates the code (ending with its `end` byte; at most `codeRoom` bytes
// are read) into `text` of `textSize` bytes, NUL-terminated. `comments` and
// `names` may be null. 0, or -1 when an instruction cannot be printed or the
// text does not fit: the text of system message 429 then stands in `text`.
std::int16_t RegenerateScriptSourceInto(const std::uint8_t* code, std::size_t codeRoom, char* text,
                                        std::size_t textSize, const std::uint8_t* comments,
                                        const std::uint8_t* names);

// The service-record form (slot 66): the text is built in the space from
// `text` to `textLimit`. The code and the records are read no further than
// the low-arena blocks they lie in (when they lie in one).
std::int16_t RegenerateScriptSource(const std::uint8_t* code, char* text, char* textLimit,
                                    const std::uint8_t* comments, const std::uint8_t* names);

