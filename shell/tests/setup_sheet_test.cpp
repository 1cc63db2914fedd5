// The setup sheet's Display Options page as a person fills it in: typed
// values are taken within the page's limits, a value out of range keeps the
// page (and the sheet) open until it is put right, and OK hands the values to
// the engine and marks the preferences for saving.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/engine_settings.h"
#include "engine/viewpoint_record.h"
#include "platform/dialog_message_box.h"
#include "platform/property_sheet.h"
#include "shell/setup_sheet.h"
#include "world/bank_fields.h"
#include "world/part_banks.h"

namespace {

constexpr int kMoveEdit = 1078, kAngleEdit = 1079, kDetailEdit = 1080, kZoomEdit = 1081;
constexpr int kDetailBar = 1019, kZoomBar = 1020;

std::vector<std::string> g_messages;
int g_step = 0;

int FillInDisplayOptions(int templateId, Dialog& dialog) {
  if (templateId == MESSAGE_BOX_TEMPLATE_ID) {
    g_messages.push_back(DialogItemText(dialog, 100));
    return DIALOG_ID_OK;
  }
  EXPECT_EQ(templateId, 147);
  switch (g_step++) {
    case 0:
      // The bars stop at their ends.
      SetDialogScrollPosition(dialog, kZoomBar, 270);
      ScrollDialogItem(dialog, kZoomBar, ScrollCode::PageLeft, 0);
      EXPECT_EQ(DialogScrollPosition(dialog, kZoomBar), 256);
      EXPECT_STREQ(DialogItemText(dialog, kZoomEdit), "256");
      SetDialogScrollPosition(dialog, kDetailBar, 5);
      ScrollDialogItem(dialog, kDetailBar, ScrollCode::PageLeft, 0);
      EXPECT_STREQ(DialogItemText(dialog, kDetailEdit), "-10");
      // Typed values: the zoom's low 16 bits count; a detail level of 11 is
      // out of range.
      SetDialogItemText(dialog, kAngleEdit, "45");
      SetDialogItemText(dialog, kMoveEdit, "70000");
      SetDialogItemText(dialog, kZoomEdit, "70000");
      SetDialogItemText(dialog, kDetailEdit, "11");
      return DIALOG_ID_OK;  // refused: the message, and the page stays
    case 1:
      EXPECT_EQ(g_messages.size(), 1u);
      SetDialogItemText(dialog, kDetailEdit, "-4");
      SetDialogItemText(dialog, kAngleEdit, "90.5");  // out of range: the last good value stays
      SetDialogItemText(dialog, kAngleEdit, "45");
      return DIALOG_ID_OK;
    default:
      return DIALOG_ID_CANCEL;
  }
}

TEST(SetupSheet, DisplayOptionsTakeTypedValuesWithinTheirLimits) {
  MovementStep = 1000;
  RotationStep = 911;
  DetailBias = 0;
  PartModifiedFlags = 0;
  g_messages.clear();
  g_step = 0;
  const DialogAutoAnswer previous = SetDialogAutoAnswer(FillInDisplayOptions);
  RunSetupSheet(1);
  SetDialogAutoAnswer(previous);
  EXPECT_EQ(g_step, 2);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_EQ(g_messages[0],
            "One or more of the values you have entered are out of range - please check and re-enter data.");
  EXPECT_EQ(RotationStep, 8192);  // 45 degrees, an eighth of a turn
  EXPECT_EQ(MovementStep, 70000);
  EXPECT_EQ(DetailBias, -4);
  EXPECT_NE(PartModifiedFlags & PART_MASK_PREFERENCES, 0);
  EXPECT_EQ(LastSetupPage, 1);  // the sheet opens here next time
}

int CancelAtOnce(int, Dialog&) { return DIALOG_ID_CANCEL; }

TEST(SetupSheet, CancelKeepsTheEngineAsItWas) {
  MovementStep = 1234;
  PartModifiedFlags = 0;
  const DialogAutoAnswer previous = SetDialogAutoAnswer(CancelAtOnce);
  RunSetupSheet(1);
  SetDialogAutoAnswer(previous);
  EXPECT_EQ(MovementStep, 1234);
  EXPECT_EQ(PartModifiedFlags, 0);
}

}  // namespace
