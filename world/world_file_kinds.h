// The kinds of file a world is made of, known by the extension of the
// file's name: what the world system loads for a world. The program folder
// lends a world its files of these kinds (the system's parts, pictures and
// sounds); a folder where the user keeps files of their own lends a world
// only other worlds, until the user lets it read there.
#pragma once

// A compressed world: an ARJ archive holding a container.
constexpr char COMPRESSED_WORLD_EXTENSION[] = "ZWC";

// Whether the file `name` (a file name or a path, Windows-style or Linux)
// has the extension of a file the world system loads for a world: a part of
// any kind in its loose or text form (the built-in part-kind table, which a
// system message part a world brings along cannot widen), a compressed
// world, a picture (PCX, IFF ILBM) or a sound (RIFF WAVE, "GOLD SAMPLE"),
// in any letter case. A name without an extension is none of them.
bool IsWorldFileName(const char* name);
