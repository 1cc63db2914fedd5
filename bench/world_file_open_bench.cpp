// A world's file opened for writing in its data folder, again and again, as
// a world that opens thousands of streams in one frame does: the name
// placed, the new file begun beside the target, then given up. The data
// folder holds one or thousands of files; an open of a file the world has
// costs the same either way, since the folder's accounts are measured once
// and then kept, never walked again per open. (A name the folder does not
// hold yet is looked for in any letter case, which lists the folder's names
// once; that is the path mapping's, and no measure.)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/file_replace.h"
#include "platform/world_files.h"

namespace {

void WorldFileOpens(benchmark::State& state) {
  char root[] = "/tmp/orvopenXXXXXX";
  if (mkdtemp(root) == nullptr) {
    state.SkipWithError("no scratch folder");
    return;
  }
  setenv("ORVANE_DATA_DIR", root, 1);
  const std::string data = std::string(root) + "/worlds/OPENS.ZWD-1";
  std::filesystem::create_directories(data);
  std::ofstream(data + "/SAVE.TXT") << "saved";
  for (int i = 0; i < state.range(0); ++i) std::ofstream(data + "/F" + std::to_string(i)) << "x";
  const WorldFilePlaces places{nullptr, data.c_str(), nullptr, nullptr};
  for (auto _ : state) {
    std::string path;
    FileReplacement file;
    if (PlaceWorldFile("SAVE.TXT", WorldFileUse::WRITE, places, &path) != 0 ||
        BeginFileReplacement(path.c_str(), nullptr, nullptr, nullptr, &file) != 0) {
      state.SkipWithError("the open failed");
      break;
    }
    AbandonFileReplacement(&file);
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(root);
}
BENCHMARK(WorldFileOpens)->Arg(0)->Arg(4000);

}  // namespace
