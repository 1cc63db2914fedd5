// Unpacking a compressed world: our extractor against the arj program itself
// on the same 50 MB archive (methods 1 and 4), both writing every member to
// disk. The counter "arj/ours" is how many times faster we are.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/address_space.h"
#include "platform/low_arena.h"
#include "world/arj_extract.h"

// Times two extractions of the same archive in turn, one inside this process and one by a spawned
// arj, and reports their ratio. Prepare fills a scratch folder with generated files, has arj pack
// them once per method, and gives each extractor its own folder with a copy of the archive. The
// benchmark then reuses those folders in each iteration, so the setup stays outside the timed
// spans. Both the packing and arj's extraction go through Run, which waits for the child to end.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Empty until Prepare has made the scratch folder; the other paths are built from it and the exit
// handler removes it.
fs::path g_root;

// "M1.ARJ", "ours4" and the like.
std::string Numbered(const char* prefix, int n, const char* suffix) {
  char text[64];
  std::snprintf(text, sizeof text, "%s%d%s", prefix, n, suffix);
  return text;
}

// World-like content: script text, shape tables of small integers, palette
// runs, and some incompressible texture noise.
void WriteMixedFile(const fs::path& path, std::size_t size, unsigned seed) {
  // The fixed seed makes the same bytes on each run, so results stay comparable. Chunks are
  // appended until the size is reached, then the excess is cut off. No chunk is longer than 3000
  // bytes, so the 8192 spare bytes reserved keep the buffer from being reallocated.
  std::mt19937 rng(seed);
  std::vector<char> out;
  out.reserve(size + 8192);
  static const char* const kWords[] = {"object ", "shape ", "move ", "if ", "then ", "endif ",
                                       "light ", "camera ", "( ", ") ", "= ", "+ ", ";\n"};
  while (out.size() < size) {
    switch (rng() % 5) {
      case 0:
      case 1:
        for (int i = 0; i < 200; ++i) {
          const char* w = kWords[rng() % 13];
          while (*w) out.push_back(*w++);
        }
        break;
      case 2:
        // Signed bytes from -32 to 31: a draw of 0 gives -32 and a draw of 63 gives 31.
        for (int i = 0; i < 2000; ++i) out.push_back(char(std::int8_t(rng() % 64 - 32)));
        break;
      case 3:
        out.insert(out.end(), 50 + rng() % 2000, char(rng() % 256));
        break;
      default:
        for (int i = 0; i < 3000; ++i) out.push_back(char(rng()));
    }
  }
  out.resize(size);
  std::ofstream(path, std::ios::binary).write(out.data(), std::streamsize(out.size()));
}

// Runs a program found through PATH and waits for it; true only if it exited normally with status
// 0. The argument pointers refer into `args`, which therefore has to stay unchanged until the
// spawn. Output goes to /dev/null, so printing to a terminal is not part of the measured time.
bool Run(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string dir = cwd.string();
  // The folder changes in the child alone, so arguments can be bare file names while this process
  // keeps its own working directory.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Makes the source files and one archive per method, once.
bool Prepare() {
  if (!g_root.empty()) return true;
  // A writable array, because mkdtemp replaces the X's in place with the name it chose.
  char pattern[] = "/tmp/arjbenchXXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  g_root = pattern;
  // Registered before the files are made, so a failed packing is cleaned up too. The error_code
  // overload keeps a failed removal from throwing during exit.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_root, ec);
  });
  fs::path src = g_root / "src";
  fs::create_directories(src);
  WriteMixedFile(src / "WORLD.ZWD", 30u << 20, 1);
  WriteMixedFile(src / "SHAPES.SHP", 12u << 20, 2);
  WriteMixedFile(src / "SPRITES.SPR", 8u << 20, 3);
  for (int method : {1, 4}) {
    std::string name = Numbered("M", method, ".ARJ");
    if (!Run({"arj", "a", "-y", Numbered("-m", method, ""), name, "WORLD.ZWD", "SHAPES.SHP",
              "SPRITES.SPR"},
             src)) {
      return false;
    }
    // Separate folders keep the two extractors from writing over each other's members.
    for (const char* who : {"ours", "arj"}) {
      fs::path dir = g_root / Numbered(who, method, "");
      fs::create_directories(dir);
      fs::copy_file(src / name, dir / name, fs::copy_options::overwrite_existing);
    }
  }
  return true;
}

void BM_ExtractArchive(benchmark::State& state) {
  const int method = int(state.range(0));
  if (!Prepare()) {
    state.SkipWithError("arj is needed to make the archives");
    return;
  }
  const std::string name = Numbered("M", method, ".ARJ");
  const fs::path ours = g_root / Numbered("ours", method, "");
  const fs::path theirs = g_root / Numbered("arj", method, "");
  double ours_seconds = 0, arj_seconds = 0;
  for (auto _ : state) {
    // The first span covers the extractor call alone; the second also holds starting the arj
    // process and waiting for it.
    auto t0 = std::chrono::steady_clock::now();
    const char* last = ExtractArchive((ours / name).c_str());
    auto t1 = std::chrono::steady_clock::now();
    if (last == nullptr) {
      state.SkipWithError("extraction failed");
      return;
    }
    if (!Run({"arj", "e", "-y", name}, theirs)) {
      state.SkipWithError("arj failed");
      return;
    }
    auto t2 = std::chrono::steady_clock::now();
    double a = std::chrono::duration<double>(t1 - t0).count();
    double b = std::chrono::duration<double>(t2 - t1).count();
    ours_seconds += a;
    arj_seconds += b;
    state.SetIterationTime(a);
  }
  // kAvgIterations divides the summed milliseconds by the iteration count, giving the mean per
  // extraction. The ratio below needs no such division: sums of 10 s and 2.5 s give 4, as their
  // means would.
  state.counters["ours_ms"] = benchmark::Counter(ours_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["arj_ms"] = benchmark::Counter(arj_seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["arj/ours"] = arj_seconds / ours_seconds;
  // 50 MiB is the unpacked total, 30 + 12 + 8, so the rate counts bytes written rather than
  // archive bytes read.
  state.SetBytesProcessed(std::int64_t(state.iterations()) * (50ll << 20));
}
// Manual time makes the reported time and byte rate use only what SetIterationTime was given,
// leaving arj's share to the counters.
BENCHMARK(BM_ExtractArchive)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
