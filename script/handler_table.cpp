// The built-in handlers by opcode. Every opcode without a handler here runs
// RejectOpcode (SCRIPT_INVALID_OPERATION).
#include "script/handler_table.h"

#include <array>
#include <cstdint>

#include "script/builtin_handlers.h"
#include "script/builtins_object.h"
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
    // Built-ins about objects: state, geometry and the tree, rotation
    // records, motion.
    {0x0C6, HandleHitObject}, {0x0C7, HandleHitCube}, {0x0C8, HandleTriggerTest},
    {0x0C9, HandleActivate}, {0x0CA, HandleAttributeTest}, {0x0CB, HandleHitTest},
    {0x0CC, HandleWait}, {0x0CD, HandleSetTrigger}, {0x0CE, HandleClearTrigger},
    {0x0CF, HandleActivatedObject}, {0x144, HandleActivateChild},
    {0x0D0, HandleAuto}, {0x0D1, HandleManual}, {0x0D2, HandleAutoTest},
    {0x0D3, HandleCouple}, {0x0D4, HandleDecouple}, {0x0D5, HandleCoupledTest},
    {0x0D6, HandleKill}, {0x0D7, HandleUnkill}, {0x0D8, HandleDeadTest},
    {0x0D9, HandleVisible}, {0x0DA, HandleInvisible}, {0x0DB, HandleVisibleTest},
    {0x0DC, HandleToggleVisible},
    {0x0DD, HandleStop}, {0x0DE, HandleRestart}, {0x0DF, HandleStoppedTest},
    {0x0E0, HandleStopColours}, {0x0E1, HandleRestartColours}, {0x0E2, HandleColoursStoppedTest},
    {0x0E3, HandleStopAnimation}, {0x0E4, HandleRestartAnimation}, {0x0E5, HandleAnimationStoppedTest},
    {0x2BB, HandleTangible}, {0x2BC, HandleIntangible}, {0x2BD, HandleTangibleTest},
    {0x0E6, HandleSetLayer}, {0x0E7, HandleLayer},
    {0x100, HandleAngle}, {0x101, HandleDirection}, {0x10E, HandleAngle3d},
    {0x102, HandleDistanceSquared}, {0x103, HandleManhattanDistance}, {0x104, HandleViewDistance},
    {0x105, HandleWorldPoint}, {0x106, HandleWorldAngles}, {0x107, HandleWorldPointAndAngles},
    {0x10B, HandleAbsolutePosition}, {0x10C, HandleAbsoluteRotation},
    {0x10D, HandleAbsolutePositionRotation}, {0x10F, HandleOffset},
    {0x110, HandleXPosition}, {0x111, HandleYPosition}, {0x112, HandleZPosition},
    {0x113, HandleXSize}, {0x114, HandleYSize}, {0x115, HandleZSize},
    {0x116, HandleObjectFlags}, {0x117, HandleDisplayFlags}, {0x118, HandleAfterPosition},
    {0x119, HandleType},
    {0x108, HandleChild}, {0x109, HandleSibling}, {0x10A, HandleParent},
    {0x12D, HandleGrandparent}, {0x12E, HandleGrandchild}, {0x12F, HandleGrandsibling},
    {0x11A, HandleRelink}, {0x11B, HandleMovable}, {0x126, HandleAdopt},
    {0x130, HandleXRotation}, {0x131, HandleYRotation}, {0x132, HandleZRotation},
    {0x133, HandleInitialXRotation}, {0x134, HandleInitialYRotation}, {0x135, HandleInitialZRotation},
    {0x136, HandleXCentre}, {0x137, HandleYCentre}, {0x138, HandleZCentre},
    {0x148, HandleXAngularVelocity}, {0x149, HandleYAngularVelocity}, {0x14A, HandleZAngularVelocity},
    {0x14B, HandleInitialXAngularVelocity}, {0x14C, HandleInitialYAngularVelocity},
    {0x14D, HandleInitialZAngularVelocity},
    {0x140, HandleVisibilityDistance}, {0x141, HandleSecondDistance}, {0x142, HandleReplacement},
    {0x139, HandleCoupledObject}, {0x12B, HandleObjectCount}, {0x13D, HandleChildCount},
    {0x13E, HandleSiblingCount}, {0x13C, HandlePreviousSibling}, {0x13F, HandleFirstSibling},
    {0x13B, HandleClosest},
    {0x16A, HandleGroundVelocity}, {0x16B, HandleBeforeObjectOn}, {0x16C, HandleObjectOn},
    {0x16D, HandleObjectAbove}, {0x175, HandleJumpBy}, {0x176, HandleJumpTo},
    {0x177, HandleMoveBy}, {0x178, HandleMoveTo},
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
