// The built-in handlers by opcode. Every opcode without a handler here runs
// RejectOpcode (SCRIPT_INVALID_OPERATION).
#include "script/handler_table.h"

#include <array>
#include <cstdint>

#include "script/builtin_handlers.h"
#include "script/script_machine.h"

namespace {

struct HandlerRow {
  std::uint16_t opcode;
  ScriptHandler handler;
};

constexpr HandlerRow kBuiltinHandlers[] = {
    {OP_END, HandleEnd},
    {OP_IF, HandleIf},
    {OP_ELSE, HandleElse},
    {OP_ENDIF, HandleNothing},
    {OP_DO, HandleNothing},
    {OP_UNTIL, HandleIf},
    {OP_WHILE, HandleIf},
    {OP_ENDWHILE, HandleElse},
    {OP_REPEAT, HandleRepeat},
    {OP_NEXT, HandleNext},
    {OP_PROC, HandleProcHeader},
    {OP_CALL_SHORT, HandleCallShort},
    {OP_SWITCH, HandleSwitch},
    {OP_CASE, HandleCase},
    {OP_RESUME, HandleResume},
    {OP_DEFVAR, HandleDefvar},
    {OP_INIT, HandleInit},
    {OP_TABLE, HandleTable},
    {OP_EXIT, HandleElse},
    {OP_TEXT, HandleText},
    {OP_OBJECT_TABLE, HandleTable},
    {OP_ALLOC, HandleText},
    {OP_CALL, HandleCall},
    {OP_BREAK_REPEAT, HandleBreakRepeat},
    {OP_LOCK, HandleLock},
    {OP_DROP, HandleDrop},
    {OP_ROT, HandleRot},
    {OP_SWAP, HandleSwap},
    {OP_ZERO, HandleZero},
    {OP_ONE, HandleOne},
    {OP_TWO, HandleTwo},
    {OP_MINUS_ONE, HandleMinusOne},
    {OP_MINUS_TWO, HandleMinusTwo},
    {0x30, HandleAdd},
    {0x31, HandleSubtract},
    {0x32, HandleMultiply},
    {0x33, HandleDivide},
    {0x50, HandleEqual},
    {0x51, HandleNotEqual},
    {0x52, HandleLess},
    {0x53, HandleGreater},
    {0x54, HandleLessOrEqual},
    {0x55, HandleGreaterOrEqual},
    {OP_WAITF, HandleWaitf},
    {OP_STOPF, HandleStopf},
    {OP_RESETF, HandleResetf},
    {OP_RETURN, HandleReturn},
    {OP_WAITFS, HandleWaitfs},
    {OP_RETURN_VALUE, HandleReturnValue},
    {OP_EXECUTE, HandleExecute},
    {OP_CALL_OBJECT, HandleCallObject},
    {OP_FLOAT_LITERAL, HandleFloatLiteral},
    {OP_FIXED_LITERAL, HandleFixedLiteral},
    {OP_OBJECT_LITERAL, HandleObjectLiteral},
    // Three groups of integer literals that differ only in how the source
    // wrote the number (decimal, hexadecimal, binary).
    {0xF0, HandleInt8}, {0xF1, HandleInt16}, {0xF2, HandleInt24}, {0xF3, HandleInt32},
    {0xF4, HandleInt8}, {0xF5, HandleInt16}, {0xF6, HandleInt24}, {0xF7, HandleInt32},
    {0xF8, HandleInt8}, {0xF9, HandleInt16}, {0xFA, HandleInt24}, {0xFB, HandleInt32},
};

constexpr std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> BuildHandlerTable() {
  std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> table{};
  for (auto& h : table) h = RejectOpcode;
  for (const HandlerRow& row : kBuiltinHandlers) table[row.opcode] = row.handler;
  return table;
}

}  // namespace

std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> ScriptHandlerTable = BuildHandlerTable();
std::array<ScriptHandler, SCRIPT_LIBRARY_FUNCTION_COUNT> LibraryFunctionTable = {};
