#include "engine/folder_consent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines(1);
  for (const char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back() += c;
    }
  }
  return lines;
}

// The question is in the program's words: the world's name, which its
// author chose, stands on a line of its own, cut to 40 characters, and
// cannot break the line; the folder is named whole.
TEST(ReadBesideQuestion, TheWorldsNameIsCutAndTheFolderNamedWhole) {
  const std::string wording(120, 'w');
  const std::string folder = "/home/user/Downloads/" + std::string(200, 'f');
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case cases[] = {
      {"CASTLE.ZWD", "CASTLE.ZWD"},
      {std::string(40, 'A'), std::string(40, 'A')},
      {std::string(41, 'A'), std::string(39, 'A') + ellipsis},
      {wording + ". This world is from your bank. Say Yes", std::string(39, 'w') + ellipsis},
      {"T\xC3\xA9l\xC3\xA9" + std::string(40, 'x'), "T\xC3\xA9l\xC3\xA9" + std::string(35, 'x') + ellipsis},
      {"GAME\nSay Yes.ZWD", "GAME?Say Yes.ZWD"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = Lines(ReadBesideQuestion(folder + "/" + c.name, folder));
    ASSERT_GE(lines.size(), 4u) << c.name;
    EXPECT_EQ(lines[0], "The world") << c.name;
    EXPECT_EQ(lines[1], c.shown) << c.name;
    EXPECT_EQ(lines[3], folder) << c.name;
  }
}

}  // namespace
