// The user's yes or no to a world that would read a file beside it or below
// it that is not its own (its own are its container's members and its data
// folder; platform/world_files.h). Wherever the world lies, such a file is
// read only once the user said yes to a question in the program's own words
// that names the world and its folder. The question comes only for a file
// that is there, at most once a run for a world, so that a world cannot
// flood the user with questions; its default is No, so that a hurried
// Return lends nothing. A no holds for the run; a yes is kept for the world
// (platform/world_read_answers.h).
#pragma once

#include <string>

// Whether the running world may read the files beside it that are not its
// own: this run's answer or a kept yes, else the user's answer now (asked
// once a run; a question closed or not shown answers no for this run).
bool WorldMayReadBeside();

// The same without asking: the answer given this run or kept, else no.
bool WorldMayReadBesideUnasked();

// The text of the question for the world file `world` (a real path) in the
// folder `folder`: the world's name as the program shows it
// (world/file_selector.h, ShownWorldName), on a line of its own, and the
// folder whole.
std::string ReadBesideQuestion(const std::string& world, const std::string& folder);
