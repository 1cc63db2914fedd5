// Property sheets: a modal window of pages behind tabs, with OK, Cancel and
// Apply, and child dialogs that live inside a page.
//
// Each page is a dialog template with its own procedure. A page is built
// when it is first shown: its controls exist before its procedure gets Init,
// so Init can place child dialogs relative to them. Pages and their child
// dialogs get the events Selection, Scroll and Destroy besides those of every
// dialog, and pages the sheet's events:
// - LeavePage when another page is chosen or OK or Apply is pressed; a page
//   that calls RefusePageChange stays shown and nothing else happens;
// - Apply for OK and Apply, to every page shown so far, in page order;
// - Cancel for Cancel (also Escape and the close box), to every page shown.
// After OK and Cancel every child dialog and then every page gets Destroy.
//
// Tests answer a sheet through SetDialogAutoAnswer: the hook is asked with
// the shown page's template number and the page; it may act in the page's
// child dialogs itself, and returns a control of the page to press,
// DIALOG_ID_OK, DIALOG_ID_CANCEL, SHEET_ID_APPLY or SHEET_ID_FIRST_TAB + n to
// show page n.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dialog.h"

constexpr int SHEET_ID_APPLY = 0x3021;
constexpr int SHEET_ID_FIRST_TAB = 0x3100;

struct PropertySheetPage {
  const DialogTemplate* page;  // its caption is the tab's text
  DialogProc procedure;
  void* userData;
};

// Runs the sheet over `owner`, starting at page `startPage` (the first page
// when out of range). DIALOG_ID_OK, DIALOG_ID_CANCEL, or DIALOG_RUN_FAILED
// when it cannot be shown.
std::intptr_t RunPropertySheet(const char* caption, const PropertySheetPage* pages, std::size_t count,
                               int startPage, NativeWindow owner);

// From a page's procedure: marks the page changed (Apply becomes usable) or
// not; keeps the page shown while it handles LeavePage.
void SetPageModified(Dialog& page, bool modified);
void RefusePageChange(Dialog& page);
// The index of the page a dialog is (or lives in), -1 outside sheets.
int PropertySheetPageIndex(const Dialog& dialog);
// Hides the whole sheet while something else has the screen, and shows it
// again.
void ShowPropertySheet(Dialog& page, bool shown);

// --- Child dialogs -------------------------------------------------------

// A rectangle in pixels, relative to the dialog's own area.
struct DialogPixelRect {
  int x, y, width, height;
};

// Creates a child dialog inside a page (or another child): its controls are
// made, hidden, and then its procedure gets Init, where it places itself with
// PlaceChildDialog. Null when `parent` is no page or child dialog.
Dialog* CreateChildDialog(Dialog& parent, const DialogTemplate& dialogTemplate, DialogProc procedure,
                          void* userData);
// Its procedure gets Destroy, then its controls go and it is freed. Null is
// ignored. Not from the child's own procedure.
void DestroyChildDialog(Dialog* child);
// Moves the child to a rectangle of its parent and shows it.
void PlaceChildDialog(Dialog& child, const DialogPixelRect& rect);
// A control's rectangle, and a dialog's own size, in pixels.
bool DialogItemRect(const Dialog& dialog, int id, DialogPixelRect* out);
DialogPixelRect DialogOwnRect(const Dialog& dialog);
Dialog* DialogParent(const Dialog& dialog);
std::size_t ChildDialogCount(const Dialog& dialog);
Dialog* ChildDialogAt(const Dialog& dialog, std::size_t index);
