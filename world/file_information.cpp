#include "world/file_information.h"

#include <cstdio>
#include <cstring>

#include "little_endian.h"
#include "world/world_load_services.h"

FileInformation WorldFileInformation = {};

bool FileInformationFilled(const FileInformation& information) { return information.date[0] > 0; }

bool FileInformationWanted(const FileInformation& information) {
  return ReadU32LE(information.showAfterLoad) != 0;
}

std::uint32_t FileInformationChecksum(const FileInformation& information) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&information);
  std::uint32_t sum = 0;
  for (std::size_t i = sizeof information.checksum; i < sizeof information; ++i) sum += bytes[i];
  return sum;
}

bool ReadFileInformation(const std::uint8_t* bytes, std::size_t size, FileInformation* out) {
  *out = {};
  if (bytes == nullptr || size != sizeof(FileInformation)) return false;
  FileInformation record;
  std::memcpy(&record, bytes, sizeof record);
  if (ReadU32LE(record.checksum) != FileInformationChecksum(record)) return false;
  record.authors[sizeof record.authors - 1] = '\0';
  record.company[sizeof record.company - 1] = '\0';
  record.copyright[sizeof record.copyright - 1] = '\0';
  record.comments[sizeof record.comments - 1] = '\0';
  *out = record;
  return true;
}

void LoadWorldFileInformation(const char* worldPath) {
  WorldFileInformation = {};
  if (worldPath == nullptr || PartStore.getPartSize == nullptr || PartStore.loadPart == nullptr) return;
  char member[300];
  if (std::snprintf(member, sizeof member, "%s\\%s", worldPath, FILE_INFORMATION_MEMBER) >=
      static_cast<int>(sizeof member)) {
    return;
  }
  if (PartStore.getPartSize(member, nullptr, 0) != static_cast<std::int32_t>(sizeof(FileInformation))) return;
  std::uint8_t bytes[sizeof(FileInformation)];
  if (PartStore.loadPart(member, bytes, sizeof bytes, nullptr, 0) != static_cast<std::int32_t>(sizeof bytes)) return;
  ReadFileInformation(bytes, sizeof bytes, &WorldFileInformation);
}
