#include "engine/folder_consent.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "engine/base/alert_box.h"
#include "platform/dialog.h"
#include "platform/path_map.h"
#include "platform/world_files.h"
#include "platform/world_read_answers.h"
#include "world/file_selector.h"
#include "world/world_load.h"

namespace {

enum class Answer { YES, NO, NONE };

constexpr int kQuestionText = 100;
constexpr int kYes = 6;
constexpr int kNo = 7;

// Room for a long folder in the question: the text wraps in its rectangle.
// No comes first, on the left: a window takes the focus on its first
// button in reading order, and Return presses the focused button.
const DialogControl kQuestionControls[] = {
    {kQuestionText, DialogControlKind::StaticText, "", 8, 8, 264, 112},
    {kNo, DialogControlKind::PushButton, "&No", 82, 126, 50, 14},
    {kYes, DialogControlKind::PushButton, "&Yes", 148, 126, 50, 14},
};
const DialogTemplate kQuestion = {0, "", "MS Sans Serif", 8, 280, 148, kQuestionControls, std::size(kQuestionControls)};

struct QuestionCall {
  std::string text;
  Answer answer = Answer::NONE;
};

void QuestionProc(Dialog& dialog, DialogEvent event, int id) {
  auto* call = static_cast<QuestionCall*>(DialogUserData(dialog));
  if (event == DialogEvent::Init) {
    SetDialogCaption(dialog, "A world asks to read your files");
    SetDialogItemText(dialog, kQuestionText, call->text.c_str());
    // Return says No: a hurried user lends the world nothing.
    SetDialogItemFocus(dialog, kNo);
    return;
  }
  if (id == kYes || id == kNo || id == DIALOG_ID_OK) {
    call->answer = id == kYes ? Answer::YES : Answer::NO;
    EndDialog(dialog, id);
  } else if (id == DIALOG_ID_CANCEL) {
    EndDialog(dialog, id);
  }
}

// A name or folder as the question shows it: a control character (a line
// break the world's name would word the question with) as "?".
std::string Shown(const std::string& text) {
  std::string shown = text;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

Answer Ask(const std::string& world, const std::string& folder) {
  QuestionCall call;
  call.text = ReadBesideQuestion(world, folder);
  AlertReleaseHeldKeys();
  if (RunModalDialog(kQuestion, QuestionProc, &call, MainDialogOwner()) == DIALOG_RUN_FAILED) return Answer::NONE;
  return call.answer;
}

}  // namespace

std::string ReadBesideQuestion(const std::string& world, const std::string& folder) {
  return "The world\n" + ShownWorldName(world) + "\nasks to read the files in the folder\n" + Shown(folder) +
         "\nand the folders below it, which are not the world's own.\n\nLet it read them? Say Yes only if the "
         "files there belong to this world and you trust it. A Yes holds for this world until you take it back.";
}

namespace {

bool MayReadBeside(bool ask) {
  const std::string world = RealWorldFile(CurrentWorldPath);
  if (world.empty()) return false;
  if (const int known = WorldReadAnswer(world); known >= 0) return known == 1;
  if (!ask) return false;
  // Asked once a run, whatever comes of it.
  SetWorldReadAnswer(world, false);
  const std::size_t slash = world.rfind('/');
  if (Ask(world, world.substr(0, slash == 0 ? 1 : slash)) == Answer::YES) SetWorldReadAnswer(world, true);
  return WorldReadAnswer(world) == 1;
}

}  // namespace

bool WorldMayReadBeside() { return MayReadBeside(true); }
bool WorldMayReadBesideUnasked() { return MayReadBeside(false); }
