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

// Pairs opcode numbers with the functions that carry them out, and spreads that list into an array
// the interpreter can index directly. The work is done at compile time: the rows are checked
// against the opcodes kept for the editor, then BuildHandlerTable fills an array with RejectOpcode
// and writes the rows over it. The result is the starting content of ScriptHandlerTable, which the
// interpreter reads whenever it does not run a built-in instruction in line. That array and
// LibraryFunctionTable, which starts out all null, stay writable, so their entries can change at
// run time while the rows cannot.
struct HandlerRow {
  // Sixteen bits, because opcodes go past one byte: 0x2C6 is 710. In byte code a value below
  // OP_PREFIX_1XX is the opcode itself. The bytes from there up, apart from OP_LIBRARY, are joined
  // with the byte after them by PrefixedOpcode to give the number used here. It serves directly as
  // an array index, so it must stay below SCRIPT_HANDLER_COUNT.
  std::uint16_t opcode;
  // With no parameters and no result, a handler shares everything with the interpreter through
  // ScriptMachine. Before the call currentOpcodeAddress points at the opcode and programCounter
  // just past it: one byte on for a plain opcode, two for a prefixed one. The run goes on wherever
  // programCounter points afterwards, so a handler whose instruction carries operands must move it
  // past them. A status of zero or below ends the run, and the value stack's depth is tested after
  // the handler returns.
  ScriptHandler handler;
};

// Rows may stand in any order, since each carries its own opcode, but of two rows with the same
// opcode the later one would win. Opcodes that act alike share a handler: OP_IF, OP_UNTIL and
// OP_WHILE jump when the top value is zero, OP_ELSE, OP_ENDWHILE and OP_EXIT jump regardless, and
// OP_ENDIF and OP_DO just step on. The interpreter names the handlers of its in-line opcodes again
// in kOwnHandlers. If a row changes and that list does not, the two stop matching and the opcode
// runs through the table.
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
    {OP_ALLOC, HandleAllocBlock},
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
    {OP_ME, HandleMe},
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
    {0x206, HandleLoadFont},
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
    {0x2B4, HandleExport}, {0x2B5, HandleImport},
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
    // Colours.
    {0x120, HandleColourCount}, {0x128, HandleInitialColourCount}, {0x121, HandleColour},
    {0x129, HandleInitialColour}, {0x122, HandleSetColour}, {0x123, HandleSetColours},
    {0x124, HandleRotateColours}, {0x125, HandleRestoreColours}, {0x12C, HandleAnimatedColour},
    // Animation.
    {0x150, HandleAnimationMode}, {0x151, HandleInitialAnimationMode}, {0x152, HandleAnimationPosition},
    {0x153, HandleFirstCel}, {0x154, HandleLastCel}, {0x155, HandleAnimationPhase},
    {0x156, HandleAnimationVelocity}, {0x157, HandleInitialAnimationVelocity},
    {0x158, HandleAnimationSetting}, {0x159, HandleInitialAnimationSetting}, {0x15A, HandleCurrentCel},
    {0x15B, HandleVelocityCels}, {0x15C, HandleInitialVelocityCels}, {0x15D, HandlePhaseCel},
    // Palette.
    {0xA2, HandleSetPaletteEntry}, {0xA3, HandleSetPaletteEntries}, {0xA4, HandleRotatePaletteEntries},
    {0xA5, HandleRestorePaletteEntries}, {0xA6, HandleGetPaletteEntry}, {0xAE, HandleFadePalette},
    // Frame timers and script files.
    {0x17B, HandleFirstFrame}, {0x17C, HandleTimerA}, {0x17D, HandleTimerB}, {0x17E, HandleTimerC},
    {0x17F, HandleTimerD}, {0x180, HandleFileOpen}, {0x181, HandleFileClose}, {0x182, HandleFileRead},
    {0x183, HandleFileWrite}, {0x184, HandleFileSeek}, {0x185, HandleFileTell},
    {0x186, HandleFilePutCharacter}, {0x187, HandleFileGetCharacter}, {0x188, HandleFilePutText},
    {0x189, HandleFileSelect}, {0x18A, HandleFileRemove}, {0x18B, HandleFileRename}, {0x18C, HandleSetDrive},
    // Firing, object texts, alerts and dialogues.
    {0x190, HandleFire}, {0x191, HandleFireDirection}, {0x192, HandleFireOrigin}, {0x198, HandleObjectText},
    {0x199, HandleAlert}, {0x19A, HandleDialogue},
    // Shape, bend, sprite and texture attributes.
    {0x193, HandleTextureImageNumber}, {0x1A0, HandleSortXSize}, {0x1A1, HandleSortYSize},
    {0x1A2, HandleSortZSize}, {0x1A3, HandleSortXOffset}, {0x1A4, HandleSortYOffset},
    {0x1A5, HandleSortZOffset}, {0x1A6, HandleTextureCount}, {0x1A7, HandleTextureDetail},
    {0x1A8, HandleXBend}, {0x1A9, HandleYBend}, {0x1AA, HandleZBend}, {0x1AB, HandleInitialXBend},
    {0x1AC, HandleInitialYBend}, {0x1AD, HandleInitialZBend}, {0x1AE, HandleFirstBend},
    {0x1AF, HandleLastBend}, {0x1B0, HandleCurrentBend}, {0x1B1, HandleTextureSize},
    {0x1B2, HandleInitialTextureSize}, {0x1B3, HandleTextureImage}, {0x1B4, HandleInitialTextureImage},
    {0x1B5, HandleTextureXScale}, {0x1B6, HandleInitialTextureXScale}, {0x1B7, HandleTextureYScale},
    {0x1B8, HandleLabelMessage}, {0x1B9, HandleLabelImage}, {0x1BA, HandleLabelText},
    {0x1BB, HandleInitialTextureYScale}, {0x1BC, HandleTextureXOffset}, {0x1BD, HandleInitialTextureXOffset},
    {0x1BE, HandleTextureYOffset}, {0x1BF, HandleInitialTextureYOffset},
    {0x1C8, HandleBoxXSize}, {0x1C9, HandleBoxYSize}, {0x1CA, HandleBoxZSize}, {0x1CB, HandleBoxXOffset},
    {0x1CC, HandleBoxYOffset}, {0x1CD, HandleBoxZOffset}, {0x1CE, HandleInitialBoxXSize},
    {0x1CF, HandleInitialBoxYSize}, {0x1D0, HandleInitialBoxZSize}, {0x1D1, HandleInitialBoxXOffset},
    {0x1D2, HandleInitialBoxYOffset}, {0x1D3, HandleInitialBoxZOffset}, {0x1D4, HandleInitialXSize},
    {0x1D5, HandleInitialYSize}, {0x1D6, HandleInitialZSize}, {0x1D8, HandleInitialXPosition},
    {0x1D9, HandleInitialYPosition}, {0x1DA, HandleInitialZPosition}, {0x1DB, HandleInitialPosition},
    // Motion attributes.
    {0x1E0, HandleMotionType}, {0x1E1, HandleInitialMotionType}, {0x1E4, HandleGravity},
    {0x1E5, HandleInitialGravity}, {0x1E6, HandleClimb}, {0x1E7, HandleInitialClimb},
    {0x1E8, HandleXDrive}, {0x1E9, HandleInitialXDrive}, {0x1EA, HandleYDrive}, {0x1EB, HandleInitialYDrive},
    {0x1EC, HandleZDrive}, {0x1ED, HandleInitialZDrive}, {0x1EE, HandleXExternal},
    {0x1EF, HandleInitialXExternal}, {0x1F0, HandleYExternal}, {0x1F1, HandleInitialYExternal},
    {0x1F2, HandleZExternal}, {0x1F3, HandleInitialZExternal}, {0x1F4, HandleXMaximumForce},
    {0x1F5, HandleInitialXMaximumForce}, {0x1F6, HandleYMaximumForce}, {0x1F7, HandleInitialYMaximumForce},
    {0x1F8, HandleZMaximumForce}, {0x1F9, HandleInitialZMaximumForce}, {0x1FA, HandleXFriction},
    {0x1FB, HandleInitialXFriction}, {0x1FC, HandleYFriction}, {0x1FD, HandleInitialYFriction},
    {0x1FE, HandleZFriction}, {0x1FF, HandleInitialZFriction}, {0x20C, HandleXMaximumVelocity},
    {0x20D, HandleInitialXMaximumVelocity}, {0x20E, HandleYMaximumVelocity},
    {0x20F, HandleInitialYMaximumVelocity}, {0x210, HandleZMaximumVelocity},
    {0x211, HandleInitialZMaximumVelocity}, {0x21D, HandleFuel}, {0x21E, HandleInitialFuel},
    {0x21F, HandleXRestitution}, {0x220, HandleYRestitution}, {0x221, HandleZRestitution},
    {0x222, HandleInitialXRestitution}, {0x223, HandleInitialYRestitution}, {0x224, HandleInitialZRestitution},
    {0x225, HandleXVelocity}, {0x226, HandleYVelocity}, {0x227, HandleZVelocity},
    {0x228, HandleInitialXVelocity}, {0x229, HandleInitialYVelocity}, {0x22A, HandleInitialZVelocity},
    // Object messages, key tables and procedure arguments.
    {0x230, HandleSendMessage}, {0x231, HandleWaitMessage}, {0x232, HandleMessageReady},
    {0x233, HandleFlushMessages}, {0x238, HandleFunctionKey}, {0x239, HandleSelectKeyTable},
    {0x1C1, HandleArgument1}, {0x1C2, HandleArgument2}, {0x1C3, HandleArgument3}, {0x1C4, HandleArgument4},
    {0x1C5, HandleArgument5}, {0x1C6, HandleArgument6}, {0x1C7, HandleArgument7},
    // Light sources.
    {0x23E, HandleBeamEdge}, {0x23F, HandleInitialBeamEdge}, {0x240, HandleBrightness},
    {0x241, HandleInitialBrightness}, {0x242, HandleAmbient}, {0x243, HandleInitialAmbient},
    {0x244, HandleBeam}, {0x245, HandleInitialBeam}, {0x246, HandleDispersion},
    {0x247, HandleInitialDispersion}, {0x248, HandleLightXOffset}, {0x249, HandleLightYOffset},
    {0x24A, HandleLightZOffset}, {0x24B, HandleInitialLightXOffset}, {0x24C, HandleInitialLightYOffset},
    {0x24D, HandleInitialLightZOffset}, {0x24E, HandleLightXRotation}, {0x24F, HandleLightYRotation},
    {0x250, HandleLightZRotation}, {0x251, HandleInitialLightXRotation}, {0x252, HandleInitialLightYRotation},
    {0x253, HandleInitialLightZRotation}, {0x254, HandleGetLightColour}, {0x255, HandleSetLightColour},
    {0x256, HandleLightOn}, {0x257, HandleLightOff}, {0x258, HandleRelight}, {0x259, HandleLightFlags},
    {0x25A, HandleRestoreLightColour}, {0x25B, HandleLightOnTest}, {0x25C, HandleLightOnAtStartTest},
    // Mouse and pointer.
    {0x1DC, HandleMouseX}, {0x1DD, HandleMouseY}, {0x1DE, HandleMouseButtons},
    {0x2B6, HandleGetPointerImage}, {0x2B7, HandleSetPointerImage}, {0x2B8, HandleSetPointerPosition},
    {0x2B9, HandleMouseOff}, {0x2BA, HandleMouseOn},
    // Containment, names and product.
    {0x0C1, HandleInsideTest}, {0x13A, HandleInside}, {0x194, HandleObjectName}, {0x195, HandleShapeName},
    {0x196, HandleSoundName}, {0x197, HandleImageName}, {0x2BE, HandleProduct},
    // Sound.
    {0x170, HandleSound}, {0x0A8, HandleSoundStatement}, {0x0A9, HandleMidi}, {0x14E, HandleSetPan},
    {0x171, HandleModulateVolume}, {0x172, HandleModulatePan}, {0x173, HandleModulatePitch},
    {0x174, HandleSoundPlaying},
    // Viewpoint windows and screen drawing.
    {0x280, HandleGetWindow}, {0x281, HandleSetWindow}, {0x282, HandleNextWindow},
    {0x283, HandleSetWindowSize}, {0x284, HandleWindowXSize}, {0x285, HandleWindowYSize},
    {0x286, HandleWindowXCentre}, {0x287, HandleWindowYCentre}, {0x288, HandleInitialWindowXSize},
    {0x289, HandleInitialWindowYSize}, {0x28A, HandleInitialWindowXCentre}, {0x28B, HandleInitialWindowYCentre},
    {0x28C, HandleXScale}, {0x28D, HandleYScale}, {0x28E, HandleZScale}, {0x28F, HandleAspectScale},
    {0x290, HandleWindowOff}, {0x291, HandleWindowOn}, {0x292, HandleWindowShown}, {0x293, HandleSetActive},
    {0x294, HandleClearWindow}, {0x295, HandleClearScreen}, {0x296, HandleDrawRectangle},
    {0x298, HandleResolutionDown}, {0x299, HandleResolutionUp}, {0x29A, HandleScreenHeight},
    {0x29B, HandleScreenWidth},
    // Loader, users, pictures and shape points.
    {0x2B0, HandleLoadWorld}, {0x207, HandleDisplayPicture}, {0x11C, HandleUser}, {0x11D, HandleUserCount},
    {0x11F, HandleCurrentUser}, {0x11E, HandleSetShapePoint}, {0x127, HandleFacetAttribute},
    // The DDE client.
    {0x2C0, HandleDdeOpen}, {0x2C1, HandleDdeClose}, {0x2C2, HandleDdeGet}, {0x2C3, HandleDdeSend},
    {0x2C4, HandleDdeLink}, {0x2C5, HandleDdeUnlink}, {0x2C6, HandleDdeNew},
    // Three groups of integer literals that differ only in how the source
    // wrote the number (decimal, hexadecimal, binary).
    {0xF0, HandleInt8}, {0xF1, HandleInt16}, {0xF2, HandleInt24}, {0xF3, HandleInt32},
    {0xF4, HandleInt8}, {0xF5, HandleInt16}, {0xF6, HandleInt24}, {0xF7, HandleInt32},
    {0xF8, HandleInt8}, {0xF9, HandleInt16}, {0xFA, HandleInt24}, {0xFB, HandleInt32},
};

// The editor's words keep RejectOpcode: no handler may sit on their opcodes.
constexpr bool LeavesEditorOpcodesFree() {
  // The range takes in its first opcode and leaves out first plus count. With a first of 100 and a
  // count of 3, say, a row for 100, 101 or 102 gives false, while rows for 99 and 103 are
  // accepted. One row inside the range settles the answer, so the scan stops there. It reads the
  // rows and not the finished table, so it needs nothing from BuildHandlerTable.
  for (const HandlerRow& row : kBuiltinHandlers)
    if (row.opcode >= SCRIPT_EDITOR_OPCODE_FIRST && row.opcode < SCRIPT_EDITOR_OPCODE_FIRST + SCRIPT_EDITOR_OPCODE_COUNT)
      return false;
  // Reached only when no row lies in the range, which means the editor's slots keep the
  // RejectOpcode that BuildHandlerTable gives them first. A count of zero would also end here,
  // because no opcode can be at or above the first and below it at once.
  return true;
}
// The compiler can evaluate this because both the rows and the function are constexpr, so a new
// row placed on an editor opcode stops the build instead of quietly giving that opcode a meaning
// in scripts. It covers the rows only: an entry written into ScriptHandlerTable while the program
// runs is not tested.
static_assert(LeavesEditorOpcodesFree(), "the editor's opcodes run RejectOpcode");

// Turns the sparse list into a dense array, so finding a handler costs one index however many rows
// there are. Slot 710, for example, first receives RejectOpcode and then HandleDdeNew from the row
// for 0x2C6, while a slot no row names keeps RejectOpcode. Prefixed opcodes at or above
// SCRIPT_HANDLER_COUNT have no slot; the interpreter tests for them itself and sets the same
// status that RejectOpcode would.
constexpr std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> BuildHandlerTable() {
  // The braces start each pointer as null, giving the compile-time evaluation defined values to
  // work on. No null is left once the next loop has run.
  std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> table{};
  // Every slot needs a callable function, because the interpreter calls entries of this table
  // without a null test. RejectOpcode sets the status to SCRIPT_INVALID_OPERATION, so an unknown
  // opcode ends the script instead of jumping through a null pointer. The loop variable must be a
  // reference, as otherwise only copies of the entries would be filled.
  for (auto& h : table) h = RejectOpcode;
  // Has to come after the fill, which would otherwise wipe out the rows. The row {0x30, HandleAdd}
  // writes slot 48, and when the interpreter later dispatches the byte 0x30 through the table, the
  // same index leads it to HandleAdd.
  for (const HandlerRow& row : kBuiltinHandlers) table[row.opcode] = row.handler;
  // The array holds the pointers themselves, so the returned value is complete and keeps no link
  // to the rows. Nothing reads the rows after this, and a changed entry in the live table has no
  // effect on them.
  return table;
}

}  // namespace

// Built from constant values, so it is filled before any start-up code in other files runs. It is
// not const because a library may replace an entry. The interpreter compares entries with its own
// handlers before running an opcode in line: with another function in slot 0x30, adding 2 and 3 is
// no longer done in line but calls that function. A replacement must not be null. One made from
// inside a handler takes effect at the next instruction, since the interpreter forgets its decoded
// statements after such a call.
std::array<ScriptHandler, SCRIPT_HANDLER_COUNT> ScriptHandlerTable = BuildHandlerTable();
// Starts with all entries null and, unlike the table above, is tested for null before each call,
// so it needs no filler function. The index is the byte that follows OP_LIBRARY, and
// programCounter already stands past both bytes when the function is called. The nulls are in
// place before any start-up code runs, so an entry registered that early is not overwritten. After
// a library function returns, the interpreter looks up the world's records again and forgets its
// decoded statements, so the function may move the world or replace handlers.
std::array<ScriptHandler, SCRIPT_LIBRARY_FUNCTION_COUNT> LibraryFunctionTable = {};
