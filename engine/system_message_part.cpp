/*
 * Walks a part's records and points table entries straight at their bodies, copying no text, after
 * matching each message's owner against the requested source.
 */
#include "engine/system_message_part.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/base/system_messages.h"
#include "world/part_format.h"

// The search relies on WORLD_WORDED_MESSAGES being in ascending order; an entry out of place could
// be missed and its message withheld from worlds.
bool IsViewerOwnedMessage(MessageNumber number) {
  // A world words only what the message table marks as a world's; a number
  // the table does not hold is the system's.
  return !std::binary_search(std::begin(WORLD_WORDED_MESSAGES), std::end(WORLD_WORDED_MESSAGES), number);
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
    // With two records of one kind the later one stays, and both are counted.
    SystemMessageTable[record.kind] = reinterpret_cast<const char*>(body);
    ++set;
  }
}
