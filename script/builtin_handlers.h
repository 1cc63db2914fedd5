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
void HandleAllocBlock();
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
void HandleMe();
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

// Integer, bit and truth-value operators and maths functions.
void HandleRemainder();
void HandleShiftLeft();
void HandleShiftRight();
void HandleBitAnd();
void HandleBitOr();
void HandleBitXor();
void HandleBitNot();
void HandleBitSet();
void HandleBitClear();
void HandleBitChange();
void HandleBitTest();
void HandleLogicalAnd();
void HandleLogicalOr();
void HandleLogicalXor();
void HandleNot();
void HandleNotZero();
void HandleBelowZero();
void HandleAboveZero();
void HandleAtMostZero();
void HandleAtLeastZero();
void HandlePortInput();
void HandlePortOutput();
void HandleRandom();
void HandleRandomSeed();
void HandleSine();
void HandleCosine();
void HandleArcSine();
void HandleArcCosine();
void HandleArcTangent();
void HandleDegreesToUnits();
void HandleUnitsToDegrees();
void HandleSquareRoot();
void HandleNegate();
void HandleAbs();
void HandleSign();
void HandleLimit();
void HandleExtendShort();
void HandleExtendByte();
void HandleNull();

// References, assignments and casts.
void HandleIndex();
void HandleReadReference();
void HandleAssign();
void HandlePlusAssign();
void HandleMinusAssign();
void HandleAndAssign();
void HandleOrAssign();
void HandleXorAssign();
void HandleIncrement();
void HandleDecrement();
void HandleNegateElement();
void HandleAssignStatement();
void HandlePlusAssignStatement();
void HandleMinusAssignStatement();
void HandleAndAssignStatement();
void HandleOrAssignStatement();
void HandleXorAssignStatement();
void HandleWritable();
void HandleCastObject();
void HandleCastInteger();
void HandleCastFixed();
void HandleSetType();

// Flags, counters, variables, world settings and commands.
void HandleSetFlag();
void HandleResetFlag();
void HandleChangeFlag();
void HandleForceFlag();
void HandleMarker();
void HandleCounter();
void HandleShare();
void HandleVariable();
void HandleObjectVariable();
void HandleInnerLoop();
void HandleOuterLoop();
void HandleLoopCounter();
void HandleDetail();
void HandleBackdropMode();
void HandleSkyColour();
void HandleGroundColour();
void HandleTimeWarp();
void HandleViewFlags();
void HandleProp();
void HandleWorldTime();
void HandleFrameRate();
void HandleMessage();
void HandleObey();
void HandleNobey();

// Print and gauge values.
void HandlePrint();
void HandlePrintString();
void HandleWatchedValue();
void HandleWatchedExtra();
void HandleUpdateGauge();
void HandleUpdateConsoles();

// String functions and conversions.
void HandleStrcat();
void HandleStrcpy();
void HandleStrncat();
void HandleStrncpy();
void HandleStrchr();
void HandleStrrchr();
void HandleStrpbrk();
void HandleStrstr();
void HandleStrcmp();
void HandleStrncmp();
void HandleStrcspn();
void HandleStrspn();
void HandleStrlen();
void HandleAtof();
void HandleAtol();
void HandleFtoa();
void HandleLtoa();

// Floating-point maths.
void HandlePow();
void HandleLog();
void HandleLog10();
void HandleExp();
void HandleFabs();
void HandleFsin();
void HandleFcos();
void HandleFtan();
void HandleFasin();
void HandleFacos();
void HandleFatan();
void HandleFatan2();

// Camera, viewpoints, palette, input settings, time and date.
void HandleGaugeX();
void HandleGaugeY();
void HandleGaugeWidth();
void HandleGaugeHeight();
void HandlePalette();
void HandlePaletteShown();
void HandleGetViewpoint();
void HandleSetViewpoint();
void HandleSetInputType();
void HandleViewAttachment();
void HandleViewControl();
void HandleInputType();
void HandleXView();
void HandleYView();
void HandleZView();
void HandleXViewR();
void HandleYViewR();
void HandleZViewR();
void HandleXVOff();
void HandleYVOff();
void HandleZVOff();
void HandleXVROff();
void HandleYVROff();
void HandleZVROff();
void HandleViewLock();
void HandleTime();
void HandleDate();
void HandleCameraInside();

// Palette.
void HandleSetPaletteEntry();
void HandleSetPaletteEntries();
void HandleRotatePaletteEntries();
void HandleRestorePaletteEntries();
void HandleGetPaletteEntry();
void HandleFadePalette();

// Frame timers and script files.
void HandleFirstFrame();
// Tests its own bit of FrameTimerFlags and pushes 0xFFFFFFFF when it is set, 0 when not, as the
// first-frame test and the other timers do. The test leaves the bit set, so a second test in the
// same frame gives the same answer.
void HandleTimerA();
void HandleTimerB();
void HandleTimerC();
void HandleTimerD();
// Pops the mode, then the name, both before the status is checked. The lowest free entry of
// g_files becomes the handle, so with 0 and 2 in use the next open pushes 1. A full table or a
// failed open pushes -1.
void HandleFileOpen();
// For a writing stream this is the step that puts the new file in the target's place. After a
// failed write the new file is abandoned instead and -1 is pushed. The entry is freed either way,
// so the handle may come back from a later open.
void HandleFileClose();
// Pops handle, count, size and buffer, keeping 16 bits of count and size. The count is lowered to
// the whole elements the buffer holds: 5 elements of 4 bytes into 10 bytes of room reads 2. If
// only 7 bytes arrive, 1 is pushed, though the file position has moved by 7. A read error pushes
// 0, just as the end of the file does.
void HandleFileRead();
// Shares the element arithmetic of the read. An append stream seeks to the end before each write,
// whatever seek came before. A short write, or one that would pass WORLD_FILE_BYTES_LIMIT, marks
// the stream failed, which makes its close drop everything written.
void HandleFileWrite();
// The handle lies deepest here: origin and offset are popped first, unlike the other stream calls,
// which pop the handle first. Success pushes 0, not the new position.
void HandleFileSeek();
// A position above 0x7FFFFFFF pushes -1, since the result is a signed 32-bit number.
void HandleFileTell();
// Only the low byte of the value is written and pushed back: 0x141 writes 0x41 and gives 65.
void HandleFilePutCharacter();
// Bytes come back as 0 to 255, so a 0xFF byte stays distinct from the -1 of the end of the file.
void HandleFileGetCharacter();
// Writes neither the NUL nor a line end. Success pushes 0, not a length.
void HandleFilePutText();
// Withdraws the previous pick and its grant before asking, so a cancelled selector leaves no older
// right in force. The result refers to ChosenFileName, one buffer that the next pick overwrites;
// no choice gives a null reference.
void HandleFileSelect();
void HandleFileRemove();
// Pops the new name first, then the old one. A pick used as the new name is spent even if the user
// then refuses the overwrite.
void HandleFileRename();
// The three integers are stored from the last slot down, because the last one pushed is popped
// first; they so lie in the record in the order the script pushed them.
void HandleSetDrive();

// Alerts and dialogues.
void HandleAlert();
// Pops the block reference, then the name. An unknown or empty name pushes the cancel result. The
// dialogue group is switched for the run and put back at the end, so a return added between the
// two would leave the script group set.
void HandleDialogue();

// Object messages, key tables and procedure arguments.
void HandleSendMessage();
void HandleWaitMessage();
void HandleMessageReady();
void HandleFlushMessages();
void HandleFunctionKey();
void HandleSelectKeyTable();
void HandleArgument1();
void HandleArgument2();
void HandleArgument3();
void HandleArgument4();
void HandleArgument5();
void HandleArgument6();
void HandleArgument7();

// Mouse and pointer.
void HandleMouseX();
void HandleMouseY();
void HandleMouseButtons();
void HandleGetPointerImage();
void HandleSetPointerImage();
void HandleSetPointerPosition();
void HandleMouseOff();
void HandleMouseOn();

// Names and product.
void HandleObjectName();
void HandleShapeName();
void HandleSoundName();
void HandleImageName();
void HandleProduct();
// The product code `product` hands out (read-only to scripts).
extern const char ScriptProductCode[4];

// Sound.
void HandleSound();
void HandleSoundStatement();
void HandleMidi();
void HandleSetPan();
void HandleModulateVolume();
void HandleModulatePan();
void HandleModulatePitch();
void HandleSoundPlaying();

// Viewpoint windows and screen drawing.
void HandleGetWindow();
void HandleSetWindow();
void HandleNextWindow();
void HandleSetWindowSize();
void HandleWindowXSize();
void HandleWindowYSize();
void HandleWindowXCentre();
void HandleWindowYCentre();
void HandleInitialWindowXSize();
void HandleInitialWindowYSize();
void HandleInitialWindowXCentre();
void HandleInitialWindowYCentre();
void HandleXScale();
void HandleYScale();
void HandleZScale();
void HandleAspectScale();
void HandleWindowOn();
void HandleWindowOff();
void HandleWindowShown();
void HandleSetActive();
void HandleClearWindow();
void HandleClearScreen();
void HandleDrawRectangle();
void HandleResolutionUp();
void HandleResolutionDown();
void HandleScreenHeight();
void HandleScreenWidth();

// Loader, users, pictures and shape points.
void HandleLoadWorld();
void HandleDisplayPicture();
void HandleUser();
void HandleUserCount();
void HandleCurrentUser();
void HandleSetShapePoint();
void HandleFacetAttribute();

// The load keywords: parts of the running world replaced by name.
void HandleLoadSprites();
void HandleLoadMessages();
void HandleLoadPalette();
void HandleLoadPicture();
void HandleLoadResources();
void HandleLoadSounds();
void HandleLoadFont();
