#include "world/world_file_kinds.h"

#include <gtest/gtest.h>

#include "engine/base/system_messages.h"

namespace {

// The parts of every kind, containers, compressed worlds, pictures and
// sounds are a world's files; the user's documents and keys are not.
TEST(WorldFileKinds, AWorldsFilesAreKnownByTheirExtension) {
  struct Case {
    const char* name;
    bool world;
  };
  const Case cases[] = {
      {"CASTLE.ZWD", true},       {"castle.zwc", true},      {"C:\\W\\A.YCA", true},
      {"/w/CASTLE.CFG", true},    {"TOWER.WLD", true},       {"BOX.SHP", true},
      {"SKY.PAL", true},          {"FONT.FNT", true},        {"OLD.RSC", true},
      {"PTR.SPR", true},          {"YIS.DEV", true},         {"YIS.MSG", true},
      {"BOOM.SND", true},         {"SIG.REX", true},         {"BLOCK.BIN", true},
      {"CASTLE.YVS", true},       {"CASTLE.YWS", true},      {"PRINT.YAS", true},
      {"BACK.PCX", true},         {"BACK.LBM", true},        {"BOOM.WAV", true},
      {"DRUM.SMP", true},         {"PRIVATE.TXT", false},    {"id_rsa", false},
      {"REPORT.PDF", false},      {".bash_aliases", false},  {"x.desktop", false},
      {"HOPWIRE.DLL", false},     {"A.WLD\\NOTES", false},   {"A.WLD/", false},
      {"NOEXT.", false},          {"", false},               {nullptr, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsWorldFileName(c.name), c.world) << (c.name != nullptr ? c.name : "null");
}

// A world's own system message part may rename the part kinds' extensions
// for its loaders, but not widen what it reads beside it.
TEST(WorldFileKinds, AWorldsMessagesDoNotWidenTheKinds) {
  const char* saved = SystemMessageTable[20];
  SystemMessageTable[20] = "TXT";
  EXPECT_FALSE(IsWorldFileName("PRIVATE.TXT"));
  EXPECT_TRUE(IsWorldFileName("A.CFG"));
  SystemMessageTable[20] = saved;
}

}  // namespace
