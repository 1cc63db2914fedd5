// The alert box, answered through the dialog layer's automatic answer and,
// where a display exists, by keys at the display.
#include "engine/base/alert_box.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/address_space.h"
#include "platform/testing/x_keys.h"

namespace {

// What one automatic answer saw of the alert and what it pressed.
struct Seen {
  int templateId = 0;
  std::string caption;
  std::string message;
  std::map<int, std::string> shownButtons;  // identifier -> label
  // Kept beside the map because the map sorts by identifier and loses the order of the items.
  std::vector<int> shownTemplateIds;
};

// Answer leaves its findings in these globals, and the tests steer it through them.
Seen seen;
int pressId = 0;
int answers = 0;
// Written only when an answer nests, and not reset by SetUp, so a test must cause the nesting
// before it reads this.
std::int32_t nestedResult = 0;
bool nestWhileShown = false;

// Plays the person at the alert: records what is shown, then returns the identifier to press. Each
// call starts from an empty Seen, so buttons of an earlier alert cannot mix with those of the
// current one.
int Answer(int templateId, Dialog& dialog) {
  ++answers;
  seen = Seen{};
  seen.templateId = templateId;
  seen.caption = DialogCaption(dialog);
  seen.message = DialogItemText(dialog, ALERT_MESSAGE_ITEM);
  for (std::size_t i = 0; i < DialogItemCount(dialog); ++i) {
    DialogItemView item = DialogItemAt(dialog, i);
    // The template holds five push buttons, of which the styles tested here show one to three; the
    // hidden ones must not be recorded.
    if (item.kind == DialogControlKind::PushButton && item.shown) {
      seen.shownButtons[item.id] = item.text;
      seen.shownTemplateIds.push_back(item.templateId);
    }
  }
  // Relies on the inner alert being refused before it reaches Answer: nestWhileShown is still set,
  // so an accepted one would nest again without end.
  if (nestWhileShown) nestedResult = ShowAlert("inner", 1, 1);
  return pressId;
}

// Installs Answer before each test and puts the previous hook back afterwards, even when a test
// has set a hook of its own in between.
class AlertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    seen = Seen{};
    pressId = 0;
    answers = 0;
    nestWhileShown = false;
    previous_ = SetDialogAutoAnswer(Answer);
  }
  void TearDown() override {
    SetDialogAutoAnswer(previous_);
  }
  DialogAutoAnswer previous_ = nullptr;
};

// One style with the buttons it must show and the result of each press. A button has two numbers:
// style 2 shows template button 1101, but that button carries identifier 2, and the identifier is
// what gets pressed.
struct StyleCase {
  std::int16_t style;
  std::vector<int> templateIds;              // the buttons shown, in template order
  std::map<int, std::string> labels;         // identifier -> label
  std::map<int, std::int32_t> pressResults;  // identifier pressed -> result
};

// Pressing an identifier no button carries (Escape without Cancel) changes
// nothing; the test then presses nothing more and the run fails.
const std::vector<StyleCase> kStyles = {
    {1, {1101}, {{1, "&OK"}}, {{1, DIALOGUE_RESULT_OK}}},
    {0, {1101}, {{1, "&OK"}}, {{1, DIALOGUE_RESULT_OK}}},
    {9, {1101}, {{1, "&OK"}}, {{1, DIALOGUE_RESULT_OK}}},
    {-3, {1101}, {{1, "&OK"}}, {{1, DIALOGUE_RESULT_OK}}},
    {2, {1101}, {{2, "&Cancel"}}, {{2, DIALOGUE_RESULT_CANCEL}}},
    {3,
     {1103, 1104},
     {{1, "&OK"}, {2, "&Cancel"}},
     {{1, DIALOGUE_RESULT_OK}, {2, DIALOGUE_RESULT_CANCEL}}},
    {4,
     {1103, 1104},
     {{1, "&OK"}, {2, "&Cancel"}},
     {{1, DIALOGUE_RESULT_OK}, {2, DIALOGUE_RESULT_CANCEL}}},
    {5,
     {1100, 1101, 1102},
     {{1, "&OK"}, {3, "Continue"}, {2, "&Cancel"}},
     {{1, DIALOGUE_RESULT_OK}, {3, DIALOGUE_RESULT_THIRD}, {2, DIALOGUE_RESULT_CANCEL}}},
    {6,
     {1100, 1101, 1102},
     {{1, "&Save"}, {3, "&Discard"}, {2, "&Cancel"}},
     {{1, DIALOGUE_RESULT_OK}, {3, DIALOGUE_RESULT_THIRD}, {2, DIALOGUE_RESULT_CANCEL}}},
    {7,
     {1100, 1101, 1102},
     {{1, "&Remap"}, {3, "&Leave"}, {2, "&Cancel"}},
     {{1, DIALOGUE_RESULT_OK}, {3, DIALOGUE_RESULT_THIRD}, {2, DIALOGUE_RESULT_CANCEL}}},
};

TEST_F(AlertTest, EveryStyleShowsItsButtonsAndAnswersWithTheirResults) {
  for (const StyleCase& c : kStyles) {
    // An alert closes with its answer, so it is opened afresh for each identifier: style 6 is
    // shown three times, for 1, 2 and 3, and its buttons are checked each time.
    for (const auto& [id, result] : c.pressResults) {
      pressId = id;
      EXPECT_EQ(ShowAlert("Question", 1, c.style), result) << "style " << c.style << " id " << id;
      EXPECT_EQ(seen.templateId, ALERT_TEMPLATE_ID);
      EXPECT_EQ(seen.shownTemplateIds, c.templateIds) << "style " << c.style;
      EXPECT_EQ(seen.shownButtons, c.labels) << "style " << c.style;
    }
  }
}

TEST_F(AlertTest, EscapeWithoutCancelButtonIsIgnored) {
  // Escape (2) does nothing in a style-1 alert; the automatic answer then has
  // nothing more to press and the alert is answered as no display would.
  int presses[] = {DIALOG_ID_CANCEL, DIALOG_ID_OK};
  // Static storage lets the lambda below use the pointer without a capture.
  static int* next;
  // Assigned separately because a static's initialiser runs only once; if the test were repeated
  // in one process, the pointer would still refer to the array of the earlier run.
  next = presses;
  SetDialogAutoAnswer([](int, Dialog&) { return *next++; });
  EXPECT_EQ(ShowAlert("Done", 1, 1), DIALOGUE_RESULT_OK);
  EXPECT_EQ(next, presses + 2);  // Escape did not end it; Enter did
}

TEST_F(AlertTest, CaptionFollowsTheCaptionKind) {
  struct Case {
    std::int16_t kind;
    const char* caption;
  };
  // Only 1 and 2 give the plain caption; zero, a negative kind and kinds above 2 all give the
  // error caption.
  const Case cases[] = {{1, "Quillon Lumenor"}, {2, "Quillon Lumenor"},  {0, "Lumenor - Error"},
                        {3, "Lumenor - Error"}, {-1, "Lumenor - Error"}, {77, "Lumenor - Error"}};
  pressId = DIALOG_ID_OK;
  for (const Case& c : cases) {
    ShowAlert("text", c.kind, 1);
    EXPECT_EQ(seen.caption, c.caption) << "kind " << c.kind;
  }
}

TEST_F(AlertTest, MessageTextIsShownAndNullShowsBadString) {
  pressId = DIALOG_ID_OK;
  ShowAlert("ERROR: World file not found.", 3, 1);
  EXPECT_EQ(seen.message, "ERROR: World file not found.");
  ShowAlert(nullptr, 3, 1);
  EXPECT_EQ(seen.message, "Bad String");
}

TEST_F(AlertTest, SecondAlertWhileOneIsShownIsRefusedAsCancel) {
  nestWhileShown = true;
  pressId = DIALOG_ID_OK;
  // The outer alert must still return its own answer, although the inner call returned cancel in
  // the meantime.
  EXPECT_EQ(ShowAlert("outer", 1, 3), DIALOGUE_RESULT_OK);
  EXPECT_EQ(nestedResult, DIALOGUE_RESULT_CANCEL);
  EXPECT_EQ(answers, 1);  // the inner alert never reached the dialog layer
  // Once the first has closed, alerts are shown again.
  nestWhileShown = false;
  // A refused alert would give the cancel result, so pressing the third button tells a shown alert
  // from a refused one.
  pressId = 3;
  EXPECT_EQ(ShowAlert("again", 1, 6), DIALOGUE_RESULT_THIRD);
  EXPECT_EQ(answers, 2);
}

// Pins the layout to literal figures, so that a moved or reordered control is noticed. Buttons
// 1100 to 1102 form the row of three and 1103 and 1104 the row of two. A single button uses 1101,
// whose middle, 56 + 25 = 81, is close to half the width of 165.
TEST(AlertTemplate, IsTemplate177WithItsControlsInPlace) {
  const DialogTemplate& t = AlertDialogTemplate;
  EXPECT_EQ(t.id, 177);
  EXPECT_EQ(t.width, 165);
  EXPECT_EQ(t.height, 71);
  EXPECT_STREQ(t.font, "MS Sans Serif");
  struct Expected {
    int id;
    DialogControlKind kind;
    int x, y, width, height;
  };
  const Expected expected[] = {
      {1195, DialogControlKind::StaticText, 4, 8, 156, 39},
      {1100, DialogControlKind::PushButton, 2, 53, 50, 14},
      {1101, DialogControlKind::PushButton, 56, 53, 50, 14},
      {1102, DialogControlKind::PushButton, 111, 53, 50, 14},
      {1103, DialogControlKind::PushButton, 26, 53, 50, 14},
      {1104, DialogControlKind::PushButton, 89, 53, 50, 14},
  };
  // Must stop the test on a mismatch, because the loop indexes the expected rows by the template's
  // own count.
  ASSERT_EQ(t.controlCount, std::size(expected));
  for (std::size_t i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    EXPECT_EQ(c.id, expected[i].id);
    EXPECT_EQ(c.kind, expected[i].kind);
    EXPECT_EQ(c.x, expected[i].x) << c.id;
    EXPECT_EQ(c.y, expected[i].y) << c.id;
    EXPECT_EQ(c.width, expected[i].width) << c.id;
    EXPECT_EQ(c.height, expected[i].height) << c.id;
  }
}

TEST(AlertStubTest, AlwaysAnswersZero) {
  // Starts at a value other than zero, so that a stub that stored its zero answer here would be
  // noticed.
  int output = 5;
  EXPECT_EQ(AlertStub(nullptr, &output), 0);
  EXPECT_EQ(AlertStub("item", nullptr), 0);
  EXPECT_EQ(output, 5);
}

// The statement runs in a child process, so the removed DISPLAY and the cleared hook do not reach
// other tests. The child exits with 0 only if all three answers are right: cancel where the style
// has a Cancel button, OK for style 1, which has none. The pattern is matched against the child's
// error output, where other text may stand between the two messages.
TEST(AlertWithoutDisplay, WritesTheTextAndGivesTheCautiousAnswer) {
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        SetDialogAutoAnswer(nullptr);
        bool ok = ShowAlert("Save changes?", 1, 6) == DIALOGUE_RESULT_CANCEL &&
                  ShowAlert("Read only", 3, 1) == DIALOGUE_RESULT_OK &&
                  ShowAlert("Cancel only", 3, 2) == DIALOGUE_RESULT_CANCEL;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "Quillon Lumenor: Save changes\\?(.|\n)*Lumenor - Error: Read only");
}

// A real alert on the display, answered with the keyboard.
struct KeyCase {
  // Finds the window for the key presses, so it has to be the caption that captionKind produces.
  const char* title;
  std::int16_t captionKind;
  std::int16_t style;
  const char* keys;
  std::int32_t result;
};

void RunKeyCase(const KeyCase& c) {
  ASSERT_TRUE(DialogDisplayAvailable());
  NoAutomaticAnswer personAtDisplay;
  bool ok = false;
  // Has to start before the alert, since ShowAlert returns only once the alert has been answered.
  std::thread person = PressKeysInWindow(c.title, c.keys, &ok);
  unsigned watchdog = ArmDialogWatchdog(120);
  std::int32_t result = ShowAlert("Save the changes to the world?", c.captionKind, c.style);
  DisarmDialogWatchdog(watchdog);
  // Joined before `ok` is read, because the other thread writes it, and before an assertion can
  // return, because destroying a thread that is still joinable terminates the program.
  person.join();
  ASSERT_TRUE(ok) << "xdotool could not reach the alert";
  EXPECT_EQ(result, c.result);
}

// Each test has a caption of its own, so tests running side by side on one
// display never answer each other's alerts.
TEST(AlertOnDisplay, EnterChoosesTheFirstChoice) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  // Style 6 has OK, third and cancel answers, so the result shows which of the three Return chose.
  RunKeyCase({"Quillon Lumenor", 1, 6, "Return", DIALOGUE_RESULT_OK});
}

TEST(AlertOnDisplay, EscapeChoosesCancel) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "no display";
  // Style 3 is used because it has a Cancel button; a style 1 alert would ignore Escape.
  RunKeyCase({"Lumenor - Error", 3, 3, "Escape", DIALOGUE_RESULT_CANCEL});
}

}  // namespace
