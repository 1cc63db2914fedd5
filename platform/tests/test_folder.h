// A fresh scratch folder per test, under the build's test folder.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

inline std::string MakeTestFolder(const char* name) {
  const char* base = std::getenv("ORVANE_TEST_TMP");
  std::filesystem::path root = base != nullptr ? base : "/tmp";
  // The process id keeps runs side by side apart; within one process the same name gives the same
  // folder, so it is emptied first.
  std::filesystem::path dir = root / (std::string(name) + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

inline void WriteTextFile(const std::string& path, const std::string& text) {
  // An output stream makes the file but not its folders.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadTextFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
