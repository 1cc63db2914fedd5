// A world's descriptive information: its authors, company, date, copyright
// and comments, with a flag that asks the viewer to show them after a load.
//
// A world container carries it as the member FILEINFO.DAT, one record of the
// layout below. The record's first word is a checksum of the bytes after it,
// so that a damaged or foreign member is never shown as the author's words.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FileInformation {
  std::uint8_t checksum[4];       // u32: the sum of the 616 bytes after it
  std::int8_t date[3];            // as the author wrote it; filled when date[0] > 0
  std::uint8_t reserved;
  char authors[32];               // texts end in a NUL
  char company[32];
  char copyright[32];
  char comments[512];
  std::uint8_t showAfterLoad[4];  // u32: nonzero asks for the dialog after a load
};
#pragma pack(pop)
static_assert(sizeof(FileInformation) == 620, "the stored record is 620 bytes");

constexpr char FILE_INFORMATION_MEMBER[] = "FILEINFO.DAT";

// The information of the world loaded last; all zero when it had none.
extern FileInformation WorldFileInformation;

// True when the record's date is filled in (its first number above 0).
bool FileInformationFilled(const FileInformation& information);
// True when the record asks for the dialog after a load.
bool FileInformationWanted(const FileInformation& information);

// Takes a stored record: exactly 620 bytes whose checksum holds. The texts
// are cut to end inside their fields. False, with `out` all zero, otherwise.
bool ReadFileInformation(const std::uint8_t* bytes, std::size_t size, FileInformation* out);
// The checksum a record of these bytes carries (the bytes after the word).
std::uint32_t FileInformationChecksum(const FileInformation& information);

// Reads the information of the world at `worldPath` (a container) into
// WorldFileInformation, silently: a world without it, or with a damaged
// record, has none.
void LoadWorldFileInformation(const char* worldPath);
