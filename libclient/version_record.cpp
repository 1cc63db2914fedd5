#include "libclient/version_record.h"

extern "C" __attribute__((visibility("default"))) const OrvaneVersionRecord* OrvaneGetVersionRecord() {
  static const OrvaneVersionRecord record = {ORVANE_VERSION_MAGIC, 4, 0, 0, 0};
  return &record;
}
