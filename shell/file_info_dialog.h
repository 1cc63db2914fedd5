// The file-information dialog: what a world says about itself (its authors,
// company, date, copyright and comments), shown after a load when the world
// asks for it.
#pragma once

#include <cstdint>

#include "world/file_information.h"

// Called after every load: runs the dialog when the record asks for it,
// except while the viewer starts on the world named on its command line. 0.
std::int32_t ShowFileInformation(const char* path, const FileInformation* information);

// Closes the loading-status window and runs the dialog on the information of
// the world loaded last, with the arrow pointer while it is shown.
void RunFileInfoDialog();

constexpr int DIALOG_FILE_INFORMATION = 151;
constexpr int FILE_INFO_NAME = 1061;
constexpr int FILE_INFO_AUTHORS = 1062;
constexpr int FILE_INFO_COMPANY = 1063;
constexpr int FILE_INFO_DATE = 1064;
constexpr int FILE_INFO_COPYRIGHT = 1065;
constexpr int FILE_INFO_COMMENTS = 1066;
