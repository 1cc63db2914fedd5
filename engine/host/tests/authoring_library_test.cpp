// A library compiles and regenerates scripts through the viewer's service
// record: the compiler and the regenerator in their slots, the fault position
// in the current opcode address register.
#include <gtest/gtest.h>

#include <string>

#include "engine/host/tests/library_test_support.h"

namespace {

class AuthoringLibrary : public library_test::LibraryFixture {};

using Author = int (*)(const char*, char*, std::size_t);

TEST_F(AuthoringLibrary, CompilesAndRegeneratesThroughTheServiceRecord) {
  const std::uint16_t index = LoadLibraryModule("TESTQTX.DLL", 1, LIBRARY_KIND_FILE);
  ASSERT_LT(index, LIBRARY_SLOT_COUNT);
  const auto author = Export<Author>(index, "AuthorScript");
  ASSERT_NE(author, nullptr);

  char out[512];
  EXPECT_GT(author("long n = 2; /* twice */\nrepeat (n) print (n);", out, sizeof out), 0);
  EXPECT_EQ(std::string(out), "long   n = 2; /* twice */\rrepeat (n)\r  print (n);\r");

  const char* broken = "long n;\nn = = 1;";
  EXPECT_EQ(author(broken, out, sizeof out), -28);
  EXPECT_EQ(std::string(out), "fault -28 at 12");
}

}  // namespace
