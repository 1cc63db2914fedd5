// The main of every test program: the high address space is reserved before
// GoogleTest or any test loads a library, as the viewer's own main does.
//
// A test that opens a dialog without answering it would wait for a person
// for ever; every test program therefore starts with an automatic answer
// that presses Enter, as the old stand-in alert did. Tests that answer
// dialogs themselves install their own answer (SetDialogAutoAnswer), and
// tests that press keys at a display remove it (NoAutomaticAnswer).
//
// Worlds keep their files in the user's data folder; a test program gives
// itself a private one (removed at its end) unless the run names one, so no
// test ever writes into the real user's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/address_space.h"
#include "platform/dialog.h"
#include "platform/low_arena.h"

namespace {

int PressEnter(int, Dialog&) { return DIALOG_ID_OK; }

std::string g_dataFolder;

void RemoveDataFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(g_dataFolder, ignored);
}

void GiveTheRunADataFolder() {
  if (const char* named = std::getenv("ORVANE_DATA_DIR"); named != nullptr && named[0] != 0) return;
  char folder[] = "/tmp/orvdataXXXXXX";
  if (mkdtemp(folder) == nullptr) return;
  g_dataFolder = folder;
  setenv("ORVANE_DATA_DIR", folder, 1);
  std::atexit(RemoveDataFolder);
}

}  // namespace

int main(int argc, char** argv) {
  ReserveHighAddressSpace();
  LowArenaInitialise();
  SetDialogAutoAnswer(PressEnter);
  GiveTheRunADataFolder();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
