// The dialog layer: procedures, automatic answers, keys on a real display.
#include "platform/dialog.h"

#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dialog_message_box.h"
#include "platform/status_popup.h"
#include "platform/testing/x_keys.h"

namespace {

// Runs small dialogs through RunModalDialog and checks the returned result and what the procedure
// recorded. Most tests install an automatic answer, a function called after initialisation that
// names the control to press, so no window is needed. The DialogOnDisplay tests skip without a
// display. In most of them a second thread finds the window by its title and types real keys while
// the run blocks. SettingsProc writes what it sees into the Session passed as user data, which the
// test reads once the run has returned. The numbers below reappear in the recorded events, so
// Apply shows up as "command 13".
constexpr int kNameEdit = 10;
constexpr int kLoudCheck = 11;
constexpr int kColourList = 12;
constexpr int kApplyButton = 13;
constexpr int kSpareButton = 14;

// The order matters as well as the identifiers: the tests read the name edit by position 2 and the
// spare button by position 6, so a control inserted before them shifts those checks.
const DialogControl kControls[] = {
    {20, DialogControlKind::Group, "Settings", 2, 2, 150, 70},
    {21, DialogControlKind::StaticText, "Name:", 6, 12, 30, 8},
    {kNameEdit, DialogControlKind::Edit, "", 40, 10, 100, 12},
    {kLoudCheck, DialogControlKind::CheckBox, "&Loud", 6, 26, 60, 10},
    {kColourList, DialogControlKind::List, "", 6, 38, 100, 30},
    {kApplyButton, DialogControlKind::PushButton, "&Apply", 6, 76, 40, 14},
    {kSpareButton, DialogControlKind::PushButton, "Spare", 50, 76, 40, 14},
    {DIALOG_ID_OK, DialogControlKind::PushButton, "&OK", 94, 76, 40, 14},
    {DIALOG_ID_CANCEL, DialogControlKind::PushButton, "&Cancel", 138, 76, 40, 14},
};
// The identifier 4242 is what the automatic answer is handed, and the title is what the
// key-pressing thread looks for, so both are repeated in the tests below.
const DialogTemplate kSettings = {4242,      "Orvane dialog test", "Sans", 8, 182, 94,
                                  kControls, std::size(kControls)};

// What the procedure saw, for the tests to check.
struct Session {
  const char* caption = nullptr;  // set at initialisation when given
  std::vector<std::string> events;
  std::string nameAtOk;
  bool loudAtOk = false;
  // Starts at a value the tests never expect, so a run that skips OK cannot pass for one that read
  // a selection.
  int selectionAtOk = -2;
  int applies = 0;
};

// Needs a Session as user data, since it is dereferenced without a check. Initialisation fills the
// controls. Each later command is recorded before it is handled, so the event list also holds
// commands that change nothing else. OK and Cancel end the run with 77 and 88, which tells the
// test which of them arrived.
void SettingsProc(Dialog& dialog, DialogEvent event, int id) {
  auto* session = static_cast<Session*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    session->events.push_back("init");
    if (session->caption != nullptr) SetDialogCaption(dialog, session->caption);
    SetDialogItemText(dialog, kNameEdit, "Anchor");
    AddDialogListLine(dialog, kColourList, "red");
    AddDialogListLine(dialog, kColourList, "green");
    // Lines count from zero, so this picks "green". It follows the two additions because the line
    // has to exist before it can be selected.
    SetDialogListSelection(dialog, kColourList, 1);
    ShowDialogItem(dialog, kSpareButton, false);
    return;
  }
  session->events.push_back("command " + std::to_string(id));
  switch (id) {
    case kApplyButton:
      ++session->applies;
      break;
    case DIALOG_ID_OK:
      // The controls are read here, while the dialog still exists. The test sees only the copies
      // kept in the session.
      session->nameAtOk = DialogItemText(dialog, kNameEdit);
      session->loudAtOk = IsDialogItemChecked(dialog, kLoudCheck);
      session->selectionAtOk = DialogListSelection(dialog, kColourList);
      EndDialog(dialog, 77);
      break;
    case DIALOG_ID_CANCEL:
      EndDialog(dialog, 88);
      break;
    default:
      break;
  }
}

// Automatic answers: each test sets the presses it wants, in order.
std::vector<int> presses;
std::size_t pressIndex = 0;
int lastTemplateSeen = 0;

// Hands out one press per call and notes which template asked. Once the list is used up it returns
// 0 instead of reading past the end.
int PressInOrder(int templateId, Dialog&) {
  lastTemplateSeen = templateId;
  return pressIndex < presses.size() ? presses[pressIndex++] : 0;
}

// The answer is a setting of the whole process, so the one in force before is put back after each
// test. The shared list and its index are cleared first, so that presses left over from one test
// do not reach the next.
class DialogAutoAnswerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presses.clear();
    pressIndex = 0;
    lastTemplateSeen = 0;
    previous_ = SetDialogAutoAnswer(PressInOrder);
  }
  void TearDown() override { SetDialogAutoAnswer(previous_); }
  DialogAutoAnswer previous_ = nullptr;
};

// Four presses are queued but only three are used: Apply is counted, the check box turns on, and
// OK ends the run with 77. The last Apply must stay unused, which is why applies is 1 and the
// events stop at "command 1".
TEST_F(DialogAutoAnswerTest, PressesReachTheProcedureUntilItEnds) {
  presses = {kApplyButton, kLoudCheck, DIALOG_ID_OK, kApplyButton};
  Session session;
  EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), 77);
  EXPECT_EQ(lastTemplateSeen, 4242);
  EXPECT_EQ(session.events,
            (std::vector<std::string>{"init", "command 13", "command 11", "command 1"}));
  EXPECT_EQ(session.applies, 1);
  EXPECT_TRUE(session.loudAtOk);  // a pressed check box toggles before its command
  EXPECT_EQ(session.nameAtOk, "Anchor");
  EXPECT_EQ(session.selectionAtOk, 1);
}

// The template holds one static text and no buttons, yet the Cancel press still reaches the
// procedure and gives 88. The procedure's initialisation also names controls this template lacks,
// and the run has to carry on regardless.
TEST_F(DialogAutoAnswerTest, EnterAndEscapeNeedNoControlOfTheirOwn) {
  static const DialogControl textOnly[] = {{5, DialogControlKind::StaticText, "x", 0, 0, 10, 10}};
  static const DialogTemplate bare = {7, nullptr, "Sans", 8, 40, 20, textOnly, 1};
  presses = {DIALOG_ID_CANCEL};
  Session session;
  EXPECT_EQ(RunModalDialog(bare, SettingsProc, &session, nullptr), 88);
}

// A press that cannot be carried out ends the run with DIALOG_RUN_FAILED and without a command, so
// the event list holds "init" alone.
TEST_F(DialogAutoAnswerTest, PressingWhatCannotBePressedFailsTheRun) {
  struct Case {
    const char* what;
    int id;
  };
  const Case cases[] = {
      {"no such control", 999}, {"a hidden control", kSpareButton}, {"a negative identifier", -5}};
  for (const Case& c : cases) {
    presses = {c.id};
    // The fixture's set-up runs once per test, not once per case, so the index is wound back here.
    // Otherwise the second case would find its single press already used.
    pressIndex = 0;
    Session session;
    EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), DIALOG_RUN_FAILED)
        << c.what;
    EXPECT_EQ(session.events.size(), 1u) << c.what;  // only the initialisation
  }
}

// The queue is far longer than the run allows: it gives up after 100 presses, so 900 of the 1000
// are left when it fails.
TEST_F(DialogAutoAnswerTest, AnswerThatNeverEndsTheDialogFailsInsteadOfHanging) {
  presses.assign(1000, kApplyButton);
  Session session;
  EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), DIALOG_RUN_FAILED);
  EXPECT_EQ(session.applies, 100);
}

TEST_F(DialogAutoAnswerTest, ProcedureMayEndTheDialogWhileInitialising) {
  Session session;
  // The 5 given to EndDialog during initialisation has to come back as the result of the run,
  // although no command was ever handled.
  auto endAtOnce = [](Dialog& dialog, DialogEvent event, int) {
    if (event == DialogEvent::Init) EndDialog(dialog, 5);
  };
  EXPECT_EQ(RunModalDialog(kSettings, endAtOnce, &session, nullptr), 5);
  EXPECT_EQ(pressIndex, 0u);  // nobody was asked
}

TEST_F(DialogAutoAnswerTest, LiveControlsShowWhatTheProcedureSet) {
  // Called after initialisation, so it sees the procedure's changes and not the bare template:
  // "Anchor" where the template has an empty string, two lines in the list, and the spare button
  // hidden but still counted.
  auto inspect = [](int, Dialog& dialog) {
    EXPECT_STREQ(DialogCaption(dialog), "Orvane dialog test");
    EXPECT_EQ(DialogItemCount(dialog), std::size(kControls));
    DialogItemView spare = DialogItemAt(dialog, 6);
    EXPECT_EQ(spare.id, kSpareButton);
    EXPECT_FALSE(spare.shown);
    EXPECT_STREQ(DialogItemAt(dialog, 2).text, "Anchor");
    EXPECT_EQ(DialogListCount(dialog, kColourList), 2);
    EXPECT_STREQ(DialogItemText(dialog, 12345), "");  // unknown identifiers read empty
    // A position past the last control gives a view whose identifier is 0 and not an error.
    EXPECT_EQ(DialogItemAt(dialog, 99).id, 0);
    return DIALOG_ID_CANCEL;
  };
  SetDialogAutoAnswer(inspect);
  Session session;
  EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), 88);
}

TEST_F(DialogAutoAnswerTest, AnswerFillsInControlsBeforeItPresses) {
  SetDialogAutoAnswer([](int, Dialog& dialog) {
    SetDialogItemText(dialog, kNameEdit, "Lantern");
    SetDialogItemChecked(dialog, kLoudCheck, true);
    SetDialogListSelection(dialog, kColourList, 0);
    return DIALOG_ID_OK;
  });
  Session session;
  EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), 77);
  EXPECT_EQ(session.nameAtOk, "Lantern");
  EXPECT_TRUE(session.loudAtOk);
  EXPECT_EQ(session.selectionAtOk, 0);
  // Setting a check box is no press: the procedure saw only OK.
  EXPECT_EQ(session.events, (std::vector<std::string>{"init", "command 1"}));
}

// Renumbering acts on the live dialog and leaves the template alone: the second run starts from
// kSettings again and can once more turn 13 into 3.
TEST_F(DialogAutoAnswerTest, RenumberedControlAnswersToItsNewIdentifier) {
  auto renumber = [](Dialog& dialog, DialogEvent event, int id) {
    if (event == DialogEvent::Init) {
      EXPECT_TRUE(SetDialogItemId(dialog, kApplyButton, 3));
      EXPECT_FALSE(SetDialogItemId(dialog, 999, 4));
    } else {
      // Returns the command's own identifier, so the result shows which number the procedure was
      // given: 3, not 13.
      EndDialog(dialog, id);
    }
  };
  presses = {kApplyButton};  // the old identifier no longer exists
  EXPECT_EQ(RunModalDialog(kSettings, renumber, nullptr, nullptr), DIALOG_RUN_FAILED);
  presses = {3};
  // The failed run above used up one press, so the index goes back to the start of the new list.
  pressIndex = 0;
  EXPECT_EQ(RunModalDialog(kSettings, renumber, nullptr, nullptr), 3);
}

// Answered without a window, the focus is the control named last; a name no
// control carries leaves it where it was, and a renumbered control answers
// to its new identifier.
TEST_F(DialogAutoAnswerTest, TheFocusIsTheControlNamedLast) {
  SetDialogAutoAnswer([](int, Dialog& dialog) {
    // Nothing has been named yet, and 0 stands for no focus.
    EXPECT_EQ(DialogItemFocus(dialog), 0);
    SetDialogItemFocus(dialog, kApplyButton);
    SetDialogItemFocus(dialog, kColourList);
    SetDialogItemFocus(dialog, 999);
    EXPECT_EQ(DialogItemFocus(dialog), kColourList);
    SetDialogItemFocus(dialog, kNameEdit);
    // Only the identifier changes, not the control, so the focus stays on the name edit and is now
    // reported as 40.
    EXPECT_TRUE(SetDialogItemId(dialog, kNameEdit, 40));
    EXPECT_EQ(DialogItemFocus(dialog), 40);
    return DIALOG_ID_CANCEL;
  });
  Session session;
  EXPECT_EQ(RunModalDialog(kSettings, SettingsProc, &session, nullptr), 88);
}

// The child's exit code carries the verdict, 0 only if every condition holds. One event is
// expected because the procedure is still initialised before the run fails.
TEST(DialogRun, NoDisplayFailsCleanly) {
  // In a child process, so that this process's display stays as it is.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        SetDialogAutoAnswer(nullptr);
        Session session;
        bool available = DialogDisplayAvailable();
        std::intptr_t result = RunModalDialog(kSettings, SettingsProc, &session, nullptr);
        DialogBaseUnits base{};
        bool measured = MeasureDialogFont("Sans", 8, &base);
        std::exit(!available && !measured && result == DIALOG_RUN_FAILED &&
                          session.events.size() == 1
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With a base of 6 by 13, a horizontal unit is a quarter of the width and a vertical one an eighth
// of the height: 50 * 6 / 4 = 75, and 14 * 13 / 8 = 22.75, which becomes 23.
TEST(DialogUnits, FollowTheFontAsQuartersAndEighths) {
  DialogBaseUnits base{6, 13};
  EXPECT_EQ(DialogUnitsToPixelsX(4, base), 6);
  EXPECT_EQ(DialogUnitsToPixelsX(50, base), 75);
  EXPECT_EQ(DialogUnitsToPixelsY(8, base), 13);
  EXPECT_EQ(DialogUnitsToPixelsY(14, base), 23);  // 22.75 rounds to nearest
  EXPECT_EQ(DialogUnitsToPixelsX(0, base), 0);
}

// Compares sizes with each other instead of with fixed pixels, because the font behind "Sans"
// differs between machines.
TEST(DialogUnits, LargerFontGivesLargerUnits) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  DialogBaseUnits small{};
  DialogBaseUnits large{};
  ASSERT_TRUE(MeasureDialogFont("Sans", 8, &small));
  ASSERT_TRUE(MeasureDialogFont("Sans", 16, &large));
  EXPECT_GT(small.averageWidth, 2);
  EXPECT_GT(small.height, small.averageWidth);
  EXPECT_GT(large.averageWidth, small.averageWidth);
  EXPECT_GT(large.height, small.height);
}

// A person at the display: types a name, ticks the box with its access key
// and presses Enter.
TEST(DialogOnDisplay, KeysReachTheControlsAndEnterIsOk) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  bool ok = false;
  // Started before the run, which blocks this thread until the dialog ends. Ctrl+a selects the
  // "Anchor" set at initialisation so that the typed letters replace it, Alt+l is the access key
  // of "&Loud", and Return stands for OK.
  std::thread person = PressKeysInWindow("Orvane dialog test", "ctrl+a B o x alt+l Return", &ok);
  unsigned watchdog = ArmDialogWatchdog(120);
  Session session;
  std::intptr_t result = RunModalDialog(kSettings, SettingsProc, &session, nullptr);
  DisarmDialogWatchdog(watchdog);
  // Joined before any assertion that can leave the test: destroying a thread that is still
  // joinable terminates the process. The join also makes it sound to read ok, which the other
  // thread writes.
  person.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(result, 77);
  EXPECT_EQ(session.nameAtOk, "Box");
  EXPECT_TRUE(session.loudAtOk);
}

TEST(DialogOnDisplay, EscapeCancels) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  bool ok = false;
  // Its own title, so that a test running beside it cannot take its keys.
  std::thread person = PressKeysInWindow("Orvane escape test", "Escape", &ok);
  unsigned watchdog = ArmDialogWatchdog(120);
  Session session;
  // SettingsProc applies this title during initialisation, and it has to match the one the
  // key-pressing thread was given.
  session.caption = "Orvane escape test";
  std::intptr_t result = RunModalDialog(kSettings, SettingsProc, &session, nullptr);
  DisarmDialogWatchdog(watchdog);
  person.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(result, 88);
}

}  // namespace

namespace {

// Enter presses the push button that has the focus, not only OK.
void TwoButtonsProc(Dialog& dialog, DialogEvent event, int id) {
  if (event == DialogEvent::Command && id != DIALOG_ID_CANCEL) EndDialog(dialog, id);
}

const DialogControl kTwoButtons[] = {
    {DIALOG_ID_OK, DialogControlKind::PushButton, "&First", 4, 4, 40, 14},
    {7, DialogControlKind::PushButton, "&Second", 50, 4, 40, 14},
};

TEST(DialogOnDisplay, EnterPressesTheFocusedButton) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  static const DialogTemplate twoButtons = {4243,        "Orvane focus test",   "Sans", 8, 96, 22,
                                            kTwoButtons, std::size(kTwoButtons)};
  bool ok = false;
  // Tab moves the focus from First to Second, and Return then presses Second. The result is 7,
  // where a Return that always meant OK would give the identifier of First.
  std::thread person = PressKeysInWindow("Orvane focus test", "Tab Return", &ok);
  unsigned watchdog = ArmDialogWatchdog(120);
  std::intptr_t result = RunModalDialog(twoButtons, TwoButtonsProc, nullptr, nullptr);
  DisarmDialogWatchdog(watchdog);
  person.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(result, 7);
}

// A dialog run over a window belongs to it, and the run ends when the
// window it shows is destroyed from outside.
GtkWidget* ownerWindow = nullptr;
// Only compared as a pointer after the run, while the owner window is still alive.
GtkWindow* transientSeen = nullptr;

// Runs once from the main loop while the dialog is up. It finds the dialog by its title and notes
// its owner before destroying it, since the window cannot be asked afterwards.
gboolean InspectAndDestroy(gpointer) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    const char* title = gtk_window_get_title(window);
    // A window may have no title, and building a string from a null pointer is undefined, so that
    // is tested first.
    if (title != nullptr && std::string(title) == "Orvane owned test") {
      transientSeen = gtk_window_get_transient_for(window);
      gtk_widget_destroy(GTK_WIDGET(window));
    }
  }
  // Frees the list only; the windows in it belong to GTK.
  g_list_free(windows);
  return G_SOURCE_REMOVE;
}

TEST(DialogOnDisplay, RunsOverItsOwnerAndFailsWhenDestroyedFromOutside) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  ownerWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Differs from the dialog's title, so InspectAndDestroy leaves the owner alone.
  gtk_window_set_title(GTK_WINDOW(ownerWindow), "Orvane owner");
  gtk_widget_show(ownerWindow);
  static const DialogTemplate owned = {4244,        "Orvane owned test",   "Sans", 8, 96, 22,
                                       kTwoButtons, std::size(kTwoButtons)};
  transientSeen = nullptr;
  // Set before the run because the call below blocks. The 300 milliseconds pass inside the
  // dialog's own loop, which gives the window time to appear.
  g_timeout_add(300, InspectAndDestroy, nullptr);
  unsigned watchdog = ArmDialogWatchdog(120);
  std::intptr_t result = RunModalDialog(owned, TwoButtonsProc, nullptr, ownerWindow);
  DisarmDialogWatchdog(watchdog);
  // Nobody called EndDialog, so there is no result to hand back and the run counts as failed.
  EXPECT_EQ(result, DIALOG_RUN_FAILED);
  EXPECT_EQ(transientSeen, GTK_WINDOW(ownerWindow));
  gtk_widget_destroy(ownerWindow);
}

}  // namespace

namespace {

TEST(MessageBox, ShowsItsTextUnderItsCaptionAndClosesWithEscape) {
  // Static, because the answer is a lambda without captures and can reach only variables of static
  // lifetime. asked is therefore set to 0 again by hand.
  static std::string caption;
  static std::string text;
  static int asked;
  asked = 0;
  DialogAutoAnswer previous = SetDialogAutoAnswer([](int templateId, Dialog& dialog) {
    ++asked;
    EXPECT_EQ(templateId, MESSAGE_BOX_TEMPLATE_ID);
    caption = DialogCaption(dialog);
    text = DialogItemText(dialog, 100);
    return DIALOG_ID_CANCEL;
  });
  ShowMessageBox("APIEntryPoint", "DLL Entry Point Error", MESSAGE_BOX_ICON_EXCLAMATION);
  SetDialogAutoAnswer(previous);
  EXPECT_EQ(asked, 1);  // Escape closed it at once
  EXPECT_EQ(caption, "DLL Entry Point Error");
  EXPECT_EQ(text, "APIEntryPoint");
}

// A box grows with its text, so that the last of several lines is not hidden
// behind its buttons: a line each line feed starts and one for every 38
// characters of a line that wraps.
TEST(MessageBox, GrowsWithTheLinesOfItsText) {
  const std::string wraps(39, 'w');
  const struct {
    std::string text;
    int lines;
  } cases[] = {
      {"", 1},
      {"APIEntryPoint", 1},
      {std::string(38, 'w'), 1},
      {wraps, 2},
      {"one\ntwo\nthree", 3},
      {"ends with a line feed\n", 2},
      {wraps + "\n" + wraps + "\n" + wraps, 6},
      {std::string(100, '\n'), 40},  // never taller than the screen
  };
  // Measured once from the plain box and then used for the OK and Cancel box too, so the test also
  // holds the two to the same standard height.
  const int standard = MessageBoxHeight(MessageBoxTemplate, "");
  for (const auto& c : cases) {
    EXPECT_EQ(MessageBoxTextLines(c.text.c_str()), c.lines) << c.text;
    // Four lines fit the standard box; each further line adds its height.
    const int grows = c.lines > 4 ? c.lines * 9 - 36 : 0;
    EXPECT_EQ(MessageBoxHeight(MessageBoxTemplate, c.text.c_str()), standard + grows) << c.text;
    EXPECT_EQ(MessageBoxHeight(MessageBoxOkCancelTemplate, c.text.c_str()), standard + grows) << c.text;
  }
}

TEST(MessageBox, WithoutDisplayGoesToStandardError) {
  // A forked child would inherit the display connection an earlier test of
  // this process opened, and unsetting DISPLAY would not close it: the child
  // starts afresh instead, as a viewer without a display does.
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The last argument is a pattern matched against the child's standard error, so the box must
  // print its caption, a colon and its text there.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        SetDialogAutoAnswer(nullptr);
        ShowMessageBox("text", "caption", MESSAGE_BOX_ICON_INFORMATION);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "caption: text");
  // The style is a flag of the whole process, so the earlier value is put back for the death tests
  // that follow.
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace

namespace {

// Needs the default display to be open already. The sync makes the server work through requests
// still queued, so a map or unmap just asked for is counted. The attributes are looked at only if
// the query succeeded, and IsViewable requires the ancestors to be mapped as well.
bool PopupMapped(WindowHandle popup) {
  XWindowAttributes attributes{};
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  XSync(display, False);
  return XGetWindowAttributes(display, static_cast<Window>(popup), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

WindowHandle g_popup = 0;
// Starts as true, so the check for false below fails if the procedure never got as far as looking.
bool g_popupMappedDuringRun = true;

}  // namespace

// The status popup stays above every managed window: while a dialogue runs
// it steps aside, so that an error box is never hidden under it.
TEST(DialogOnDisplay, TheStatusPopupStepsAsideWhileADialogueRuns) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  g_popup = CreateStatusPopup(0, 200, 40, "Status Information", "Loading");
  ASSERT_NE(g_popup, 0u);
  EXPECT_TRUE(PopupMapped(g_popup));
  // Looks at the popup when the Escape command arrives and not at initialisation, so the sample is
  // taken while the dialogue is really running. It then ends the run with 5.
  auto look = [](Dialog& dialog, DialogEvent event, int) {
    if (event == DialogEvent::Init) return;
    g_popupMappedDuringRun = PopupMapped(g_popup);
    EndDialog(dialog, 5);
  };
  bool ok = false;
  std::thread person = PressKeysInWindow("Orvane dialog test", "Escape", &ok);
  unsigned watchdog = ArmDialogWatchdog(120);
  const std::intptr_t result = RunModalDialog(kSettings, look, nullptr, nullptr);
  DisarmDialogWatchdog(watchdog);
  person.join();
  ASSERT_TRUE(ok);
  EXPECT_EQ(result, 5);
  EXPECT_FALSE(g_popupMappedDuringRun);
  // Stepping aside lasts only as long as the run: afterwards nothing is marked as set aside and
  // the same popup is mapped again, without being created anew.
  EXPECT_FALSE(StatusPopupsSetAside());
  EXPECT_TRUE(PopupMapped(g_popup));
  DestroyStatusPopup(g_popup);
}
