// A world's descriptive information: its authors, company, date, copyright
// and comments, with a flag that asks the viewer to show them after a load.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct FileInformation {
  std::uint8_t head[4];           // u32, not shown
  std::int8_t date[3];            // as the author wrote it; filled when date[0] > 0
  std::uint8_t reserved;
  char authors[32];               // texts end in a NUL
  char company[32];
  char copyright[32];
  char comments[512];
  std::uint8_t showAfterLoad[4];  // u32: nonzero asks for the dialog after a load
};
#pragma pack(pop)
static_assert(sizeof(FileInformation) == 620, "the record is 620 bytes");

// The information of the world loaded last; all zero when it has none. Each
// load starts it afresh, so that one world never shows another's words.
extern FileInformation WorldFileInformation;

// True when the record's date is filled in (its first number above 0).
bool FileInformationFilled(const FileInformation& information);
// True when the record asks for the dialog after a load.
bool FileInformationWanted(const FileInformation& information);
