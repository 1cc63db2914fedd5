// The program folder: the one folder the system's own files come from, the
// preferences part YIS.CFG and every part and library it names.
//
// It is the running program's own folder when that holds the system's files,
// else the folder the preference "path" of Orvane.INI names (an installation
// a lone program is started for). A build started beside an installation,
// or an installation that was moved away, so runs on one consistent set of
// files, and the libraries always come from the folder the data came from.
// What start-up had to pass over is said in lines of their own, naming the
// setting, the file it is in and the folder, before anything else fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Why a preferences part does not make its folder hold the system's files,
// as the end of a sentence that begins with the part's path ("names
// YIS.DEV, which is not there"); empty when it does. `part` and `size` are
// the part's bytes (the preferences file was read whole); `present` says
// whether a file the part names (a bare name, or a path as written) exists.
std::string WhyPreferencesFallShort(const std::uint8_t* part, std::size_t size,
                                    const std::function<bool(const char* name)>& present);

// What start-up decided, and the lines that explain what it passed over.
struct ProgramFolderChoice {
  std::string folder;              // a Linux path without a separator at its end
  std::vector<std::string> notes;  // each a line for the user, in order
};

// Decides the program folder from the running program's own folder `own`
// (a Linux path), the preference "path" as written (`pathSetting`, "" when
// there is none), the full path of the Orvane.INI it was read from and the
// preferences file's name (YIS.CFG).
// When neither folder holds the system's files the choice is the first that
// has a preferences file at all (else `own`), so that start-up ends with the
// reason its own steps find; the last note then names the preferences file
// looked for in `own`.
ProgramFolderChoice ChooseProgramFolder(const std::string& own, const std::string& pathSetting,
                                        const std::string& iniFile, const char* preferencesFile);
