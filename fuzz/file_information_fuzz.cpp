// Fuzz target: any bytes as a world's file-information record, once as they
// come and once with a checksum that holds, so that the texts are read too.
//
// A record it accepts has texts that end inside their fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "little_endian.h"
#include "world/file_information.h"

namespace {

void Check(const std::uint8_t* data, std::size_t size) {
  FileInformation information;
  if (!ReadFileInformation(data, size, &information)) return;
  if (std::memchr(information.authors, 0, sizeof information.authors) == nullptr ||
      std::memchr(information.company, 0, sizeof information.company) == nullptr ||
      std::memchr(information.copyright, 0, sizeof information.copyright) == nullptr ||
      std::memchr(information.comments, 0, sizeof information.comments) == nullptr) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Check(data, size);
  if (size == sizeof(FileInformation)) {
    std::vector<std::uint8_t> sealed(data, data + size);
    FileInformation record;
    std::memcpy(&record, sealed.data(), sizeof record);
    WriteU32LE(sealed.data(), FileInformationChecksum(record));
    Check(sealed.data(), sealed.size());
  }
  return 0;
}
