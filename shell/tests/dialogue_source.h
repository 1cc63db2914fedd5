// A world's dialogues written as the system's own dialogue sources are
// (sysdata/dialogues.txt), built into a resource part for a test world.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The resource part of the dialogue source in the file `path`; false with
// `error` set when the source does not build.
bool BuildDialogueSource(const std::string& path, std::vector<std::uint8_t>* part, std::string* error);
