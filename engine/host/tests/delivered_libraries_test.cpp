// The system's own libraries attached by the viewer's loader.
#include <gtest/gtest.h>

#include "engine/driver_classes.h"
#include "engine/host/tests/library_test_support.h"

namespace {

// Loads yis.dev by its configured name, checks the driver classes it adds to, then unloads it and
// compares the whole service record with the copy held from before.
class DeliveredLibraries : public library_test::LibraryFixture {
 protected:
  void SetUp() override {
    LibraryFixture::SetUp();
    setenv("ORVANE_PROGRAM_FOLDER", ORVANE_PROGRAM_DIR, 1);
  }
};

TEST_F(DeliveredLibraries, YisRegistersItsDriversByClassAsADeviceLibrary) {
  ASSERT_EQ(LoadConfiguredLibrary("yis.dev"), 0);
  EXPECT_STREQ(LibrarySlots[0].status->name, "Not named");
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_KEYBOARD], 1);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_DISPLAY], 1);
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_TIMER], 1);
  EXPECT_GE(DriverClasses.count[DRIVER_CLASS_INPUT], 1);
  UnloadConfiguredLibraries();
  EXPECT_EQ(DriverClasses.count[DRIVER_CLASS_TIMER], 0);
  EXPECT_EQ(LibrarySlots[0].module, nullptr);
  ServiceRecord expected = record_before_loading_;
  // The library index pointer is the one slot expected to differ from that copy: it still points
  // at LoadingSlotIndex after the unload, so it is set here before comparing.
  expected.slot[ServiceSlot::LibraryIndexPointer] = &LoadingSlotIndex;
  EXPECT_TRUE(RecordsEqual(ViewerServiceRecord, expected));
}

}  // namespace
