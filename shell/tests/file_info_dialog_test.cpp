// The File Information dialog after a load: it shows what the world's
// information record says, "Not known" and "No comments" for a record whose
// date is not filled, nothing while the viewer starts on the world named on
// its command line, and it closes the loading window before it shows.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "engine/engine_startup.h"
#include "engine/tests/startup_test_support.h"
#include "little_endian.h"
#include "platform/dialog.h"
#include "platform/testing/x_keys.h"
#include "shell/file_info_dialog.h"
#include "shell/shell_state.h"
#include "shell/status_window.h"
#include "world/file_information.h"
#include "world/world_load.h"

namespace {

using namespace startup_test;

FileInformation Information(std::int8_t day, bool wanted) {
  FileInformation record{};
  record.date[0] = day;
  record.date[1] = 3;
  record.date[2] = 97;
  std::strcpy(record.authors, "A. Builder");
  std::strcpy(record.company, "Castle Works");
  std::strcpy(record.copyright, "(c) Castle Works");
  std::strcpy(record.comments, "A castle on a hill.");
  WriteU32LE(record.showAfterLoad, wanted ? 1 : 0);
  return record;
}

// What the shown dialog said, by control; how many were shown.
std::map<int, std::string> g_texts;
int g_shown = 0;
bool g_statusShownWithDialog = false;

int ReadTheDialog(int templateId, Dialog& dialog) {
  if (templateId != DIALOG_FILE_INFORMATION) return DIALOG_ID_CANCEL;
  ++g_shown;
  g_statusShownWithDialog = StatusWindowShown();
  EXPECT_STREQ(DialogCaption(dialog), "File Information");
  for (int id = FILE_INFO_NAME; id <= FILE_INFO_COMMENTS; ++id) g_texts[id] = DialogItemText(dialog, id);
  return DIALOG_ID_OK;
}

class FileInformationTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    g_texts.clear();
    g_shown = 0;
    g_statusShownWithDialog = false;
    previous_ = SetDialogAutoAnswer(ReadTheDialog);
    // The system's own messages, which hold the date's format.
    std::filesystem::copy_file(ORVANE_PROGRAM_DIR "/YIS.MSG", program + "/SYSMSG.MSG",
                               std::filesystem::copy_options::overwrite_existing);
    WriteInstallation();
    ASSERT_EQ(StartEngine(nullptr), 0) << ExitMessagePointer;
    EngineStarted = 1;
  }
  void TearDown() override {
    SetDialogAutoAnswer(previous_);
    WorldFileInformation = {};
    WorldNamed = 0;
    EngineStarted = 0;
    StartupTest::TearDown();
  }
  void Show(const FileInformation& information) {
    WorldFileInformation = information;
    EXPECT_EQ(ShowFileInformation("CASTLE.ZWD", &WorldFileInformation), 0);
  }

  DialogAutoAnswer previous_ = nullptr;
};

TEST_F(FileInformationTest, ARecordThatAsksIsShownWithItsTexts) {
  Show(Information(12, true));
  ASSERT_EQ(g_shown, 1);
  EXPECT_EQ(g_texts[FILE_INFO_NAME], "UNKNOWN");
  EXPECT_EQ(g_texts[FILE_INFO_AUTHORS], "A. Builder");
  EXPECT_EQ(g_texts[FILE_INFO_DATE], "12/03/0097");
  EXPECT_EQ(g_texts[FILE_INFO_COMPANY], "Castle Works");
  EXPECT_EQ(g_texts[FILE_INFO_COPYRIGHT], "(c) Castle Works");
  EXPECT_EQ(g_texts[FILE_INFO_COMMENTS], "A castle on a hill.");
}

TEST_F(FileInformationTest, ARecordWhoseDateIsNotFilledShowsTheTemplatesTexts) {
  for (std::int8_t day : {0, -3}) {
    g_texts.clear();
    Show(Information(day, true));
    for (int id : {FILE_INFO_NAME, FILE_INFO_AUTHORS, FILE_INFO_DATE, FILE_INFO_COMPANY, FILE_INFO_COPYRIGHT}) {
      EXPECT_EQ(g_texts[id], "Not known") << int{day} << " " << id;
    }
    EXPECT_EQ(g_texts[FILE_INFO_COMMENTS], "No comments") << int{day};
  }
  EXPECT_EQ(g_shown, 2);
}

TEST_F(FileInformationTest, NoDialogUnlessAskedNorForTheCommandLineWorldAtStart) {
  Show(Information(12, false));
  EXPECT_EQ(g_shown, 0);
  // While the viewer starts on the world named on its command line.
  WorldNamed = 1;
  EngineStarted = 0;
  Show(Information(12, true));
  EXPECT_EQ(g_shown, 0);
  // The same world opened later.
  EngineStarted = 1;
  Show(Information(12, true));
  EXPECT_EQ(g_shown, 1);
}

TEST_F(FileInformationTest, TheLoadingWindowIsClosedBeforeTheDialogShows) {
  if (!TestDisplayAvailable()) GTEST_SKIP() << "needs an X display";
  ASSERT_TRUE(ShowStatusWindow());
  Show(Information(12, true));
  ASSERT_EQ(g_shown, 1);
  EXPECT_FALSE(g_statusShownWithDialog);
  CloseStatusWindow();
}

}  // namespace
