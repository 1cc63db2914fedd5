// The property sheet's model: pages built when first shown, the sheet's
// buttons, child dialogs, automatic answers. The window is in dialog_x11.cpp.
#include "platform/property_sheet.h"

#include <algorithm>

#include "platform/dialog_internal.h"

namespace {

// A hook that never ends the sheet would hang the test that installed it.
constexpr int kMaxAutoPresses = 200;

// Only the page at the top of a chain has its sheet set, by ShowPage; child dialogs never get one,
// so the walk up the parents is needed. Callers must allow for null.
PropertySheetRun* SheetOf(const Dialog& dialog) {
  const Dialog* d = &dialog;
  while (d->parent != nullptr) d = d->parent;
  return d->sheet;
}

// Works depth first: the newest child goes first, and each child's own children before it, so a
// parent gets Destroy after everything inside it. The loop ends because DestroyChildDialog removes
// the child from this list. The dialog itself is not freed here.
void TakeDown(Dialog& dialog) {
  while (!dialog.children.empty()) DestroyChildDialog(dialog.children.back());
  DispatchExtendedEvent(dialog, DialogEvent::Destroy, 0);
  dialog.ended = true;
}

// A page is built and gets Init once; showing it again only makes it active and syncs the window.
// An index out of range changes nothing.
void ShowPage(PropertySheetRun& run, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= run.pages.size()) return;
  run.active = index;
  if (run.dialogs[index] == nullptr) {
    auto* page = new Dialog;
    const PropertySheetPage& spec = run.pages[index];
    BuildDialog(*page, *spec.page, spec.procedure, spec.userData);
    page->extended = true;
    page->modeless = true;  // EndDialog on a page only marks it
    page->sheet = &run;
    page->pageIndex = index;
    // Measured before Init, because DialogItemRect and DialogOwnRect turn template units into
    // pixels with this base.
    MeasureDialogFont(spec.page->font, spec.page->fontPoints, &page->base);
    // Stored before Init runs, so that calls the procedure makes on the sheet already find the
    // page in its slot.
    run.dialogs[index] = page;
    BackendBuildPage(run, *page);
    page->procedure(*page, DialogEvent::Init, 0);
  }
  BackendSyncSheet(run);
}

// Asks the shown page whether it may be left.
bool LeaveActivePage(PropertySheetRun& run) {
  // With no page built there is nobody to ask, so leaving is allowed.
  if (run.active < 0 || run.dialogs[run.active] == nullptr) return true;
  Dialog& page = *run.dialogs[run.active];
  // Cleared first so that only a refusal made while handling this LeavePage counts, not one left
  // from an earlier event.
  page.refuseLeave = false;
  DispatchExtendedEvent(page, DialogEvent::LeavePage, 0);
  const bool refused = page.refuseLeave;
  page.refuseLeave = false;
  return !refused;
}

// Pages never shown have a null slot and are skipped. The modified mark is cleared after the
// page's Apply, so a mark set while handling Apply does not last.
void ApplyPages(PropertySheetRun& run) {
  for (Dialog* page : run.dialogs) {
    if (page == nullptr) continue;
    DispatchExtendedEvent(*page, DialogEvent::Apply, 0);
    page->modified = false;
  }
  BackendSyncSheet(run);
}

// Takes the pages down but does not free them; RunPropertySheet does that once the sheet has
// stopped running.
void EndSheet(PropertySheetRun& run, std::intptr_t result) {
  for (Dialog* page : run.dialogs) {
    if (page != nullptr) TakeDown(*page);
  }
  run.ended = true;
  run.result = result;
  BackendEndSheet(run);
}

// Returns false only when the hook's first answer is 0 and the sheet is still open, which leaves
// the sheet to the real window. In every other case the sheet has ended by the return.
bool RunSheetWithAutoAnswer(PropertySheetRun& run, DialogAutoAnswer answer) {
  for (int press = 0; press < kMaxAutoPresses && !run.ended; ++press) {
    // Looked up again on every turn, since the last answer may have changed the page.
    Dialog& page = *run.dialogs[run.active];
    const int id = answer(page.source->id, page);
    // The hook may have ended the sheet itself; its answer is then ignored.
    if (run.ended) break;
    if (id == 0) {
      if (press == 0) return false;
      break;
    }
    if (id == DIALOG_ID_OK) {
      SheetPressOk(run);
    } else if (id == DIALOG_ID_CANCEL) {
      SheetPressCancel(run);
    } else if (id == SHEET_ID_APPLY) {
      SheetPressApply(run);
    } else if (id >= SHEET_ID_FIRST_TAB && id < SHEET_ID_FIRST_TAB + static_cast<int>(run.pages.size())) {
      // With three pages, SHEET_ID_FIRST_TAB + 0 to + 2 choose a page; + 3 is tried as a control
      // of the page instead.
      SheetChoosePage(run, id - SHEET_ID_FIRST_TAB);
    } else if (!PressDialogAnswer(page, id)) {
      break;
    }
  }
  // Reached when the presses run out, a later answer is 0 or a control cannot be pressed.
  if (!run.ended) EndSheet(run, DIALOG_RUN_FAILED);
  return true;
}

}  // namespace

// Only the shown page can refuse, but every built page is applied, and all before the first
// Destroy.
void SheetPressOk(PropertySheetRun& run) {
  if (run.ended || !LeaveActivePage(run)) return;
  ApplyPages(run);
  EndSheet(run, DIALOG_ID_OK);
}

// No LeavePage is sent, so a page cannot hold up Cancel.
void SheetPressCancel(PropertySheetRun& run) {
  if (run.ended) return;
  for (Dialog* page : run.dialogs) {
    if (page != nullptr) DispatchExtendedEvent(*page, DialogEvent::Cancel, 0);
  }
  EndSheet(run, DIALOG_ID_CANCEL);
}

void SheetPressApply(PropertySheetRun& run) {
  if (run.ended || !LeaveActivePage(run)) return;
  ApplyPages(run);
}

// Choosing the page already shown sends no LeavePage.
void SheetChoosePage(PropertySheetRun& run, int index) {
  if (run.ended || index == run.active) return;
  if (!LeaveActivePage(run)) {
    BackendSyncSheet(run);  // the tab goes back to the page that stays
    return;
  }
  ShowPage(run, index);
}

std::intptr_t RunPropertySheet(const char* caption, const PropertySheetPage* pages, std::size_t count,
                               int startPage, NativeWindow owner) {
  if (pages == nullptr || count == 0) return DIALOG_RUN_FAILED;
  const DialogAutoAnswer answer = CurrentDialogAutoAnswer();
  if (answer == nullptr && !BackendOpenDisplay()) return DIALOG_RUN_FAILED;
  PropertySheetRun run;
  run.caption = caption != nullptr ? caption : "";
  // Copies the entries only; the templates and user data they point to must last until the sheet
  // returns.
  run.pages.assign(pages, pages + count);
  run.dialogs.assign(count, nullptr);
  // With three pages, a startPage of -1 or 3 becomes 0.
  const int start = startPage >= 0 && static_cast<std::size_t>(startPage) < count ? startPage : 0;

  bool shown = false;
  if (answer != nullptr) {
    ShowPage(run, start);
    shown = RunSheetWithAutoAnswer(run, answer);
  }
  if (!shown) {
    // The first page is built inside the window once it exists.
    run.active = start;
    // The check on ended keeps pages from getting Destroy twice.
    if (!BackendRunSheet(run, owner) && !run.ended) EndSheet(run, DIALOG_RUN_FAILED);
  }
  // Child dialogs were already freed by TakeDown, so only the pages are left.
  for (Dialog*& page : run.dialogs) {
    delete page;
    page = nullptr;
  }
  return run.result;
}

// Builds the page that BackendRunSheet shows first, once its window exists.
void BuildFirstSheetPage(PropertySheetRun& run) { ShowPage(run, run.active); }

// A child dialog may be passed: the mark goes to the page it lives in.
void SetPageModified(Dialog& page, bool modified) {
  Dialog* d = &page;
  while (d->parent != nullptr) d = d->parent;
  d->modified = modified;
  if (PropertySheetRun* run = d->sheet; run != nullptr) BackendSyncSheet(*run);
}

// Needs the page itself, as LeaveActivePage does not look at the flags of child dialogs.
void RefusePageChange(Dialog& page) { page.refuseLeave = true; }

int PropertySheetPageIndex(const Dialog& dialog) {
  const Dialog* d = &dialog;
  while (d->parent != nullptr) d = d->parent;
  return d->pageIndex;
}

void ShowPropertySheet(Dialog& page, bool shown) {
  PropertySheetRun* run = SheetOf(page);
  if (run == nullptr) return;
  run->hidden = !shown;
  BackendSyncSheet(*run);
}

// The parent owns the child and frees it when it is taken down, so the returned pointer must not
// be used after that.
Dialog* CreateChildDialog(Dialog& parent, const DialogTemplate& dialogTemplate, DialogProc procedure,
                          void* userData) {
  if (!parent.extended || procedure == nullptr) return nullptr;
  auto* child = new Dialog;
  BuildDialog(*child, dialogTemplate, procedure, userData);
  child->extended = true;
  child->modeless = true;
  child->parent = &parent;
  MeasureDialogFont(dialogTemplate.font, dialogTemplate.fontPoints, &child->base);
  // Linked before Init, so the procedure can already reach its parent and be found among its
  // children.
  parent.children.push_back(child);
  BackendBuildChild(*child);
  procedure(*child, DialogEvent::Init, 0);
  return child;
}

// The order matters: Destroy is handled while the controls still exist, and the child leaves its
// parent's list before it is freed.
void DestroyChildDialog(Dialog* child) {
  if (child == nullptr) return;
  TakeDown(*child);
  BackendDestroyChild(*child);
  if (child->parent != nullptr) std::erase(child->parent->children, child);
  delete child;
}

void PlaceChildDialog(Dialog& child, const DialogPixelRect& rect) {
  if (child.parent == nullptr) return;
  BackendPlaceChild(child, rect);
}

// Relies on items and the template's controls sharing one order. The first match wins, and out is
// untouched when there is none. The result is the template's position, not one set later.
bool DialogItemRect(const Dialog& dialog, int id, DialogPixelRect* out) {
  for (std::size_t i = 0; i < dialog.items.size(); ++i) {
    if (dialog.items[i].id != id) continue;
    const DialogControl& c = dialog.source->controls[i];
    *out = {DialogUnitsToPixelsX(c.x, dialog.base), DialogUnitsToPixelsY(c.y, dialog.base),
            DialogUnitsToPixelsX(c.width, dialog.base), DialogUnitsToPixelsY(c.height, dialog.base)};
    return true;
  }
  return false;
}

DialogPixelRect DialogOwnRect(const Dialog& dialog) {
  return {0, 0, DialogUnitsToPixelsX(dialog.source->width, dialog.base),
          DialogUnitsToPixelsY(dialog.source->height, dialog.base)};
}

Dialog* DialogParent(const Dialog& dialog) { return dialog.parent; }

std::size_t ChildDialogCount(const Dialog& dialog) { return dialog.children.size(); }

Dialog* ChildDialogAt(const Dialog& dialog, std::size_t index) {
  return index < dialog.children.size() ? dialog.children[index] : nullptr;
}
