// The QTX byte-code machine: typed values, the value and return stacks, the
// registers of the one global machine, and the run entry points.
//
// Every operator and built-in is a handler without arguments that pops its
// arguments (the last one first) with the pops below and leaves its results
// with the pushes; it reports an error only by setting the status register.
// Libraries reach the same functions and registers through the service record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "script/byte_code.h"

// The type words and element kinds are the byte code's own (script/byte_code.h).

// ---- Status codes -------------------------------------------------------
enum ScriptStatus : std::int16_t {
  SCRIPT_RUNNING = 1,
  SCRIPT_STOPPED = 0,
  SCRIPT_ABORTED = -1,
  SCRIPT_STACK_OVERFLOW = -2,
  SCRIPT_READ_ONLY = -3,
  SCRIPT_MATHS_ERROR = -5,
  SCRIPT_NEGATIVE_ROOT = -6,
  SCRIPT_BAD_PROCEDURE = -7,
  SCRIPT_TYPE_MISMATCH = -8,
  SCRIPT_BAD_VARIABLE = -9,
  SCRIPT_BAD_COUNTER = -10,
  SCRIPT_BAD_FLAG = -11,
  SCRIPT_NOT_ADDRESS = -12,
  SCRIPT_INVALID_OPERATION = -14,
  SCRIPT_CALL_OVERFLOW = -15,
  SCRIPT_NO_FRAME = -16,
  SCRIPT_NO_RESUME = -17,
  SCRIPT_STACK_UNDERFLOW = -18,
  SCRIPT_BAD_CAST = -30,
  SCRIPT_END_PASS = -32768,
};

// ---- The machine ----------------------------------------------------------
// 64 entries is the stack's size as scripts see it: the loop ends a run when an
// operation leaves 64 or more. The arrays have spare room above that so that an
// operation pushing several results onto a nearly full stack stays inside
// them; a push beyond the spare room is refused with SCRIPT_STACK_OVERFLOW.
constexpr int SCRIPT_VALUE_STACK_SIZE = 64;
constexpr int SCRIPT_VALUE_STACK_ROOM = SCRIPT_VALUE_STACK_SIZE + 16;
constexpr int SCRIPT_RETURN_STACK_SIZE = 64;
// Words of a procedure frame on the return stack: locals pointer, frame base,
// return address (pushed in that order).
constexpr int SCRIPT_FRAME_WORDS = 3;

// Attribute indexes of an object's scripts.
constexpr std::uint16_t SCRIPT_ATTRIBUTE_MAIN = 6;
constexpr std::uint16_t SCRIPT_ATTRIBUTE_TRIGGERED = 8;
constexpr std::uint16_t SCRIPT_ATTRIBUTE_TIMER = 9;

struct ScriptMachineState {
  std::uint8_t* programCounter;        // the next byte to fetch
  std::uint8_t* currentOpcodeAddress;  // first byte of the instruction running
  std::int16_t status;                 // a SCRIPT_ code
  std::uint8_t* localsPointer;         // running section's DefvarBlock + 4, or null
  std::int16_t frameBase;              // value depth at the running procedure's first argument
  std::uint8_t* resumeBlock;           // the byte after the running script's 0x0E, or null
  std::int16_t valueDepth;
  std::int16_t returnDepth;
  std::uint16_t currentObject;         // `me`
  std::uint16_t attributeIndex;        // 6, 8 or 9: which script of the object runs
  ScriptTypeWord valueTypes[SCRIPT_VALUE_STACK_ROOM];
  std::uint32_t values[SCRIPT_VALUE_STACK_ROOM];
  std::uint32_t returnStack[SCRIPT_RETURN_STACK_SIZE];
  // What pushed each return-stack word (RETURN_WORD_): the machine only takes
  // words that a call pushed as a frame, so a `repeat` counter is never taken
  // for a return address nor a return address counted down as a loop counter.
  std::uint8_t returnKinds[SCRIPT_RETURN_STACK_SIZE];
};

enum ReturnWordKind : std::uint8_t {
  RETURN_WORD_COUNTER = 0,
  RETURN_WORD_FRAME = 1,
  RETURN_WORD_RESTORED = 2,  // brought back by `resume`: checked before use
};

// The one machine. It runs on the user-interface thread only and is not
// re-entrant: a library function that called RunScript from inside a running
// script would overwrite the running state.
extern ScriptMachineState ScriptMachine;

// ---- Pushes and pops ------------------------------------------------------
// A push stores at the current depth and increments it. The loop tests the
// depth after every operation, so a push does not; only a push beyond the
// spare room is refused (status SCRIPT_STACK_OVERFLOW, nothing written).
std::uint32_t PushScriptValue(ScriptTypeWord type, std::uint32_t value);
std::uint32_t PushScriptFloat(ScriptTypeWord type, std::uint32_t bits);
std::uint32_t PushScriptReference(ScriptTypeWord type, std::uint32_t address);
// Pushes a float result (type 4) from a C float.
void PushScriptFloatValue(float value);

// Pops the top entry converted to the requested type word (-1: unchanged):
// fixed to integer by an arithmetic shift, integer to fixed by a shift left,
// float to integer or fixed truncated toward zero (out of range or NaN gives
// -2147483648); a read-only reference satisfies a request for its writable
// form. Anything else sets SCRIPT_TYPE_MISMATCH and returns the raw value.
// Popping an empty stack sets SCRIPT_STACK_UNDERFLOW at once and gives 0.
std::uint32_t PopScriptValue(std::int16_t request);
// The same for a float result: request 4 also takes integers and fixed values.
double PopScriptFloat(std::int16_t request);
// Pops an address (a string or buffer); the unsigned bit never matters, a
// writable reference satisfies a read-only request and the reverse, and a null
// address passes any request. A mismatch gives SCRIPT_TYPE_MISMATCH and 0.
std::uint32_t PopScriptString(std::int16_t request);
// Pops an object number and gives record k of its attribute slots (0 is the
// object record), or null when the number is out of range, the object does
// not exist, k is beyond its highest slot or it has no record of that kind.
std::uint8_t* PopObjectAttribute(std::int16_t k);

// What a script may reach through a reference: ScriptReferenceTarget and the
// extents (script_memory.h).
#include "script/script_memory.h"

// ---- Running --------------------------------------------------------------
// Clears both stacks, the frame base, the locals pointer and the ResumeBlock
// pointer, then interprets from `code`. Returns the final status: 0 finished or
// suspended, negative an error, SCRIPT_END_PASS to end the object pass.
std::int16_t RunScript(std::uint8_t* code);

// The object-script pass's entry: `me` and the running slot are registers,
// published before the run of `code`; the record is the script's own.
std::int16_t RunObjectScript(std::uint16_t object, std::uint16_t slot, std::uint8_t* record,
                             std::uint8_t* code);
// A script that suspended itself left the saved offset of its resume block
// nonzero; one that ran to its end or failed left it 0.
bool ScriptLeftResumePoint();
// The same with the running script's own code block given (a user-command
// script's configuration record): its code and variables lie there.
std::int16_t RunScriptIn(std::uint8_t* code, ScriptExtent block);
// A user command's script (UserCommandTable), run inside its own record.
std::int16_t RunUserCommandScript(std::uint8_t* code);
// The loop itself, from `code`, with the registers as they are.
std::int16_t InterpretByteCode(std::uint8_t* code);
// World set-up: closes every DDE conversation of the scripts and frees the
// client's tables (through the hook the DDE client installs), and leaves the
// machine idle.
void ResetScriptMachine();
using ScriptResetHook = void (*)();
void SetScriptResetHook(ScriptResetHook hook);
// The handler of opcodes that have no operation.
void RejectOpcode();
