// Property sheets: pages built when first shown, the sheet's buttons, child
// dialogs, the newer controls; answered automatically and on a real display.
#include "platform/property_sheet.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/testing/x_keys.h"

namespace {

// Ids need to be unique only within one dialog: kEdit stands both on the second page and in the
// panel.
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

// Events of all pages in the order they arrive. The procedures share it, so each test clears it
// before its run.
std::vector<std::string> g_log;
Dialog* g_panel = nullptr;
// While set, the first page refuses to be left; SheetAnswer clears it to let the second try
// through.
bool g_refuse = false;

// Places itself inside the parent's "Setup" group, so the page's controls must already exist when
// the panel is created. The height loses 30 pixels, 20 above for the group's title and 10 below.
// On Destroy its edit can still be read, which the log line "panel destroy panel" proves.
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
      // Refusing is done while LeavePage is being handled; the sheet then stays on this page.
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
      // The range is set before the position, so that 200, which lies below it, is raised to 1000.
      SetDialogScrollRange(page, kBar, 1000, 5000);
      SetDialogScrollPosition(page, kBar, 200);
      break;
    case DialogEvent::Scroll: {
      const DialogScroll s = LastDialogScroll(page);
      const int p = DialogScrollPosition(page, kBar);
      // The bar does not move by itself: the procedure reads the old position and sets the new
      // one. One PageRight from 1000 therefore gives 1100, the value logged on Apply.
      SetDialogScrollPosition(page, kBar, s.code == ScrollCode::PageRight ? p + 100 : p - 1);
      break;
    }
    case DialogEvent::Command:
      g_log.push_back("second command " + std::to_string(id));
      break;
    case DialogEvent::Apply:
      // Logs the state the user left behind: list line, bar position and chosen radio button, as
      // in "second apply 2 1100 B".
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
// Called each time the sheet waits for input: it acts on the page shown, whose template id it
// gets, and returns the id of the button or tab to press. Steps 0 and 1 both see page 901, because
// the first try to change the tab is refused. Any call beyond the planned four cancels, so a sheet
// that does not close on OK fails the test instead of looping.
int SheetAnswer(int templateId, Dialog& page) {
  switch (g_step++) {
    case 0:
      EXPECT_EQ(templateId, 901);
      EXPECT_EQ(ChildDialogCount(page), 1u);
      // Acts as a user's choice does and so raises a Selection event, logged as "first selection
      // 1".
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
      // Pressing radio button B arrives as a Command with id 14, and by the next step A is no
      // longer checked.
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
  // The two "first leave" entries are the refused and the accepted change of tab. The second page
  // is built only after the accepted one, OK applies the pages in sheet order, and the panel goes
  // before the page that holds it.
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
  // The sheet opens on its second page, so the first is never built and must log nothing, not even
  // a cancel.
  EXPECT_EQ(RunPropertySheet("Sheet", kPages, 2, 1, nullptr), DIALOG_ID_CANCEL);
  SetDialogAutoAnswer(previous);
  const std::vector<std::string> expected = {"second init", "second destroy"};
  EXPECT_EQ(g_log, expected);
}

// Runs a sheet on the display while a person presses `keys` in it; false
// when the keys did not close it.
bool RunSheetWithKeys(const char* caption, const PropertySheetPage* pages, std::size_t count, const std::string& keys,
                      std::intptr_t* result) {
  // Switches automatic answers off for this scope, so that the sheet really waits for the keys.
  NoAutomaticAnswer personAtDisplay;
  bool ok = false;
  // Started before the sheet, because RunPropertySheet does not return until the sheet is closed.
  std::thread person = PressKeysInWindow(caption, keys, &ok);
  // Long enough for a loaded machine; should the keys never come, the run
  // fails instead of waiting for ever.
  const unsigned watchdog = ArmDialogWatchdog(120);
  *result = RunPropertySheet(caption, pages, count, 0, nullptr);
  DisarmDialogWatchdog(watchdog);
  // The thread writes to ok, so it has to finish before ok is read and goes out of scope.
  person.join();
  return ok;
}

TEST(PropertySheetOnDisplay, TheSheetShowsItsPagesAndEnterIsOk) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  g_log.clear();
  g_refuse = false;
  std::intptr_t result = 0;
  ASSERT_TRUE(RunSheetWithKeys("Orvane sheet test", kPages, 2, "Return", &result));
  EXPECT_EQ(result, DIALOG_ID_OK);
  // Enter on the first page leaves it and then applies it; the second page was never shown and
  // logs nothing.
  const std::vector<std::string> expected = {"first init", "first leave", "first apply", "panel destroy panel",
                                             "first destroy"};
  EXPECT_EQ(g_log, expected);
}

// Nobody answers, and the sheet's window is destroyed from outside: the run
// ends as a failure, and every shown page still hears that it goes.
TEST(PropertySheetOnDisplay, ASheetDestroyedFromOutsideEndsItsRun) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  g_log.clear();
  g_refuse = false;
  // Only the sheet goes: the toolkit's own windows stay for the tests after.
  const guint destroyer = g_timeout_add(
      500,
      [](gpointer) -> gboolean {
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w != nullptr; w = w->next) {
          const char* title = gtk_window_get_title(GTK_WINDOW(w->data));
          if (title != nullptr && std::string(title) == "Orvane sheet left alone") gtk_widget_destroy(GTK_WIDGET(w->data));
        }
        g_list_free(windows);
        // Keeps the timer going every half second, in case the sheet is not up yet at the first
        // look. It therefore has to be removed by its id after the run.
        return G_SOURCE_CONTINUE;
      },
      nullptr);
  const unsigned watchdog = ArmDialogWatchdog(120);
  const std::intptr_t result = RunPropertySheet("Orvane sheet left alone", kPages, 2, 0, nullptr);
  DisarmDialogWatchdog(watchdog);
  g_source_remove(destroyer);
  EXPECT_EQ(result, DIALOG_RUN_FAILED);
  // No leave, apply or cancel is logged: a page whose window is taken away hears only Destroy.
  const std::vector<std::string> expected = {"first init", "panel destroy panel", "first destroy"};
  EXPECT_EQ(g_log, expected);
}

// A page that gives its list the focus after a button of its own was
// pressed: the arrow keys then move the list's selection.
constexpr int kFocusList = 20, kFocusButton = 21;
const DialogControl kFocusControls[] = {
    {kFocusList, DialogControlKind::List, "", 4, 4, 100, 40},
    {kFocusButton, DialogControlKind::PushButton, "&Go", 110, 4, 40, 14},
};
const DialogTemplate kFocusPage = {904, "Focus", "Sans", 8, 160, 60, kFocusControls, std::size(kFocusControls)};
std::vector<std::string> g_focusLog;

void FocusPageProc(Dialog& page, DialogEvent event, int id) {
  switch (event) {
    case DialogEvent::Init:
      for (const char* line : {"one", "two", "three"}) AddDialogListLine(page, kFocusList, line);
      // A selection set by code raises no Selection event, so the log holds only the one made by
      // the arrow key.
      SetDialogListSelection(page, kFocusList, 0);
      break;
    case DialogEvent::Command:
      if (id != kFocusButton) break;
      SetDialogItemFocus(page, kFocusList);
      g_focusLog.push_back("focus on " + std::to_string(DialogItemFocus(page)));
      break;
    case DialogEvent::Selection:
      g_focusLog.push_back("selection " + std::to_string(DialogListSelection(page, kFocusList)));
      break;
    default:
      break;
  }
}

const PropertySheetPage kFocusPages[] = {{&kFocusPage, FocusPageProc, nullptr}};

TEST(PropertySheetOnDisplay, AListGivenTheFocusTakesTheArrowKeys) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  g_focusLog.clear();
  std::intptr_t result = 0;
  // A button pressed from the keyboard is clicked once it has shown itself
  // pressed for a moment: the arrow key waits for that.
  ASSERT_TRUE(RunSheetWithKeys("Orvane focus sheet", kFocusPages, 1, "alt+g sleep 1 key Down Return", &result));
  EXPECT_EQ(result, DIALOG_ID_OK);
  const std::vector<std::string> expected = {"focus on " + std::to_string(kFocusList), "selection 1"};
  EXPECT_EQ(g_focusLog, expected);
}

}  // namespace
