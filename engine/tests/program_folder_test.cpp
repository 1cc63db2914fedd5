#include "engine/program_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "engine/tests/startup_test_support.h"

namespace {

using namespace startup_test;

// The files a preferences part names, and why it falls short when some are
// missing (the names in `present` are there, no others).
TEST(ProgramFolderChoice, APreferencesPartHoldsItsFolderOnlyWithEveryFileItNeeds) {
  const Bytes installation = PartImage("CNFG", {{29, Name("YIS.MSG")}, {14, Name("YIS.FNT")}, {6, Name("YIS.DEV")},
                                                 {23, Name("HOPWIRE.DLL")}, {8, Name("NOT.WLD")}});
  Bytes unnamed = PartImage("CNFG", {{29, Name("YIS.MSG")}, {6, Bytes(8, 'x')}});
  Bytes otherKind = installation;
  std::memcpy(otherKind.data() + PART_HEADER_TAG, "WRLD", 4);
  const Bytes nothing = {};
  const struct {
    const char* what;
    Bytes part;
    std::set<std::string> present;
    std::string why;
  } cases[] = {
      {"every file there", installation, {"YIS.MSG", "YIS.FNT", "YIS.DEV", "HOPWIRE.DLL"}, ""},
      // A world part in the preferences is no file start-up needs.
      {"a part it loads later is missing", installation, {"YIS.MSG", "YIS.FNT", "YIS.DEV", "HOPWIRE.DLL"}, ""},
      {"a system part missing", installation, {"YIS.MSG", "YIS.DEV", "HOPWIRE.DLL"}, "names YIS.FNT, which is not there"},
      {"a library missing", installation, {"YIS.MSG", "YIS.FNT", "YIS.DEV"}, "names HOPWIRE.DLL, which is not there"},
      {"no system message part", PartImage("CNFG", {{14, Name("YIS.FNT")}}), {"YIS.FNT"},
       "names no system message part"},
      {"a name without its end", unnamed, {"YIS.MSG"}, "names a file without spelling out its name"},
      {"another kind of part", otherKind, {"YIS.MSG"}, "is not a preferences part"},
      {"shorter than a header", Bytes(100, 0), {}, "is not a preferences part"},
      {"empty", nothing, {}, "is not a preferences part"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WhyPreferencesFallShort(c.part.data(), c.part.size(),
                                      [&c](const char* name) { return c.present.count(name) != 0; }),
              c.why)
        << c.what;
  }
}

// The choice between the program's own folder and the one "path" names, on
// real folders: the own folder first, "path" only when the own folder does
// not hold the system's files, and a line for each folder passed over.
TEST(ProgramFolderChoice, TheOwnFolderFirstThenPathWithALineForEachFolderPassedOver) {
  testfiles::TempFolder root;
  const std::string full = root / "full", other = root / "other", half = root / "half", bare = root / "bare",
                    gone = root / "gone";
  for (const std::string& folder : {full, other, half}) {
    std::filesystem::create_directories(folder);
    testfiles::WriteBytes(folder + "/YIS.CFG", PartImage("CNFG", {{29, Name("YIS.MSG")}, {6, Name("YIS.DEV")}}));
    testfiles::WriteBytes(folder + "/YIS.MSG", PartImage("MESS", {}));
  }
  std::filesystem::create_directories(bare);
  testfiles::WriteBytes(full + "/yis.dev", Bytes(10, 0));  // found in any letter case
  testfiles::WriteBytes(other + "/YIS.DEV", Bytes(10, 0));
  const std::string ini = (root.path() / "win" / "Orvane.INI").string();
  const std::string passedOver = "The setting \"path\" in " + ini + " names " + gone +
                                 ", which does not hold the system's files: " + gone + "/YIS.CFG is not there.";
  const struct {
    const char* what;
    std::string own, path, folder;
    std::vector<std::string> notes;
  } cases[] = {
      {"own folder, no path", full, "", full, {}},
      {"own folder, path names it too", full, full + "/", full, {}},
      {"own folder, path names it another way", full, full + "/../full", full, {}},
      {"own folder, path names another that holds them", full, other, full, {}},
      {"own folder, path moved away", full, gone, full,
       {passedOver, "The viewer takes the system's files from its own folder " + full + "."}},
      {"path when the own folder lacks them", bare, full, full, {}},
      {"neither, no path", bare, "", bare, {"The preferences file " + bare + "/YIS.CFG is not there."}},
      {"neither, path moved away", bare, gone, bare,
       {passedOver, "The preferences file " + bare + "/YIS.CFG is not there."}},
      // Start-up goes on where preferences are, and fails on what is missing.
      {"neither, path has preferences without their library", bare, half, half,
       {"The setting \"path\" in " + ini + " names " + half + ", which does not hold the system's files: " + half +
            "/YIS.CFG names YIS.DEV, which is not there.",
        "The preferences file " + bare + "/YIS.CFG is not there."}},
  };
  for (const auto& c : cases) {
    const ProgramFolderChoice choice = ChooseProgramFolder(c.own, c.path, ini, "YIS.CFG");
    EXPECT_EQ(choice.folder, c.folder) << c.what;
    EXPECT_EQ(choice.notes, c.notes) << c.what;
  }
}

}  // namespace
