// Handlers of the built-in opcodes, for the handler table.
#pragma once

// Control flow, procedures, blocks and literals.
void HandleEnd();
void HandleIf();
void HandleElse();
void HandleNothing();
void HandleRepeat();
void HandleNext();
void HandleProcHeader();
void HandleCallShort();
void HandleSwitch();
void HandleCase();
void HandleResume();
void HandleDefvar();
void HandleInit();
void HandleTable();
void HandleText();
void HandleCall();
void HandleBreakRepeat();
void HandleLock();
void HandleDrop();
void HandleRot();
void HandleSwap();
void HandleZero();
void HandleOne();
void HandleTwo();
void HandleMinusOne();
void HandleMinusTwo();
void HandleWaitf();
void HandleStopf();
void HandleResetf();
void HandleReturn();
void HandleWaitfs();
void HandleReturnValue();
void HandleExecute();
void HandleCallObject();
void HandleFloatLiteral();
void HandleFixedLiteral();
void HandleObjectLiteral();
void HandleInt8();
void HandleInt16();
void HandleInt24();
void HandleInt32();

// Typed arithmetic and comparisons.
void HandleAdd();
void HandleSubtract();
void HandleMultiply();
void HandleDivide();
void HandleEqual();
void HandleNotEqual();
void HandleLess();
void HandleGreater();
void HandleLessOrEqual();
void HandleGreaterOrEqual();
