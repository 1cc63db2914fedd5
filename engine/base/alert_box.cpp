/*
 * Runs one modal alert at a time and turns the pressed button into a result code. ShowAlert builds
 * an AlertCall on its stack, with caption, text and five button slots, and passes it as user data
 * to AlertDialogProc, which labels, renumbers or hides the template's controls from it. The same
 * record serves the answer on standard error when the dialog cannot run. The button results link
 * the steps: their low word becomes the control number, from which the result is rebuilt on a
 * press.
 */
#include "engine/base/alert_box.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/address_space.h"

namespace {

// String resources 57344 and 61455, read into buffers of 256 and 64 bytes.
constexpr const char* kApplicationTitle = "Quillon Lumenor";
constexpr const char* kErrorCaption = "Lumenor - Error";
constexpr std::size_t kTitleBuffer = 256;
constexpr std::size_t kErrorCaptionBuffer = 64;

// Marks a slot the style leaves unused; no DIALOGUE_RESULT value equals it.
constexpr std::uint32_t kHidden = 0xFFFFFFFF;
constexpr int kButtonCount = 5;

// The pair buttons overlap the row of three (26 to 76 against 2 to 52 and 56 to 106), so a style
// may use one group or the other, not both.
const DialogControl kAlertControls[] = {
    {ALERT_MESSAGE_ITEM, DialogControlKind::StaticText, "", 4, 8, 156, 39},
    {ALERT_BUTTON_LEFT, DialogControlKind::PushButton, "", 2, 53, 50, 14},
    {ALERT_BUTTON_MIDDLE, DialogControlKind::PushButton, "", 56, 53, 50, 14},
    {ALERT_BUTTON_RIGHT, DialogControlKind::PushButton, "", 111, 53, 50, 14},
    {ALERT_BUTTON_PAIR_LEFT, DialogControlKind::PushButton, "", 26, 53, 50, 14},
    {ALERT_BUTTON_PAIR_RIGHT, DialogControlKind::PushButton, "", 89, 53, 50, 14},
};

// One button of the call: slot k is control 1100 + k.
struct AlertButton {
  const char* label;
  std::uint32_t result;
};

// The text is borrowed, so the caller's string must last until ShowAlert returns.
struct AlertCall {
  std::string caption;
  const char* text;
  AlertButton buttons[kButtonCount];
};

bool alertShown = false;

void SetButton(AlertCall& call, int control, const char* label, std::int32_t result) {
  AlertButton& button = call.buttons[control - ALERT_BUTTON_LEFT];
  button.label = label;
  button.result = static_cast<std::uint32_t>(result);
}

// Writes just the slots the style uses; the caller must have set all of them to kHidden first.
void FillButtons(AlertCall& call, std::int16_t style) {
  switch (style) {
    case ALERT_STYLE_CANCEL:
      SetButton(call, ALERT_BUTTON_MIDDLE, "&Cancel", DIALOGUE_RESULT_CANCEL);
      break;
    case ALERT_STYLE_OK_CANCEL:
    case 4:
      SetButton(call, ALERT_BUTTON_PAIR_LEFT, "&OK", DIALOGUE_RESULT_OK);
      SetButton(call, ALERT_BUTTON_PAIR_RIGHT, "&Cancel", DIALOGUE_RESULT_CANCEL);
      break;
    case ALERT_STYLE_OK_CONTINUE:
    case ALERT_STYLE_SAVE_DISCARD:
    case ALERT_STYLE_REMAP_LEAVE: {
      static const char* const kLabels[3][2] = {
          {"&OK", "Continue"}, {"&Save", "&Discard"}, {"&Remap", "&Leave"}};
      // Works because styles 5, 6 and 7 are consecutive: style 6 gives row 1, "&Save" and
      // "&Discard".
      const char* const* labels = kLabels[style - ALERT_STYLE_OK_CONTINUE];
      SetButton(call, ALERT_BUTTON_LEFT, labels[0], DIALOGUE_RESULT_OK);
      SetButton(call, ALERT_BUTTON_MIDDLE, labels[1], DIALOGUE_RESULT_THIRD);
      SetButton(call, ALERT_BUTTON_RIGHT, "&Cancel", DIALOGUE_RESULT_CANCEL);
      break;
    }
    default:
      SetButton(call, ALERT_BUTTON_MIDDLE, "&OK", DIALOGUE_RESULT_OK);
      break;
  }
}

// Without a display the message must not be lost, and the answer must be the
// one that changes least.
std::int32_t AnswerWithoutDialog(const AlertCall& call) {
  std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text);
  for (const AlertButton& button : call.buttons) {
    if (button.result == static_cast<std::uint32_t>(DIALOGUE_RESULT_CANCEL)) {
      return DIALOGUE_RESULT_CANCEL;
    }
  }
  return DIALOGUE_RESULT_OK;
}

}  // namespace

const DialogTemplate AlertDialogTemplate = {
    ALERT_TEMPLATE_ID, "", "MS Sans Serif", 8, 165, 71, kAlertControls, std::size(kAlertControls)};

std::int32_t ShowAlert(const char* text, std::int16_t captionKind, std::int16_t style) {
  if (alertShown) return DIALOGUE_RESULT_CANCEL;
  // Set before the key hook and the dialog run, so an alert raised from inside either is refused.
  alertShown = true;
  AlertReleaseHeldKeys();

  AlertCall call;
  for (AlertButton& button : call.buttons) button = {"", kHidden};
  if (captionKind == 1 || captionKind == 2) {
    call.caption.assign(kApplicationTitle,
                        std::min(std::strlen(kApplicationTitle), kTitleBuffer - 1));
  } else {
    call.caption.assign(kErrorCaption,
                        std::min(std::strlen(kErrorCaption), kErrorCaptionBuffer - 1));
  }
  FillButtons(call, style);
  call.text = text != nullptr ? text : "Bad String";

  std::intptr_t result =
      RunModalDialog(AlertDialogTemplate, AlertDialogProc, &call, MainDialogOwner());
  alertShown = false;
  // Compared at full width, before the result is narrowed to 32 bits.
  if (result == DIALOG_RUN_FAILED) return AnswerWithoutDialog(call);
  return static_cast<std::int32_t>(result);
}

void AlertDialogProc(Dialog& dialog, DialogEvent event, int controlId) {
  auto* call = static_cast<AlertCall*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, call->caption.c_str());
    SetDialogItemText(dialog, ALERT_MESSAGE_ITEM, call->text);
    for (int k = 0; k < kButtonCount; ++k) {
      const AlertButton& button = call->buttons[k];
      int control = ALERT_BUTTON_LEFT + k;
      // The label must be set before the renumbering below, after which the control no longer
      // answers to 1100 + k.
      SetDialogItemText(dialog, control, button.label);
      if (button.result != kHidden) {
        // 1 for the first choice, 2 for Cancel, 3 for the middle choice:
        // Enter and Escape then find their buttons by themselves.
        SetDialogItemId(dialog, control, static_cast<int>(button.result & 0xFFFF));
      } else {
        ShowDialogItem(dialog, control, false);
      }
    }
    return;
  }
  // Reverses the renumbering: control 2 gives 0x58000002, Cancel. If no slot offers that result,
  // as with Cancel in an OK-only alert, the loop finds nothing and the alert stays open.
  std::uint32_t wanted = 0x58000000u + static_cast<std::uint32_t>(controlId);
  for (const AlertButton& button : call->buttons) {
    if (button.result != kHidden && button.result == wanted) {
      EndDialog(dialog, static_cast<std::int32_t>(wanted));
      return;
    }
  }
}

std::int32_t AlertStub(const void*, void*) { return 0; }
