// Property sheets: pages built when first shown, the sheet's buttons, child
// dialogs, the newer controls; answered automatically and on a real display.
#include "platform/property_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/x_keys.h"

namespace {

constexpr int kList = 10, kCombo = 11, kBar = 12, kRadioA = 13, kRadioB = 14, kArea = 15, kEdit = 16;

const DialogControl kFirstControls[] = {
    {kList, DialogControlKind::List, "", 4, 4, 100, 40},
    {kArea, DialogControlKind::Group, " Setup ", 4, 50, 180, 60},
};
const DialogControl kSecondControls[] = {
    {kCombo, DialogControlKind::ComboBox, "", 4, 4, 80, 60},
    {kBar, DialogControlKind::ScrollBar, "", 4, 24, 100, 10},
    {kRadioA, DialogControlKind::RadioButton, "&A", 4, 40, 30, 10},
    {kRadioB, DialogControlKind::RadioButton, "&B", 40, 40, 30, 10},
    {kEdit, DialogControlKind::Edit, "", 4, 54, 40, 12},
};
const DialogControl kPanelControls[] = {
    {kEdit, DialogControlKind::Edit, "", 2, 2, 40, 12},
};
const DialogTemplate kFirst = {901, "First", "Sans", 8, 200, 120, kFirstControls, std::size(kFirstControls)};
const DialogTemplate kSecond = {902, "Second", "Sans", 8, 200, 120, kSecondControls, std::size(kSecondControls)};
const DialogTemplate kPanel = {903, nullptr, "Sans", 8, 60, 20, kPanelControls, std::size(kPanelControls)};

std::vector<std::string> g_log;
Dialog* g_panel = nullptr;
bool g_refuse = false;

void PanelProc(Dialog& panel, DialogEvent event, int) {
  if (event == DialogEvent::Init) {
    DialogPixelRect area{};
    ASSERT_TRUE(DialogItemRect(*DialogParent(panel), kArea, &area));
    PlaceChildDialog(panel, {area.x + 10, area.y + 20, area.width - 20, area.height - 30});
    SetDialogItemText(panel, kEdit, "panel");
  }
  if (event == DialogEvent::Destroy) g_log.push_back(std::string("panel destroy ") + DialogItemText(panel, kEdit));
}

void FirstProc(Dialog& page, DialogEvent event, int id) {
  switch (event) {
    case DialogEvent::Init:
      g_log.push_back("first init");
      AddDialogListLine(page, kList, "one");
      AddDialogListLine(page, kList, "two");
      g_panel = CreateChildDialog(page, kPanel, PanelProc, nullptr);
      break;
    case DialogEvent::Selection:
      g_log.push_back("first selection " + std::to_string(DialogListSelection(page, id)));
      SetPageModified(page, true);
      break;
    case DialogEvent::LeavePage:
      g_log.push_back("first leave");
      if (g_refuse) RefusePageChange(page);
      break;
    case DialogEvent::Apply: g_log.push_back("first apply"); break;
    case DialogEvent::Cancel: g_log.push_back("first cancel"); break;
    case DialogEvent::Destroy: g_log.push_back("first destroy"); break;
    default: break;
  }
}

void SecondProc(Dialog& page, DialogEvent event, int id) {
  switch (event) {
    case DialogEvent::Init:
      g_log.push_back("second init");
      for (const char* line : {"None", "COM1", "COM2"}) AddDialogListLine(page, kCombo, line);
      SetDialogListSelection(page, kCombo, 0);
      SetDialogScrollRange(page, kBar, 1000, 5000);
      SetDialogScrollPosition(page, kBar, 200);
      break;
    case DialogEvent::Scroll: {
      const DialogScroll s = LastDialogScroll(page);
      const int p = DialogScrollPosition(page, kBar);
      SetDialogScrollPosition(page, kBar, s.code == ScrollCode::PageRight ? p + 100 : p - 1);
      break;
    }
    case DialogEvent::Command:
      g_log.push_back("second command " + std::to_string(id));
      break;
    case DialogEvent::Apply:
      g_log.push_back("second apply " + std::to_string(DialogListSelection(page, kCombo)) + " " +
                      std::to_string(DialogScrollPosition(page, kBar)) + " " +
                      (IsDialogItemChecked(page, kRadioB) ? "B" : "A"));
      break;
    case DialogEvent::Destroy: g_log.push_back("second destroy"); break;
    default: break;
  }
}

const PropertySheetPage kPages[] = {{&kFirst, FirstProc, nullptr}, {&kSecond, SecondProc, nullptr}};

int g_step = 0;
int SheetAnswer(int templateId, Dialog& page) {
  switch (g_step++) {
    case 0:
      EXPECT_EQ(templateId, 901);
      EXPECT_EQ(ChildDialogCount(page), 1u);
      ChooseDialogListLine(page, kList, 1);
      return SHEET_ID_FIRST_TAB + 1;  // refused while g_refuse is set
    case 1:
      EXPECT_EQ(templateId, 901);
      g_refuse = false;
      return SHEET_ID_FIRST_TAB + 1;
    case 2:
      EXPECT_EQ(templateId, 902);
      EXPECT_EQ(DialogScrollPosition(page, kBar), 1000);  // kept in its range
      ChooseDialogListLine(page, kCombo, 2);
      ScrollDialogItem(page, kBar, ScrollCode::PageRight, 0);
      return kRadioB;
    case 3:
      EXPECT_TRUE(IsDialogItemChecked(page, kRadioB));
      EXPECT_FALSE(IsDialogItemChecked(page, kRadioA));
      return DIALOG_ID_OK;
    default:
      return DIALOG_ID_CANCEL;
  }
}

TEST(PropertySheet, PagesAreBuiltWhenShownAndOkAppliesEveryShownPage) {
  g_log.clear();
  g_step = 0;
  g_refuse = true;
  const DialogAutoAnswer previous = SetDialogAutoAnswer(SheetAnswer);
  const std::intptr_t result = RunPropertySheet("Sheet", kPages, 2, 0, nullptr);
  SetDialogAutoAnswer(previous);
  EXPECT_EQ(result, DIALOG_ID_OK);
  const std::vector<std::string> expected = {
      "first init",    "first selection 1", "first leave",   "first leave",
      "second init",   "second command 14", "first apply",   "second apply 2 1100 B",
      "panel destroy panel", "first destroy", "second destroy"};
  EXPECT_EQ(g_log, expected);
}

int CancelAtOnce(int, Dialog&) { return DIALOG_ID_CANCEL; }

TEST(PropertySheet, CancelReachesOnlyThePagesThatWereShown) {
  g_log.clear();
  const DialogAutoAnswer previous = SetDialogAutoAnswer(CancelAtOnce);
  EXPECT_EQ(RunPropertySheet("Sheet", kPages, 2, 1, nullptr), DIALOG_ID_CANCEL);
  SetDialogAutoAnswer(previous);
  const std::vector<std::string> expected = {"second init", "second destroy"};
  EXPECT_EQ(g_log, expected);
}

TEST(PropertySheetOnDisplay, TheSheetShowsItsPagesAndEnterIsOk) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  g_log.clear();
  g_refuse = false;
  bool ok = false;
  std::thread person = PressKeysInWindow("Orvane sheet test", "Return", &ok);
  const unsigned watchdog = ArmDialogWatchdog(30);
  const std::intptr_t result = RunPropertySheet("Orvane sheet test", kPages, 2, 0, nullptr);
  DisarmDialogWatchdog(watchdog);
  person.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(result, DIALOG_ID_OK);
  const std::vector<std::string> expected = {"first init", "first leave", "first apply", "panel destroy panel",
                                             "first destroy"};
  EXPECT_EQ(g_log, expected);
}

}  // namespace
