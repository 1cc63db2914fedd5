// Stops a save at every file call in turn, as a crash would, and checks what
// each crash left and that the next save puts everything right.
//
//   crash_table::CrashAtEveryCall(prepare, save, checkCrashed, checkSaved);
//
// For n = 1, 2, ...: `prepare()` puts the folder in its starting state,
// `save()` runs with its n-th file call and every later one doing nothing
// (platform/file_faults.h), `checkCrashed(n)` examines the folder; then the
// same `save()` runs again undisturbed and `checkSaved(n)` examines the
// result. The table ends with the first run that finishes before its crash
// point (an undisturbed save, checked with `checkSaved(0)`); the number of
// calls that save makes is returned.
//
// OldOrNewAtEveryCall and GenerationsAtEveryCall are the whole table for a
// writer without and with backups.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "platform/file_faults.h"

namespace crash_table {

// The files of a folder: name -> content ("-> text" for a link).
using Folder = std::map<std::string, std::string>;

inline Folder Snapshot(const std::string& folder) {
  Folder out;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return out;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      char text[4096];
      ssize_t n = readlink(path.c_str(), text, sizeof text);
      out[name] = "-> " + std::string(text, n > 0 ? std::size_t(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
      out[name] = "<folder>";
    } else {
      std::ifstream in(path, std::ios::binary);
      out[name] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  closedir(dir);
  return out;
}

// `folder` without the named entries.
inline Folder Without(Folder folder, std::initializer_list<std::string> names) {
  for (const std::string& name : names) folder.erase(name);
  return folder;
}

template <typename Prepare, typename Save, typename CheckCrashed, typename CheckSaved>
int CrashAtEveryCall(Prepare prepare, Save save, CheckCrashed checkCrashed, CheckSaved checkSaved) {
  for (int n = 1; n < 10000; ++n) {
    prepare();
    ClearFileFaults();
    CrashAtFileCall(n);
    save();
    const bool crashed = FileCrashReached();
    const int calls = FileCallsMade();
    ClearFileFaults();
    if (!crashed) {
      checkSaved(0);
      return calls;
    }
    checkCrashed(n);
    save();
    checkSaved(n);
  }
  return -1;
}

// Names whose content differs between two folders, or that only one has (a
// short message instead of every byte of both).
inline std::string Differences(const Folder& actual, const Folder& expected) {
  std::string out;
  for (const auto& [name, text] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      out += " missing " + name + ";";
    } else if (it->second != text) {
      out += " changed " + name + " (" + std::to_string(it->second.size()) + " bytes, expected " +
             std::to_string(text.size()) + ");";
    }
  }
  for (const auto& [name, text] : actual) {
    if (expected.count(name) == 0) out += " extra " + name + ";";
  }
  return out;
}

// Empties `folder` and fills it with `files`.
inline void Fill(const std::string& folder, const Folder& files) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  for (const auto& [name, text] : files) {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  }
}

// Whether `name` is one of the names a writer whose new files are called
// `temporary` may leave after a crash ("NAME", "NAME~1", ...; a `temporary`
// ending in "*" stands for every name that begins with the rest).
inline bool IsTemporaryName(const std::string& name, const std::string& temporary) {
  if (!temporary.empty() && temporary.back() == '*') {
    return name.rfind(temporary.substr(0, temporary.size() - 1), 0) == 0;
  }
  return name == temporary || name.rfind(temporary + "~", 0) == 0;
}

// After a crash: every file of `start` but `changing` as it was, and nothing
// new but the writer's temporary files.
inline void ExpectOthersUnchanged(const Folder& start, const Folder& after,
                                  std::initializer_list<std::string> changing,
                                  const std::string& temporary, int call) {
  for (const auto& [name, text] : start) {
    bool changes = false;
    for (const std::string& c : changing) changes = changes || c == name;
    if (changes) continue;
    ASSERT_TRUE(after.count(name)) << name << " gone after a crash at call " << call;
    EXPECT_EQ(after.at(name), text) << name << " changed after a crash at call " << call;
  }
  for (const auto& [name, text] : after) {
    bool expected = start.count(name) != 0 || IsTemporaryName(name, temporary);
    for (const std::string& c : changing) expected = expected || c == name;
    EXPECT_TRUE(expected) << name << " appeared after a crash at call " << call;
  }
}

// The table for a writer that replaces `target` in `folder` without backups:
// after every crash the target holds its content of `start` (absent: none) or
// what an undisturbed `save` writes, the rest is as it was; the save that
// follows leaves exactly `start` with the new target. Returns the calls of an
// undisturbed save.
inline int OldOrNewAtEveryCall(const std::string& folder, const Folder& start, const std::string& target,
                               const std::string& temporary, const std::function<void()>& save) {
  Fill(folder, start);
  save();
  const std::string saved = Snapshot(folder)[target];
  const bool existed = start.count(target) != 0;
  EXPECT_TRUE(!existed || saved != start.at(target)) << "the save changes " << target;
  return CrashAtEveryCall(
      [&] { Fill(folder, start); }, save,
      [&](int call) {
        Folder after = Snapshot(folder);
        if (after.count(target) != 0) {
          EXPECT_TRUE(after[target] == saved || (existed && after[target] == start.at(target)))
              << target << " after a crash at call " << call;
        } else {
          EXPECT_FALSE(existed) << target << " gone after a crash at call " << call;
        }
        ExpectOthersUnchanged(start, after, {target}, temporary, call);
      },
      [&](int call) {
        Folder expected = start;
        expected[target] = saved;
        EXPECT_EQ(Differences(Snapshot(folder), expected), "") << "the save after a crash at call " << call;
      });
}

// The table for a writer that replaces `target` keeping two backups, `first`
// and `second` (all three in `start`): after every crash the three names hold
// the old generations, one or two steps of the rotation, or all of it; the
// save that follows finishes the rotation instead of making it twice (after
// a crash that came once the new content was in place, it is a save of its
// own, which may write other bytes, such as a new save counter).
inline int GenerationsAtEveryCall(const std::string& folder, const Folder& start, const std::string& target,
                                  const std::string& first, const std::string& second,
                                  const std::string& temporary, const std::function<void()>& save) {
  Fill(folder, start);
  save();
  const std::string v3 = Snapshot(folder)[target];
  const std::string& v2 = start.at(target);
  const std::string& v1 = start.at(first);
  const std::string& v0 = start.at(second);
  EXPECT_NE(v3, v2) << "the save changes " << target;
  bool finished = false;  // the crashed save had put its content in place
  return CrashAtEveryCall(
      [&] { Fill(folder, start); }, save,
      [&](int call) {
        Folder after = Snapshot(folder);
        const std::string t = after[target], b1 = after[first], b2 = after[second];
        const bool consistent = (t == v2 && b1 == v1 && b2 == v0) || (t == v2 && b1 == v1 && b2 == v1) ||
                                (t == v2 && b1 == v2 && b2 == v1) || (t == v3 && b1 == v2 && b2 == v1);
        EXPECT_TRUE(consistent) << "generations after a crash at call " << call;
        finished = t == v3;
        ExpectOthersUnchanged(start, after, {target, first, second}, temporary, call);
      },
      [&](int call) {
        Folder after = Snapshot(folder);
        Folder expected = start;
        expected[target] = finished && call != 0 ? after[target] : v3;
        expected[first] = finished && call != 0 ? v3 : v2;
        expected[second] = finished && call != 0 ? v2 : v1;
        EXPECT_EQ(Differences(after, expected), "") << "the save after a crash at call " << call;
        finished = false;
      });
}

}  // namespace crash_table
