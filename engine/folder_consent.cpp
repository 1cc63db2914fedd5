#include "engine/folder_consent.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "engine/base/alert_box.h"
#include "platform/data_folders.h"
#include "platform/dialog.h"
#include "platform/path_map.h"
#include "platform/profile.h"
#include "platform/world_files.h"
#include "world/world_load.h"

namespace {

enum class Answer { YES, NO, NONE };

constexpr int kQuestionText = 100;
constexpr int kYes = 6;
constexpr int kNo = 7;

// Room for a long path in the question: the text wraps in its rectangle.
// No comes first, on the left: a window takes the focus on its first
// button in reading order, and Return presses the focused button.
const DialogControl kQuestionControls[] = {
    {kQuestionText, DialogControlKind::StaticText, "", 8, 8, 264, 64},
    {kNo, DialogControlKind::PushButton, "&No", 82, 78, 50, 14},
    {kYes, DialogControlKind::PushButton, "&Yes", 148, 78, 50, 14},
};
const DialogTemplate kQuestion = {0, "", "MS Sans Serif", 8, 280, 100, kQuestionControls, std::size(kQuestionControls)};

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

// This run's answers, by the world file's real path.
std::map<std::string, bool>& RunAnswers() {
  static std::map<std::string, bool> answers;
  return answers;
}

std::string AnswersFile() { return ViewerDataFolder() + "/" + FOLDER_ANSWERS_FILE; }

std::string KeyFor(const std::string& world) {
  char key[24];
  std::snprintf(key, sizeof key, "%016" PRIx64, NameHash(world));
  return key;
}

Answer KeptAnswer(const std::string& world) {
  char value[PATH_BUFFER_SIZE + 8];
  GetProfileString(FOLDER_ANSWERS_SECTION, KeyFor(world).c_str(), "", value, sizeof value, AnswersFile().c_str());
  const std::string text = value;
  if (text == "yes " + world) return Answer::YES;
  if (text == "no " + world) return Answer::NO;
  return Answer::NONE;
}

void KeepAnswer(const std::string& world, bool yes) {
  // A line break in the path would end the answer's line early and start
  // another: such a world is asked again in each run instead.
  for (const char c : world) {
    if (static_cast<unsigned char>(c) < 0x20) return;
  }
  if (MakePrivateFolders(ViewerDataFolder()) != 0) return;
  const std::string value = (yes ? "yes " : "no ") + world;
  WriteProfileString(FOLDER_ANSWERS_SECTION, KeyFor(world).c_str(), value.c_str(), AnswersFile().c_str());
}

Answer Ask(const std::string& world, const std::string& folder) {
  QuestionCall call;
  const std::string name = BareFileName(world.c_str());
  call.text = "The world \"" + name + "\" lies in " + folder +
              ", a folder that holds your own files.\n\nLet this world read the other files in that folder and "
              "the folders below it? Say Yes only if you keep the world's own files there and trust the world.";
  AlertReleaseHeldKeys();
  if (RunModalDialog(kQuestion, QuestionProc, &call, MainDialogOwner()) == DIALOG_RUN_FAILED) return Answer::NONE;
  return call.answer;
}

}  // namespace

namespace {

bool MayReadBeside(bool ask) {
  const std::string world = RealWorldFile(CurrentWorldPath);
  if (world.empty()) return false;
  auto& answers = RunAnswers();
  if (const auto known = answers.find(world); known != answers.end()) return known->second;
  Answer answer = KeptAnswer(world);
  if (answer == Answer::NONE) {
    if (!ask) return false;
    answers[world] = false;  // asked once, whatever comes of it
    answer = Ask(world, world.substr(0, world.rfind('/') == 0 ? 1 : world.rfind('/')));
    if (answer != Answer::NONE) KeepAnswer(world, answer == Answer::YES);
  }
  answers[world] = answer == Answer::YES;
  return answers[world];
}

}  // namespace

bool WorldMayReadBeside() { return MayReadBeside(true); }
bool WorldMayReadBesideUnasked() { return MayReadBeside(false); }

void ForgetFolderAnswers() { RunAnswers().clear(); }
