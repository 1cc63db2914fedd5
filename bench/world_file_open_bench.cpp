// A world's file opened for writing in its data folder, again and again, as
// a world that opens thousands of streams in one frame does: the name
// placed, the new file begun beside the target, then given up. The data
// folder holds one or thousands of files; an open of a file the world has
// costs the same either way, since the folder's accounts are measured once
// and then kept, never walked again per open. A new file costs the same in
// a full folder too: its name, missing as spelled, is matched in any letter
// case against the folder's names as they were kept since it was last
// listed, not against a new listing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_replace.h"
#include "platform/world_files.h"

namespace {

// Opens the world's file `name` for writing `state` times in a data folder
// that holds SAVE.TXT and so many other files.
void OpenAgainAndAgain(benchmark::State& state, const char* name, int others) {
  char root[] = "/tmp/orvopenXXXXXX";
  if (mkdtemp(root) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  setenv("ORVANE_DATA_DIR", root, 1);
  const std::string data = std::string(root) + "/" + WORLDS_FOLDER + "/OPENS.ZWD-1";
  std::filesystem::create_directories(data);
  std::ofstream(data + "/SAVE.TXT") << "saved";
  for (int i = 0; i < others; ++i) std::ofstream(data + "/F" + std::to_string(i)) << "x";
  const WorldFilePlaces places{nullptr, data.c_str(), nullptr, nullptr};
  for (auto _ : state) {
    std::string path;
    FileReplacement file;
    if (PlaceWorldFile(name, WorldFileUse::WRITE, places, &path) != 0 ||
        BeginFileReplacement(path.c_str(), nullptr, nullptr, nullptr, &file) != 0) {
      state.SkipWithError("the open failed");
      break;
    }
    AbandonFileReplacement(&file);
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(root);
}

void WorldFileOpens(benchmark::State& state) {
  OpenAgainAndAgain(state, "SAVE.TXT", static_cast<int>(state.range(0)));
}
BENCHMARK(WorldFileOpens)->Arg(0)->Arg(4000);

// A file the folder does not hold: the folder holds so many files in all.
void NewWorldFileOpens(benchmark::State& state) {
  OpenAgainAndAgain(state, "NEW.TXT", static_cast<int>(state.range(0)) - 1);
}
BENCHMARK(NewWorldFileOpens)->Arg(1)->Arg(100)->Arg(4000);

}  // namespace
