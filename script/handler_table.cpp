// The built-in handlers by opcode. Every opcode without a handler here runs
// RejectOpcode (SCRIPT_INVALID_OPERATION).
#include "script/handler_table.h"

#include <array>
#include <cstdint>

#include "script/builtin_handlers.h"
#include "script/builtins_object.h"
#include "script/dde_client.h"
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
    // Integer, bit and truth-value operators and maths functions.
    {0x34, HandleRemainder}, {0x36, HandleShiftLeft}, {0x37, HandleShiftRight},
    {0x39, HandleRandomSeed}, {0x3A, HandleRandom}, {0x3B, HandleSine}, {0x3C, HandleCosine},
    {0x3D, HandleArcSine}, {0x3E, HandleArcCosine}, {0x3F, HandleArcTangent},
    {0x40, HandleDegreesToUnits}, {0x41, HandleUnitsToDegrees}, {0x43, HandleSquareRoot},
    {0x44, HandleNegate}, {0x45, HandleAbs}, {0x46, HandleSign}, {0x47, HandleLimit},
    {0x48, HandleExtendShort}, {0x49, HandleExtendByte}, {0x4A, HandleNull},
    {0x56, HandleNot}, {0x57, HandleNotZero}, {0x58, HandleBelowZero}, {0x59, HandleAboveZero},
    {0x5A, HandleAtMostZero}, {0x5B, HandleAtLeastZero},
    {0x5C, HandlePortInput}, {0x5D, HandlePortInput}, {0x5E, HandlePortOutput}, {0x5F, HandlePortOutput},
    {0x60, HandleBitAnd}, {0x61, HandleBitOr}, {0x62, HandleBitXor}, {0x63, HandleBitNot},
    {0x64, HandleBitSet}, {0x65, HandleBitClear}, {0x66, HandleBitChange}, {0x67, HandleBitTest},
    {0x68, HandleLogicalAnd}, {0x69, HandleLogicalOr}, {0x6A, HandleNot}, {0x6B, HandleLogicalXor},
    // References, assignments and casts.
    {0x42, HandleAssign}, {0x4B, HandlePlusAssign}, {0x4C, HandleMinusAssign},
    {0x4D, HandleAndAssign}, {0x4E, HandleOrAssign}, {0x4F, HandleXorAssign},
    {0x6F, HandleIndex}, {0x70, HandleAssignStatement}, {0x71, HandleReadReference},
    {0x72, HandlePlusAssignStatement}, {0x73, HandleMinusAssignStatement},
    {0x74, HandleIncrement}, {0x75, HandleDecrement}, {0x76, HandleNegateElement},
    {0x78, HandleAndAssignStatement}, {0x79, HandleOrAssignStatement}, {0x7A, HandleXorAssignStatement},
    {0x7B, HandleWritable}, {0x7C, HandleCastObject}, {0x7D, HandleCastInteger},
    {0x7E, HandleCastFixed}, {0x7F, HandleSetType},
    // Flags, counters, variables, world settings and commands.
    {0x88, HandleSetFlag}, {0x89, HandleResetFlag}, {0x8A, HandleChangeFlag}, {0x8B, HandleForceFlag},
    {0x8C, HandleMarker}, {0x8D, HandleCounter}, {0x8E, HandleVariable}, {0x8F, HandleInnerLoop},
    {0x90, HandleOuterLoop}, {0x91, HandleLoopCounter}, {0x92, HandleShare}, {0x93, HandleFrameRate},
    {0x94, HandleViewFlags}, {0x96, HandleObjectVariable}, {0x98, HandleBackdropMode},
    {0x99, HandleDetail}, {0x9A, HandleSkyColour}, {0x9B, HandleGroundColour}, {0x9C, HandleMessage},
    {0x9D, HandleWorldTime}, {0xEA, HandleObey}, {0xEB, HandleProp}, {0x143, HandleNobey},
    {0x2BF, HandleTimeWarp},
    // Print and gauge values.
    {0x97, HandlePrintString}, {0x9F, HandlePrint}, {0xA0, HandleWatchedValue},
    {0xA1, HandleWatchedExtra}, {0xA7, HandleUpdateGauge}, {0x23A, HandleUpdateConsoles},
    // String functions and conversions.
    {0x29C, HandleAtof}, {0x29D, HandleAtol}, {0x29E, HandleFtoa}, {0x29F, HandleLtoa},
    {0x2A0, HandleStrcat}, {0x2A1, HandleStrchr}, {0x2A2, HandleStrcmp}, {0x2A3, HandleStrcpy},
    {0x2A4, HandleStrcspn}, {0x2A5, HandleStrlen}, {0x2A6, HandleStrncat}, {0x2A7, HandleStrncmp},
    {0x2A8, HandleStrncpy}, {0x2A9, HandleStrpbrk}, {0x2AA, HandleStrrchr}, {0x2AB, HandleStrspn},
    {0x2AC, HandleStrstr},
    // Floating-point maths.
    {0x160, HandlePow}, {0x161, HandleLog}, {0x162, HandleLog10}, {0x163, HandleExp},
    {0x164, HandleFabs}, {0x165, HandleFsin}, {0x166, HandleFcos}, {0x167, HandleFtan},
    {0x168, HandleFasin}, {0x169, HandleFacos}, {0x16E, HandleFatan}, {0x16F, HandleFatan2},
    // Camera, viewpoints, palette, input settings, time and date.
    {0x95, HandleSetInputType}, {0x9E, HandlePaletteShown}, {0xAA, HandleGaugeX},
    {0xAB, HandleGaugeY}, {0xAC, HandleGaugeWidth}, {0xAD, HandleGaugeHeight}, {0xAF, HandlePalette},
    {0xB0, HandleGetViewpoint}, {0xB1, HandleSetViewpoint}, {0xB2, HandleViewAttachment}, {0xB3, HandleCameraInside},
    {0xB4, HandleXView}, {0xB5, HandleYView}, {0xB6, HandleZView}, {0xB7, HandleXViewR},
    {0xB8, HandleYViewR}, {0xB9, HandleZViewR}, {0xBA, HandleXVOff}, {0xBB, HandleYVOff},
    {0xBC, HandleZVOff}, {0xBD, HandleXVROff}, {0xBE, HandleYVROff}, {0xBF, HandleZVROff},
    {0xC0, HandleViewLock}, {0xC2, HandleViewControl}, {0xC3, HandleInputType},
    {0xC4, HandleTime}, {0xC5, HandleDate},
    // The load keywords.
    {0x200, HandleLoadSprites}, {0x201, HandleLoadMessages}, {0x202, HandleLoadPalette},
    {0x203, HandleLoadPicture}, {0x204, HandleLoadResources}, {0x205, HandleLoadSounds},
    {0x206, HandleLoadFont}, {0x2B0, HandleLoadWorld},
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
    {0x2B1, HandleDuplicate}, {0x2B2, HandleCreate}, {0x2B3, HandleDelete},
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
    // The DDE client.
    {0x2C0, HandleDdeOpen}, {0x2C1, HandleDdeClose}, {0x2C2, HandleDdeGet}, {0x2C3, HandleDdeSend},
    {0x2C4, HandleDdeLink}, {0x2C5, HandleDdeUnlink}, {0x2C6, HandleDdeNew},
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
