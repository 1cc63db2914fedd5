// The user's yes or no to a world that lies where the user keeps files of
// their own (the home folder, Downloads, the temporary folder: see
// platform/path_confine.h, HoldsUsersOwnFiles) and would read the other
// files beside it. Such a world reads other worlds there freely; anything
// else only once the user said yes to a question in the program's own words
// that names the world and its folder.
//
// The answer is kept for the world by the real path of its file, in
// FOLDER_ANSWERS_FILE of the viewer's own data folder, which no world reads
// or writes: a line "<hash of the path>=yes <path>" (or "no"). Removing the
// line takes the answer back. A world is asked at most once a run, however
// often it reads, so that a world cannot flood the user with questions; the
// question's default is No, so that a hurried Return lends nothing.
#pragma once

// The answers' file in the viewer's data folder, and its one section.
constexpr char FOLDER_ANSWERS_FILE[] = "folders.ini";
constexpr char FOLDER_ANSWERS_SECTION[] = "read beside the world";

// Whether the running world may read the files beside it that are not
// worlds: its kept answer, else the user's answer now (asked once a run,
// kept when the user pressed Yes or No; a question closed or not shown
// answers no for this run).
bool WorldMayReadBeside();

// The same without asking: the answer given this run or kept, else no.
bool WorldMayReadBesideUnasked();

// Forgets this run's answers (tests; a kept answer stays kept).
void ForgetFolderAnswers();
