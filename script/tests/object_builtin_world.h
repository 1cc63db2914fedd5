// The object built-ins' tests: a small indexed world (the motion tests'
// world) under the script machine's fixture, and byte code that calls one
// built-in after its arguments.
#pragma once

#include <memory>

#include "engine/tests/motion_world.h"
#include "script/tests/script_test_support.h"

// Emits the instruction of built-in `opcode`.
inline Asm& Call(Asm& code, std::uint16_t opcode) {
  return opcode < 0x100 ? code.Op(static_cast<std::uint8_t>(opcode)) : code.Extended(opcode);
}

// Byte code: the arguments (object numbers as object literals, the rest as
// integers, in source order), the built-in, then the end.
struct Arg {
  bool object;
  std::int32_t value;
};
inline Arg Obj(std::uint16_t n) { return {true, n}; }
inline Arg Num(std::int32_t v) { return {false, v}; }

inline Asm CallWith(std::uint16_t opcode, std::initializer_list<Arg> args) {
  Asm code;
  for (const Arg& a : args) {
    if (a.object) code.Object(static_cast<std::uint16_t>(a.value));
    else code.Int(a.value);
  }
  Call(code, opcode);
  code.Op(OP_END);
  return code;
}

class ObjectBuiltins : public ScriptTest {
 protected:
  void TearDown() override {
    world_.reset();
    ScriptTest::TearDown();
  }
  MotionWorld& Build(const std::vector<TestObject>& top) {
    world_.reset();
    world_ = std::make_unique<MotionWorld>(top);
    return *world_;
  }
  MotionWorld& W() { return *world_; }

  // Runs the call and gives the one result it leaves.
  std::pair<std::uint16_t, std::uint32_t> Result(std::uint16_t opcode, std::initializer_list<Arg> args) {
    EXPECT_EQ(Run(CallWith(opcode, args)), SCRIPT_STOPPED);
    EXPECT_EQ(ScriptMachine.valueDepth, 1);
    return {TopType(), Top()};
  }
  // The address a reference result points at, as a pointer.
  static std::uint8_t* Target(std::uint32_t address) {
    return static_cast<std::uint8_t*>(PointerFrom32(address));
  }

  std::unique_ptr<MotionWorld> world_;
};

inline std::pair<std::uint16_t, std::uint32_t> Entry(std::uint16_t type, std::uint32_t value) {
  return {type, value};
}
inline std::uint32_t Truth(bool v) { return v ? 0xFFFFFFFFu : 0; }
