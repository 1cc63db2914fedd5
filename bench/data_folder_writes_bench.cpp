// A world's writes into its data folder beside the same writes to a plain
// file, in one run, so that the cost the folder's accounts add can be seen
// and compared from one change to the next.
//
// Small writes: a stream keeps writing pieces of 16, 256 or 4096 bytes into
// a file being saved (going back to its start every MiB, so that it stays
// within the room its meter booked): through the data folder each is booked
// by the meter without asking the system anything, and should cost what
// the plain write costs. New files: a small file saved whole (made, one
// write, put in place) in a data folder that holds nothing else or 4000
// files, then removed again, beside the same in a plain folder.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data_folders.h"
#include "platform/file_io.h"
#include "platform/file_replace.h"

namespace {

constexpr std::int64_t kRewindEvery = std::int64_t{1} << 20;

// A scratch user data folder for one benchmark, with a data folder holding
// `files` small files; removed at the end.
class Scratch {
 public:
  explicit Scratch(int files) {
    char root[] = "/tmp/orvwritesXXXXXX";
    if (mkdtemp(root) == nullptr) return;
    root_ = root;
    setenv("ORVANE_DATA_DIR", root, 1);
    data_ = root_ + "/" + WORLDS_FOLDER + "/WRITES.ZWD-1";
    plain_ = root_ + "/plain";
    std::filesystem::create_directories(data_);
    std::filesystem::create_directories(plain_);
    for (int i = 0; i < files; ++i) std::ofstream(data_ + "/F" + std::to_string(i)) << "x";
  }
  ~Scratch() {
    if (!root_.empty()) std::filesystem::remove_all(root_);
  }
  bool ready() const { return !root_.empty(); }
  const std::string& data() const { return data_; }
  const std::string& plain() const { return plain_; }

 private:
  std::string root_, data_, plain_;
};

// Writes pieces of `state.range(0)` bytes into the file being saved at
// `folder`/STREAM.BIN.
void SmallWrites(benchmark::State& state, bool inDataFolder) {
  Scratch scratch(0);
  const std::string folder = inDataFolder ? scratch.data() : scratch.plain();
  FileReplacement file;
  if (!scratch.ready() || BeginFileReplacement((folder + "/STREAM.BIN").c_str(), nullptr, nullptr, nullptr, &file) != 0) {
    state.SkipWithError("no file to write");
    return;
  }
  const auto size = static_cast<std::int32_t>(state.range(0));
  const std::vector<char> piece(static_cast<std::size_t>(size), 'w');
  std::int64_t at = 0;
  for (auto _ : state) {
    if (WriteFile(file.handle, piece.data(), size) != size) {
      state.SkipWithError("the write failed");
      break;
    }
    at += size;
    if (at >= kRewindEvery) {
      SeekFile(file.handle, 0, FILE_SEEK_SET);
      at = 0;
    }
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * size);
  AbandonFileReplacement(&file);
}

void DataFolderSmallWrites(benchmark::State& state) { SmallWrites(state, true); }
void PlainSmallWrites(benchmark::State& state) { SmallWrites(state, false); }
BENCHMARK(DataFolderSmallWrites)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(PlainSmallWrites)->Arg(16)->Arg(256)->Arg(4096);

// Saves a new small file whole and removes it again, in a folder beside
// `state.range(0)` other files.
void NewFiles(benchmark::State& state, bool inDataFolder) {
  Scratch scratch(static_cast<int>(state.range(0)));
  if (!scratch.ready()) {
    state.SkipWithError("no scratch folder");
    return;
  }
  const std::string target = (inDataFolder ? scratch.data() : scratch.plain()) + "/NEW.TXT";
  const char text[16] = "a new small one";
  for (auto _ : state) {
    if (ReplaceFileContents(target.c_str(), nullptr, text, sizeof text) != 0 ||
        (inDataFolder ? RemoveDataFile(target) : unlink(target.c_str())) != 0) {
      state.SkipWithError("the save failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void DataFolderNewFiles(benchmark::State& state) { NewFiles(state, true); }
void PlainNewFiles(benchmark::State& state) { NewFiles(state, false); }
BENCHMARK(DataFolderNewFiles)->Arg(0)->Arg(4000);
BENCHMARK(PlainNewFiles)->Arg(0);

}  // namespace
