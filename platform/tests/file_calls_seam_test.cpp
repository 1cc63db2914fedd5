// The platform layer reaches the file system only through platform/file_calls:
// its sources are read for every direct call of a file-system function, so a
// lookup, listing or device opened later beside the seam (where a test can
// neither fail, log nor crash it) fails here with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/file_faults.h"
#include "platform/path_confine.h"
#include "platform/path_map.h"
#include "platform/tests/test_folder.h"

namespace {

namespace fs = std::filesystem;

// The system's file-system calls: opening, examining, listing, changing and
// locking files and folders. Reading, writing and closing an open
// descriptor are not among them: sockets, pipes and terminals use them too.
const char* const RAW_CALLS[] = {
    "open",     "open64",     "openat",    "creat",     "fopen",     "freopen",   "tmpfile",   "opendir",
    "fdopendir", "closedir",  "scandir",   "nftw",      "ftw",       "getdents",  "getdents64", "stat",
    "lstat",    "fstat",      "fstatat",   "statx",     "stat64",    "access",    "faccessat", "readlink",
    "readlinkat", "realpath", "unlink",    "unlinkat",  "remove",    "rename",    "renameat",  "renameat2",
    "link",     "linkat",     "symlink",   "symlinkat", "mkdir",     "mkdirat",   "rmdir",     "chdir",
    "fchdir",   "chmod",      "fchmod",    "fchmodat",  "chown",     "truncate",  "ftruncate", "flock",
    "lockf",    "fsync",      "fdatasync", "pread",     "pwrite",    "mkstemp",   "mkdtemp",   "mkfifo",
    "mknod",    "utime",      "utimensat", "statfs",   "fstatfs",   "inotify_init", "inotify_init1",
    "inotify_add_watch", "inotify_rm_watch"};
// The standard library's own ways to the files, named wherever they stand.
const char* const RAW_TYPES[] = {"ifstream", "ofstream", "fstream", "filesystem"};

bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

// `text` with its comments, string and character literals blanked out (new
// lines kept, so that lines still count as in the file).
std::string CodeOnly(const std::string& text) {
  std::string code = text;
  auto blank = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < code.size(); ++i)
      if (code[i] != '\n') code[i] = ' ';
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    std::size_t end = i + 1;
    if (c == '/' && next == '/') {
      end = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && next == '*') {
      const std::size_t close = text.find("*/", i + 2);
      end = close == std::string::npos ? text.size() : close + 2;
    } else if (c == 'R' && next == '"' && (i == 0 || !IsWordCharacter(text[i - 1]))) {
      const std::size_t open = text.find('(', i + 2);
      const std::string closing = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const std::size_t close = open == std::string::npos ? std::string::npos : text.find(closing, open);
      end = close == std::string::npos ? text.size() : close + closing.size();
    } else if (c == '"' || (c == '\'' && (i == 0 || !IsWordCharacter(text[i - 1])))) {
      end = i + 1;
      while (end < text.size() && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      end = std::min(end + 1, text.size());
    } else {
      ++i;
      continue;
    }
    blank(i, end);
    i = end;
  }
  return code;
}

// Whether the name at `at` is the system's: unqualified, or qualified by
// `::` or `std::` alone (not another namespace's or class's own function),
// and not a member (`x.open(`, `p->open(`).
bool SystemsName(const std::string& code, std::size_t at) {
  std::size_t i = at;
  while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1])) != 0) --i;
  if (i == 0) return true;
  const char before = code[i - 1];
  if (before == '.' || (before == '>' && i >= 2 && code[i - 2] == '-')) return false;
  if (before != ':' || i < 2 || code[i - 2] != ':') return true;
  std::size_t start = i - 2;
  while (start > 0 && IsWordCharacter(code[start - 1])) --start;
  const std::string qualifier = code.substr(start, i - 2 - start);
  return qualifier.empty() || qualifier == "std";
}

// Each direct file-system call in the source `text`, as "line N: name".
std::vector<std::string> RawFileCalls(const std::string& text) {
  const std::string code = CodeOnly(text);
  std::vector<std::pair<std::size_t, std::string>> found;
  auto wholeWordsOf = [&](const std::string& word, bool call) {
    for (std::size_t at = code.find(word); at != std::string::npos; at = code.find(word, at + 1)) {
      std::size_t after = at + word.size();
      if ((at > 0 && IsWordCharacter(code[at - 1])) || (after < code.size() && IsWordCharacter(code[after])))
        continue;
      while (call && after < code.size() && std::isspace(static_cast<unsigned char>(code[after])) != 0) ++after;
      if (call && (after >= code.size() || code[after] != '(')) continue;
      if (SystemsName(code, at)) found.emplace_back(at, word);
    }
  };
  for (const char* name : RAW_CALLS) wholeWordsOf(name, true);
  for (const char* type : RAW_TYPES) wholeWordsOf(type, false);
  std::sort(found.begin(), found.end());
  std::vector<std::string> calls;
  for (const auto& [at, name] : found) {
    const auto line = std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
    calls.push_back("line " + std::to_string(line) + ": " + name);
  }
  return calls;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileCallsSeam, TheScanFindsCallsButNotCommentsStringsMembersOrOtherNamespaces) {
  struct Case {
    const char* code;
    std::vector<std::string> found;
  } cases[] = {
      {"int fd = open(path, O_RDONLY);", {"line 1: open"}},
      {"x = ::open (p, 0);\nif (std::fopen(p, \"r\")) {}", {"line 1: open", "line 2: fopen"}},
      {"struct stat st;\nif (lstat(p, &st) == 0 && stat(q, &st) == 0) {}", {"line 2: lstat", "line 2: stat"}},
      {"std::ifstream in(settings);", {"line 1: ifstream"}},
      {"namespace fs = std::filesystem;", {"line 1: filesystem"}},
      {"// open(p)\n/* unlink(p);\n rmdir(p); */ FsOpen(p, 0);", {}},
      {"Log(\"open(\\\"x\\\") failed: stat(\"); auto r = R\"(rename(a, b))\"; char c = '(';", {}},
      {"file.open(p); stream->open(p); Journal::rename(a, b); isopen(p); opened(p);", {}},
      {"int n = 1'000; mkdir(p, 0700);", {"line 1: mkdir"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RawFileCalls(c.code), c.found) << c.code;
}

TEST(FileCallsSeam, PlatformCallsTheFileSystemOnlyThroughTheSeam) {
  const fs::path platform = fs::path(ORVANE_SOURCE_DIR) / "platform";
  ASSERT_FALSE(RawFileCalls(ReadText(platform / "file_calls.cpp")).empty()) << "the seam itself is found calling";
  for (const auto& entry : fs::directory_iterator(platform)) {
    if (entry.path().extension() != ".cpp" || entry.path().filename() == "file_calls.cpp") continue;
    for (const std::string& call : RawFileCalls(ReadText(entry.path())))
      ADD_FAILURE() << entry.path().string() << " " << call << ": a direct file-system call, not through file_calls.h";
  }
}

// The lookups beside the saves are the seam's too: logged, and failed as a
// test asks, with what each does when the system refuses it. Each look is
// at a name of its own, as the real folders once found are kept by name.
TEST(FileCallsSeam, LookupsAreLoggedAndFailedThroughTheSeam) {
  const std::string root = MakeTestFolder("seam");
  WriteTextFile(root + "/Sub/Castle.txt", "c");
  const std::string sub = root + "/Sub";
  struct Case {
    const char* call;
    std::string (*look)(const std::string& folder);
    std::string found;
    std::string refused;
  } cases[] = {
      {"realpath", [](const std::string& at) { return RealFolder(at); }, fs::canonical(sub).string(), ""},
      {"list", [](const std::string& at) { return ResolveComponent(at, "castle.TXT"); }, "Castle.txt",
       "castle.TXT"},
  };
  for (const Case& c : cases) {
    ClearFileFaults();
    EXPECT_EQ(c.look(sub + "/"), c.found) << c.call;
    const std::vector<std::string> log = FileCallLog();
    EXPECT_NE(std::find(log.begin(), log.end(), std::string(c.call) + " " + sub + "/"), log.end()) << c.call;
    ClearFileFaults();
    FailFileCalls(c.call, "Sub", EIO);
    EXPECT_EQ(c.look(sub + "/."), c.refused) << c.call << " refused";
    ClearFileFaults();
  }
  fs::remove_all(root);
}

}  // namespace
