// The installer as its assembly joins it: every call of the main window is
// served. A forgotten join fails here by name; what each call does through
// the installer's own run is shown by the installation tests.
#include <gtest/gtest.h>

#include "installer/install_window.h"
#include "installer/installer_assembly.h"

namespace {

TEST(InstallerWiringTest, EveryCallOfTheMainWindowIsServed) {
  static_assert(sizeof(PictureWindowCalls) == 6 * sizeof(void*), "a new call needs its line below");
  InstallWindowCalls = {};
  AssembleInstaller();
  const PictureWindowCalls& calls = InstallWindowCalls;
  const struct {
    const char* call;
    const void* served;
  } entries[] = {
      {"paint", reinterpret_cast<const void*>(calls.paint)},
      {"timer", reinterpret_cast<const void*>(calls.timer)},
      {"rightClick", reinterpret_cast<const void*>(calls.rightClick)},
      {"button", reinterpret_cast<const void*>(calls.button)},
      {"close", reinterpret_cast<const void*>(calls.close)},
  };
  for (const auto& e : entries) EXPECT_NE(e.served, nullptr) << e.call << " is not joined";
}

}  // namespace
