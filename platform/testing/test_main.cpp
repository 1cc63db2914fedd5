// The main of every test program: the high address space is reserved before
// GoogleTest or any test loads a library, as the viewer's own main does.
//
// A test that opens a dialog without answering it would wait for a person
// for ever; every test program therefore starts with an automatic answer
// that presses Enter, as the old stand-in alert did. Tests that answer
// dialogs themselves install their own answer (SetDialogAutoAnswer), and
// tests that press keys at a display remove it (NoAutomaticAnswer).
#include <gtest/gtest.h>

#include "platform/address_space.h"
#include "platform/dialog.h"
#include "platform/low_arena.h"

namespace {

int PressEnter(int, Dialog&) { return DIALOG_ID_OK; }

}  // namespace

int main(int argc, char** argv) {
  ReserveHighAddressSpace();
  LowArenaInitialise();
  SetDialogAutoAnswer(PressEnter);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
