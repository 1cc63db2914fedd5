// The dialog model: live controls, the procedure's calls, automatic answers.
// Everything that touches the display is in dialog_x11.cpp.
#include "platform/dialog.h"

#include <algorithm>
#include <cstring>

#include "platform/dialog_internal.h"
#include "platform/tick.h"

namespace {

// While null, modal dialogs go straight to the display.
DialogAutoAnswer autoAnswer = nullptr;
// Only kept here for callers to fetch: the functions below use the owner they are given.
NativeWindow mainOwner = nullptr;

// A hook that keeps pressing controls that never end the dialog would hang
// the test that installed it.
constexpr int kMaxAutoPresses = 100;

// The first match in template order wins, so a later control with the same identifier can't be
// reached by it. The pointer leads into `dialog.items` and holds only as long as that vector
// doesn't grow.
DialogItem* FindItem(Dialog& dialog, int id) {
  for (DialogItem& item : dialog.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

const DialogItem* FindItem(const Dialog& dialog, int id) {
  for (const DialogItem& item : dialog.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

// Presses what the automatic answer named, as a person would: a check box
// toggles before its command. False when nothing answers to the identifier.
bool PressForAnswer(Dialog& dialog, int id) {
  DialogItem* item = FindItem(dialog, id);
  if (item != nullptr && item->shown && item->enabled) {
    if (item->kind == DialogControlKind::CheckBox) item->checked = !item->checked;
    // Goes through the setter so that the other buttons of the group are cleared as well. The
    // command follows the new state, so the procedure already reads it.
    if (item->kind == DialogControlKind::RadioButton) SetDialogItemChecked(dialog, id, true);
    DispatchDialogCommand(dialog, id);
    return true;
  }
  // OK and Cancel reach the procedure even when no shown and enabled control bears their
  // identifier.
  if (id == DIALOG_ID_OK || id == DIALOG_ID_CANCEL) {
    DispatchDialogCommand(dialog, id);
    return true;
  }
  return false;
}

// Runs the dialog through the hook. Returns false when the hook declined at
// its first question, so the dialog goes to the display instead.
bool RunWithAutoAnswer(Dialog& dialog, int templateId) {
  // Each round asks the hook for one identifier and presses it. An answer of 0 on the first round
  // hands the dialog to the display; on a later round it gives up, as does an identifier that
  // can't be pressed.
  for (int press = 0; press < kMaxAutoPresses && !dialog.ended; ++press) {
    int id = autoAnswer(templateId, dialog);
    // The hook gets the dialog itself and may end it, in which case the identifier it returned is
    // not pressed.
    if (dialog.ended) break;
    if (id == 0) {
      if (press == 0) return false;
      break;
    }
    if (!PressForAnswer(dialog, id)) break;
  }
  // Reached without an end when the hook gave up or used all its presses: the caller then gets
  // DIALOG_RUN_FAILED instead of a dialog left open.
  if (!dialog.ended) {
    dialog.ended = true;
    dialog.result = DIALOG_RUN_FAILED;
  }
  return true;
}

}  // namespace

// Once the dialog has ended, this and the dispatchers below no longer call the procedure, so a
// late event can't act on a finished dialog.
void DispatchDialogCommand(Dialog& dialog, int id) {
  if (dialog.ended) return;
  dialog.procedure(dialog, DialogEvent::Command, id);
}

// Silent unless SetDialogChangeNotify has switched changes on.
void DispatchDialogChange(Dialog& dialog, int id) {
  if (dialog.ended || !dialog.notifyChanges) return;
  dialog.procedure(dialog, DialogEvent::Change, id);
}

void DispatchExtendedEvent(Dialog& dialog, DialogEvent event, int id) {
  if (dialog.ended || !dialog.extended) return;
  dialog.procedure(dialog, event, id);
}

void DispatchDialogScroll(Dialog& dialog, const DialogScroll& scroll) {
  // Stored before the event goes out, because the event carries only the identifier: the procedure
  // fetches the code and position through LastDialogScroll.
  dialog.lastScroll = scroll;
  DispatchExtendedEvent(dialog, DialogEvent::Scroll, scroll.id);
}

// Keeps a pointer to the template, which must therefore outlive the dialog: its font, identifier
// and control widths are read from it later. Items are made in the order of the controls, so an
// index fits both lists, and DialogItemWidth relies on that.
void BuildDialog(Dialog& dialog, const DialogTemplate& dialogTemplate, DialogProc procedure, void* userData) {
  dialog.source = &dialogTemplate;
  dialog.procedure = procedure;
  dialog.userData = userData;
  dialog.caption = dialogTemplate.caption != nullptr ? dialogTemplate.caption : "";
  dialog.items.reserve(dialogTemplate.controlCount);
  for (std::size_t i = 0; i < dialogTemplate.controlCount; ++i) {
    const DialogControl& control = dialogTemplate.controls[i];
    DialogItem item;
    item.id = control.id;
    // Stays as the template gave it when SetDialogItemId changes `id`.
    item.templateId = control.id;
    item.kind = control.kind;
    item.text = control.text != nullptr ? control.text : "";
    dialog.items.push_back(std::move(item));
  }
}

// The caller owns the dialog returned and gives it up through DestroyModelessDialog. Null means
// there was no procedure, no display or no window, and nothing is left to free.
Dialog* CreateModelessDialog(const DialogTemplate& dialogTemplate, DialogProc procedure, void* userData,
                             NativeWindow owner) {
  if (procedure == nullptr || !BackendOpenDisplay()) return nullptr;
  auto* dialog = new Dialog;
  BuildDialog(*dialog, dialogTemplate, procedure, userData);
  dialog->modeless = true;
  // Init runs before the window is shown, so the procedure can fill the controls first.
  procedure(*dialog, DialogEvent::Init, 0);
  if (!BackendShowModeless(*dialog, owner)) {
    delete dialog;
    return nullptr;
  }
  return dialog;
}

void DestroyModelessDialog(Dialog* dialog) {
  if (dialog == nullptr) return;
  // Marked as ended first, so that events dispatched while the window goes down don't reach the
  // procedure.
  dialog->ended = true;
  BackendDestroyWindow(*dialog);
  delete dialog;
}

std::uintptr_t DialogWindowHandle(const Dialog& dialog) { return BackendWindowHandle(dialog); }

void RaiseModelessDialog(Dialog& dialog) { BackendRaise(dialog); }

void PressDialogItem(Dialog& dialog, int id) { PressForAnswer(dialog, id); }

void SetDialogItemFixedFont(Dialog& dialog, int id) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->fixedPitch = true;
  BackendSyncItem(dialog, *item);
}

// Tries three ways to a result in turn: the procedure may end the dialog during Init, then the
// automatic answer may run it, and only then does it go to the display. With the first two no
// window is run at all.
std::intptr_t RunModalDialog(const DialogTemplate& dialogTemplate, DialogProc procedure,
                             void* userData, NativeWindow owner) {
  if (procedure == nullptr) return DIALOG_RUN_FAILED;
  Dialog dialog;
  BuildDialog(dialog, dialogTemplate, procedure, userData);

  procedure(dialog, DialogEvent::Init, 0);
  if (dialog.ended) return dialog.result;

  if (autoAnswer != nullptr && RunWithAutoAnswer(dialog, dialogTemplate.id)) {
    return dialog.result;
  }
  if (!BackendRunDialog(dialog, owner)) return DIALOG_RUN_FAILED;
  return dialog.result;
}

void SetMainDialogOwner(NativeWindow owner) { mainOwner = owner; }
NativeWindow MainDialogOwner() { return mainOwner; }

bool DialogDisplayAvailable() { return BackendOpenDisplay(); }

// Handles events at least once, even for a wait of 0, then sleeps in slices of at most 5 ms so
// events don't pile up: with 10 of 12 ms gone it sleeps 2. Without a display it only waits.
void PumpDialogEvents(std::uint32_t waitMs) {
  const std::uint32_t start = TickCount();
  for (;;) {
    if (BackendOpenDisplay()) BackendPumpEvents();
    const std::uint32_t elapsed = TickCount() - start;
    if (elapsed >= waitMs) return;
    SleepMilliseconds(std::min<std::uint32_t>(waitMs - elapsed, 5));
  }
}

void* DialogUserData(const Dialog& dialog) { return dialog.userData; }
int DialogTemplateId(const Dialog& dialog) { return dialog.source->id; }

// The first call decides the result and later ones change nothing. A modeless dialog is only
// marked as ended: its window and memory stay until DestroyModelessDialog.
void EndDialog(Dialog& dialog, std::intptr_t result) {
  if (dialog.ended) return;
  dialog.ended = true;
  dialog.result = result;
  if (!dialog.modeless) BackendEndDialog(dialog);
}

void SetDialogChangeNotify(Dialog& dialog, bool notify) { dialog.notifyChanges = notify; }

void SetDialogCaption(Dialog& dialog, const char* text) {
  dialog.caption = text != nullptr ? text : "";
  BackendSyncCaption(dialog);
}

const char* DialogCaption(const Dialog& dialog) { return dialog.caption.c_str(); }

void SetDialogItemText(Dialog& dialog, int id, const char* text) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->text = text != nullptr ? text : "";
  BackendSyncItem(dialog, *item);
  // With change notices on, setting an edit's text calls the procedure from within this call. A
  // procedure that answers Change by setting the same text again needs a condition to stop, or it
  // recurses without end.
  if (item->kind == DialogControlKind::Edit) DispatchDialogChange(dialog, item->id);
}

namespace {

DialogBaseUnits MeasuredBase(const Dialog& dialog) {
  DialogBaseUnits base{6, 13};
  if (BackendOpenDisplay() && !BackendMeasureFont(dialog.source->font, dialog.source->fontPoints, &base)) {
    // Restores both values, in case the failed measurement had already written one.
    base = {6, 13};
  }
  return base;
}

}  // namespace

int DialogTextWidth(const Dialog& dialog, const char* text) {
  const char* shown = text != nullptr ? text : "";
  const int width = BackendOpenDisplay() ? BackendMeasureText(dialog.source->font, dialog.source->fontPoints, shown) : -1;
  // Without a measurement each byte counts as 6 pixels: "Cancel" gives 36.
  return width >= 0 ? width : static_cast<int>(std::strlen(shown)) * 6;
}

int DialogItemWidth(const Dialog& dialog, int id) {
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    // The item is found by its present identifier but its width comes from the control at the same
    // index, so a changed identifier still finds the right one. The result is in pixels, scaled by
    // the measured font.
    if (dialog.items[i].id == id) return DialogUnitsToPixelsX(dialog.source->controls[i].width, MeasuredBase(dialog));
  }
  return 0;
}

// The pointer leads into the item's own text and holds only until that text changes. An unknown
// identifier gives "", never null.
const char* DialogItemText(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr ? item->text.c_str() : "";
}

void ShowDialogItem(Dialog& dialog, int id, bool shown) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->shown = shown;
  BackendSyncItem(dialog, *item);
}

bool IsDialogItemShown(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr && item->shown;
}

void EnableDialogItem(Dialog& dialog, int id, bool enabled) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->enabled = enabled;
  BackendSyncItem(dialog, *item);
}

bool IsDialogItemEnabled(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr && item->enabled;
}

void SetDialogItemFocus(Dialog& dialog, int id) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  // Kept as an index, not an identifier, so it still fits after SetDialogItemId. DialogItemFocus
  // falls back on it when the backend names no focused item.
  dialog.focusItem = static_cast<int>(item - dialog.items.data());
  BackendFocusItem(dialog, *item);
}

int DialogItemFocus(const Dialog& dialog) {
  int id = 0;
  if (BackendFocusedItem(dialog, &id)) return id;
  const auto at = static_cast<std::size_t>(dialog.focusItem);
  return dialog.focusItem >= 0 && at < dialog.items.size() ? dialog.items[at].id : 0;
}

// The new identifier isn't checked against the others: if an earlier item already bears it,
// lookups find that one instead.
bool SetDialogItemId(Dialog& dialog, int id, int newId) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return false;
  item->id = newId;
  return true;
}

// Changes the state without calling the procedure; PressForAnswer sends the command itself.
// Unchecking a radio button leaves the rest of its group as it is.
void SetDialogItemChecked(Dialog& dialog, int id, bool checked) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  if (item->kind == DialogControlKind::RadioButton && checked) {
    // The radio buttons next to it in the template are its group.
    const auto at = static_cast<std::size_t>(item - dialog.items.data());
    // Walks back to the start of the unbroken run of radio buttons, then forward to its end. For a
    // text, three radio buttons and a push button, checking index 2 gives first = 1 and clears 1
    // and 3; the walk stops at 4.
    std::size_t first = at;
    while (first > 0 && dialog.items[first - 1].kind == DialogControlKind::RadioButton) --first;
    for (std::size_t i = first; i < dialog.items.size() && dialog.items[i].kind == DialogControlKind::RadioButton; ++i) {
      if (i != at && dialog.items[i].checked) {
        dialog.items[i].checked = false;
        BackendSyncItem(dialog, dialog.items[i]);
      }
    }
  }
  item->checked = checked;
  BackendSyncItem(dialog, *item);
}

bool IsDialogItemChecked(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr && item->checked;
}

void AddDialogListLine(Dialog& dialog, int id, const char* text) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->lines.emplace_back(text != nullptr ? text : "");
  BackendSyncItem(dialog, *item);
}

void ClearDialogList(Dialog& dialog, int id) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->lines.clear();
  // The old index would point at a line that is gone.
  item->selection = -1;
  BackendSyncItem(dialog, *item);
}

int DialogListCount(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr ? static_cast<int>(item->lines.size()) : 0;
}

void SetDialogListSelection(Dialog& dialog, int id, int index) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  // An index outside the list clears the selection: with 3 lines, 2 is the last one accepted and 3
  // becomes -1.
  item->selection = index >= 0 && index < static_cast<int>(item->lines.size()) ? index : -1;
  BackendSyncItem(dialog, *item);
}

int DialogListSelection(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr ? item->selection : -1;
}

// Chooses a line as a person would, so a hidden or disabled list ignores it. The selection is set
// before the event, and the procedure can read it with DialogListSelection; SetDialogListSelection
// alone sends no event.
void ChooseDialogListLine(Dialog& dialog, int id, int index) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr || !item->shown || !item->enabled) return;
  SetDialogListSelection(dialog, id, index);
  DispatchExtendedEvent(dialog, DialogEvent::Selection, id);
}

void SetDialogScrollRange(Dialog& dialog, int id, int minimum, int maximum) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->rangeMin = minimum;
  // std::clamp needs its lower bound not to exceed the upper one, so a reversed range shrinks to
  // its minimum: 10 to 5 becomes 10 to 10, and the position moves to 10.
  item->rangeMax = maximum > minimum ? maximum : minimum;
  item->position = std::clamp(item->position, item->rangeMin, item->rangeMax);
  BackendSyncItem(dialog, *item);
}

void SetDialogScrollPosition(Dialog& dialog, int id, int position) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr) return;
  item->position = std::clamp(position, item->rangeMin, item->rangeMax);
  BackendSyncItem(dialog, *item);
}

int DialogScrollPosition(const Dialog& dialog, int id) {
  const DialogItem* item = FindItem(dialog, id);
  return item != nullptr ? item->position : 0;
}

DialogScroll LastDialogScroll(const Dialog& dialog) { return dialog.lastScroll; }

// Reports the scroll but doesn't move the bar: `position` goes to the procedure as given, and the
// item's own position changes only through SetDialogScrollPosition or a new range.
void ScrollDialogItem(Dialog& dialog, int id, ScrollCode code, int position) {
  DialogItem* item = FindItem(dialog, id);
  if (item == nullptr || !item->shown || !item->enabled || item->kind != DialogControlKind::ScrollBar) return;
  DispatchDialogScroll(dialog, DialogScroll{id, code, position});
}

std::size_t DialogItemCount(const Dialog& dialog) { return dialog.items.size(); }

// The view borrows the item's text, so it holds only until that text changes. An index past the
// end gives a hidden, disabled view with identifier 0.
DialogItemView DialogItemAt(const Dialog& dialog, std::size_t index) {
  if (index >= dialog.items.size()) return {0, 0, DialogControlKind::StaticText, "", false, false};
  const DialogItem& item = dialog.items[index];
  return {item.id, item.templateId, item.kind, item.text.c_str(), item.shown, item.enabled};
}

DialogAutoAnswer CurrentDialogAutoAnswer() { return autoAnswer; }

bool PressDialogAnswer(Dialog& dialog, int id) { return PressForAnswer(dialog, id); }

// Returns the hook it replaces, so a caller can put that one back afterwards.
DialogAutoAnswer SetDialogAutoAnswer(DialogAutoAnswer answer) {
  DialogAutoAnswer previous = autoAnswer;
  autoAnswer = answer;
  return previous;
}

bool MeasureDialogFont(const char* font, int points, DialogBaseUnits* out) {
  if (out == nullptr || !BackendOpenDisplay()) return false;
  return BackendMeasureFont(font, points, out);
}
