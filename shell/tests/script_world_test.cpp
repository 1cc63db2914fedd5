// A world whose object script uses the file and text built-ins, run by the
// viewer program: the script writes its object's text into a file of the
// world's folder, and a name that leaves the world's folder reaches nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/byte_code.h"
#include "script/keyword_table.h"
#include "shell/tests/viewer_run.h"
#include "shell/tests/viewer_world_files.h"

namespace {

// Byte code as the compiler writes it, opcodes looked up by keyword.
class Code {
 public:
  Code& Text(const std::string& text) {
    bytes_.push_back(OP_TEXT);
    const auto n = static_cast<std::uint16_t>(text.size() + 1);
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.push_back(static_cast<std::uint8_t>(n >> 8));
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
  }
  Code& Int(std::int32_t v) {
    bytes_.push_back(OP_INT32);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    return *this;
  }
  Code& Call(const char* keyword) {
    const std::uint16_t opcode = OpcodeOf(keyword);
    if (opcode > 0xFF) bytes_.push_back(OpcodePrefixByte(opcode));
    bytes_.push_back(static_cast<std::uint8_t>(opcode));
    return *this;
  }
  Code& Drop() { bytes_.push_back(OP_DROP); return *this; }
  Bytes End() {
    bytes_.push_back(OP_END);
    return bytes_;
  }

 private:
  static std::uint16_t OpcodeOf(const char* keyword) {
    for (int i = 0; i < KeywordCount; ++i) {
      const KeywordRecord& k = KeywordTable[i];
      if (std::string(k.name, strnlen(k.name, sizeof k.name)) == keyword) return k.opcode;
    }
    ADD_FAILURE() << "no keyword " << keyword;
    return 0;
  }
  Bytes bytes_;
};

// The box's script: its text into OUT.TXT of the world's folder, then the
// same into a file beside the world's folder, through stream 0 each time.
Bytes BoxScript() {
  Code code;
  code.Text("OUT.TXT").Text("w").Call("fopen").Drop();
  code.Call("me").Call("text").Int(0).Call("fputs").Drop();
  code.Int(0).Call("fclose").Drop();
  code.Text("..\\ESCAPED.TXT").Text("w").Call("fopen").Drop();
  code.Call("me").Call("text").Int(0).Call("fputs").Drop();
  code.Int(0).Call("fclose").Drop();
  return code.End();
}

Bytes WorldPart() {
  TestObject box;
  box.number = 1;
  box.shape = 0;
  box.size[0] = box.size[1] = box.size[2] = 6000;
  box.position[0] = 2002500, box.position[1] = 1500, box.position[2] = 1988000;
  const std::string text = "written by the box";
  Bytes body(text.begin(), text.end());
  body.push_back(0);
  box.records = {Record(SLOT_TEXT, body), ScriptRecord(SLOT_SCRIPT, BoxScript())};
  return WorldPartWith({box});
}

using ScriptWorld = ViewerWorldTest;

TEST_F(ScriptWorld, TheViewerRunsTheScriptsFileBuiltinsInsideTheWorldsFolder) {
  if (!viewer_run::CanDrive()) GTEST_SKIP() << "needs an X display and xdotool";
  const std::string world = folder / "world";
  std::filesystem::create_directories(world);
  WorldFileParts parts;
  parts.world = WorldPart();
  ASSERT_TRUE(WriteWorldContainer(world + "/SCRIPTED.ZWD", parts));
  const viewer_run::ViewerRun run = viewer_run::RunViewer(
      "cd '" + world + "' && ORVANE_WINDOWS_DIR='" + windows + "' exec '" ORVANE_PROGRAM_DIR
      "/orvane' SCRIPTED.ZWD",
      std::chrono::milliseconds(1500));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.lastLine(), "Program terminated normally") << run.out;
  std::ifstream out(world + "/OUT.TXT");
  const std::string written((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(written, "written by the box") << run.out;
  EXPECT_FALSE(testfiles::Exists(folder / "ESCAPED.TXT")) << run.out;
}

}  // namespace
