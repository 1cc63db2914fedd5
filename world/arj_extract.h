// Unpacking of compressed worlds: ARJ archives of methods 0 (stored), 1 to 3
// (sliding-window Huffman) and 4 (fast), every header and member checked with
// CRC-32.
#pragma once

#include <cstdint>

// Extracts every member of the archive into the archive's own folder and
// returns the path of the last file written (a static buffer that the next
// call overwrites), or null on any error or when no member was written.
// A path whose file name has no dot gets ".ARJ"; a path ending in "." loses
// the dot. Member names are reduced to a plain name inside the folder, so a
// stored path can never place a file elsewhere. A member is decoded into a
// new file beside its target and takes the target's name only when its CRC
// matched; a member with a wrong CRC is counted, removed and reported at the
// end as "Found %5d error(s)!". Not re-entrant.
const char* ExtractArchive(const char* archivePath);
// The same into `folder` (a path ending in a folder separator) instead of the
// archive's own folder. The members together may unpack to at most
// `mostBytes` and never more than a world holds (64 MiB; beyond 16 MiB only
// 1024 times the bytes they are stored in), and each must leave some room on
// the disk: an archive whose headers claim more is refused with "Bad header"
// before the member that passes the limit is written, and what was written
// is left for the caller to remove.
const char* ExtractArchiveInto(const char* archivePath, const char* folder,
                               std::uint64_t mostBytes = UINT64_MAX);

// Where the extractor's messages go: one call per message, without the line
// end. The default writes the message and a line end to the error output.
// Null restores the default.
using ArchiveMessageSink = void (*)(const char* message);
void SetArchiveMessageSink(ArchiveMessageSink sink);
