#include "platform/world_read_answers.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <map>

#include "platform/data_folders.h"
#include "platform/file_calls.h"
#include "platform/message_auth.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/world_files.h"

namespace {

// No world is this large; a file that is would only make the viewer read
// for long before it asks.
constexpr std::int64_t kDigestBytesLimit = std::int64_t{256} << 20;

// This run's answers, by the world file's real path.
std::map<std::string, bool>& RunAnswers() {
  static auto* answers = new std::map<std::string, bool>;
  return *answers;
}

std::string AnswersFile() { return ViewerDataFolder() + "/" + WORLD_READ_ANSWERS_FILE; }

std::string KeyFor(const std::string& world) {
  char key[24];
  std::snprintf(key, sizeof key, "%016" PRIx64, NameHash(world));
  return key;
}

// Whether a yes is kept for the world file at `world` as it is now.
bool KeptYes(const std::string& world) {
  char value[PATH_BUFFER_SIZE + 2 * SHA256_SIZE + 8];
  GetProfileString(WORLD_READ_ANSWERS_SECTION, KeyFor(world).c_str(), "", value, sizeof value,
                   AnswersFile().c_str());
  // The file is read for its digest only when a yes names its path.
  const std::string kept = value;
  if (!kept.starts_with("yes ") || !kept.ends_with(" " + world)) return false;
  const std::string digest = WorldFileDigest(world);
  return !digest.empty() && kept == "yes " + digest + " " + world;
}

void KeepYes(const std::string& world) {
  // A line break in the path would end the answer's line early and start
  // another: such a world is asked again in each run instead.
  for (const char c : world) {
    if (static_cast<unsigned char>(c) < 0x20) return;
  }
  const std::string digest = WorldFileDigest(world);
  if (digest.empty() || MakePrivateFolders(ViewerDataFolder()) != 0) return;
  const std::string value = "yes " + digest + " " + world;
  WriteProfileString(WORLD_READ_ANSWERS_SECTION, KeyFor(world).c_str(), value.c_str(), AnswersFile().c_str());
}

}  // namespace

std::string WorldFileDigest(const std::string& file) {
  const int fd = FsOpenRegular(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  std::string hex;
  if (FsStatusOfOpen(fd, &st) == 0 && st.st_size <= kDigestBytesLimit) {
    Sha256 digest;
    std::uint8_t buffer[65536];
    ssize_t got = 0;
    while ((got = FsRead(fd, buffer, sizeof buffer)) > 0) digest.Add(buffer, static_cast<std::size_t>(got));
    if (got == 0) {
      std::uint8_t out[SHA256_SIZE];
      digest.Finish(out);
      char two[3];
      for (const std::uint8_t byte : out) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
      }
    }
  }
  FsClose(fd);
  return hex;
}

int WorldReadAnswer(const std::string& world) {
  if (world.empty()) return 0;
  auto& answers = RunAnswers();
  if (const auto known = answers.find(world); known != answers.end()) return known->second ? 1 : 0;
  if (!KeptYes(world)) return -1;
  answers[world] = true;
  return 1;
}

void SetWorldReadAnswer(const std::string& world, bool yes) {
  if (world.empty()) return;
  RunAnswers()[world] = yes;
  if (yes) KeepYes(world);
}

void RenewWorldReadYes(const char* previous, const char* saved) {
  const std::string before = RealWorldFile(previous);
  const std::string after = RealWorldFile(saved);
  if (before.empty() || after.empty()) return;
  const auto& answers = RunAnswers();
  bool held = false;
  if (const auto known = answers.find(before); known != answers.end()) {
    held = known->second;
  } else if (before != after) {
    // Saved elsewhere, the world that ran is still there to be matched.
    held = KeptYes(before);
  }
  if (held) SetWorldReadAnswer(after, true);
}

void ForgetWorldReadAnswers() { RunAnswers().clear(); }
