// The tables the machine dispatches through: one handler per built-in opcode
// (0 to 767) and one per library function (0xFF n). Handlers take no arguments
// and work on the machine's registers and stacks. Both tables are handed to
// libraries through the service record.
#pragma once

#include <array>

#include "script/byte_code.h"

using ScriptHandler = void (*)();

extern std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> ScriptHandlerTable;
// Null: no function registered (the call ends the run with
// SCRIPT_INVALID_OPERATION).
extern std::array<ScriptHandler, SCRIPT_LIBRARY_FUNCTION_COUNT> LibraryFunctionTable;
