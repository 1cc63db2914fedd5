#include "engine/system_message_part.h"

#include <cstring>

#include "engine/base/system_messages.h"
#include "world/part_format.h"

namespace {

struct MessageRange {
  int first;
  int last;
};

// The system's own words: what the viewer's own dialogues, questions and
// file handling read. A world's message part words the world's own texts
// (its status lines, key names, print formats, its dialogues' errors), never
// one of these: they name the folders, patterns, names and extensions the
// viewer reads and writes, and they ask the user about the viewer's saves, so
// a world wording them could aim a save or make a question mean its opposite.
constexpr MessageRange kSystemsOwnMessages[] = {
    {1, 82},       // part tags, file and text-form extensions, kind names, text-form keywords
    {84, 103},     // the part error texts
    {104, 117},    // container marks, separators, the temporary container, default names, extensions
    {119, 123},    // start-up failures and the normal end
    {137, 138},    // a binary block's default name
    {148, 188},    // the file-reader library's name and the start-up failures
    {201, 201},    // the separators of a device information file's names
    {220, 220},    // the descriptions written into saved parts' headers
    {239, 239},    // the object store cannot grow
    {309, 319},    // the file list's patterns, drive, entries and keywords
    {390, 390},    // a library that does not load
    {524, 530},    // the export's file names
    {623, 624},
    {626, 626},    // the description of a saved part of the shapes
    {2545, 2546},  // a file's error, the overwrite question
    {2551, 2552},  // out of memory, the newer-version question
    {2555, 2555},  // the part error reasons
    {2571, 2571},  // the sprite directory is full
    {2605, 2606},  // the export's question about references it cannot keep
    {2629, 2637},  // devices and settings: their changes and questions
    {2700, 2706},  // the pick lists' names and titles, the save questions, the statistics file
    {2708, 2769},  // the view setting question, the part selectors' patterns and titles
};

}  // namespace

bool IsViewerOwnedMessage(int number) {
  for (const MessageRange& range : kSystemsOwnMessages) {
    if (number >= range.first && number <= range.last) return true;
  }
  return false;
}

int ApplySystemMessagePart(const void* part, std::size_t used, SystemMessageSource source) {
  if (part == nullptr) return -1;
  RecordWalk walk = PartBodyWalk(part, used);
  PartRecord record{};
  int set = 0;
  while (true) {
    RecordStep step = NextRecord(walk, &record);
    if (step == RECORD_STEP_END) return set;
    if (step == RECORD_STEP_BROKEN) return -1;
    if (record.kind >= SYSTEM_MESSAGE_COUNT) continue;
    const bool owned = IsViewerOwnedMessage(record.kind);
    if ((source == SystemMessageSource::WORLD && owned) || (source == SystemMessageSource::VIEWER_OWNED && !owned))
      continue;
    const std::uint8_t* body = record.head + 4;
    std::size_t bodyLength = record.length - 4u;
    if (std::memchr(body, 0, bodyLength) == nullptr) continue;
    SystemMessageTable[record.kind] = reinterpret_cast<const char*>(body);
    ++set;
  }
}
