// The user's answers to a world that asks to read the files beside it.
//
// A yes belongs to the world it was given to, not to the name the world was
// saved under: it is kept with the world file's real path and the SHA-256 of
// the file's bytes, in WORLD_READ_ANSWERS_FILE of the viewer's own data
// folder (which no world reads or writes), one line a world:
// "<hash of the path>=yes <digest> <path>". Another file saved under that
// name later is another world, asked again. When the viewer itself saves the
// world, the yes follows the saved file (RenewWorldReadYes). Removing the
// line takes the yes back. A no is this run's only: the next run asks again.
#pragma once

#include <string>

constexpr char WORLD_READ_ANSWERS_FILE[] = "folders.ini";
constexpr char WORLD_READ_ANSWERS_SECTION[] = "read beside the world";

// The SHA-256 of the regular file at the real path `file`, in hexadecimal;
// "" when it is no regular file, cannot be read, or is larger than any
// world.
std::string WorldFileDigest(const std::string& file);

// The answer for the world file at the real path `world`: 1 yes, 0 no,
// -1 not answered. This run's answer first, else a kept yes whose digest is
// that of the file now (which then counts as this run's).
int WorldReadAnswer(const std::string& world);

// Sets this run's answer for the world file at the real path `world`; a yes
// is kept as well, with the file's digest now.
void SetWorldReadAnswer(const std::string& world, bool yes);

// After the viewer saved the running world `previous` as `saved` (paths as
// the world loader names them): when the user's yes held for the world
// that was running, it holds for the saved file, its digest renewed.
void RenewWorldReadYes(const char* previous, const char* saved);

// Forgets this run's answers (tests; a kept yes stays kept).
void ForgetWorldReadAnswers();
