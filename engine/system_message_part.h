// The system message part: the numbered texts an installation (or a world)
// supplies, one record per message, the record's kind being the number.
#pragma once

#include <cstddef>

#include "engine/base/system_messages.h"

// Which records of a part are applied.
enum class SystemMessageSource {
  INSTALLATION,  // the installation's own part: every record
  WORLD,         // a world's own part: all but the viewer's own messages
  VIEWER_OWNED,  // only the viewer's own messages (of the installation's part)
};

// Whether message `number` is one of the system's own words: a folder, a
// pattern, a name or an extension of the viewer's own files, or the wording
// of its own questions and failures. Such texts come from the installation's
// part only, never from one a world brings. Whose word each message is stands
// beside it in sysdata/messages.txt.
bool IsViewerOwnedMessage(MessageNumber number);

// Points entry k of SystemMessageTable at the body of the part's record of
// kind k, for every record with k below SYSTEM_MESSAGE_COUNT that `source`
// applies; other kinds are skipped and entries without a record keep what
// they held. `part` is a whole part image of `used` bytes (header and record
// list) that must stay where it is while the table points into it: a caller
// that moves or frees the bank applies the part again or restores the
// built-in texts first.
//
// A record whose body holds no NUL is skipped, since a reader of its entry
// would run on into the next record. Returns the number of entries set, or -1
// when the record list breaks before its end word (the entries set before the
// break stay set).
int ApplySystemMessagePart(const void* part, std::size_t used,
                           SystemMessageSource source = SystemMessageSource::INSTALLATION);
