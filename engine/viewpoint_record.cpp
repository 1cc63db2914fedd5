/*
 * Looks viewpoint records up by number, walks their nextwin links and copies whole records to and
 * from the camera. The walks go through ViewpointAt, so a number outside the table ends them as a
 * null or -1 instead of a bad read.
 */
#include "engine/viewpoint_record.h"

#include <cstring>

ViewpointRecord CameraRecord;
std::uint16_t CurrentViewpoint;
std::int16_t ViewpointChainHead = -1;

ViewpointRecord* ViewpointAt(int n) {
  if (n < 0 || n >= VIEWPOINT_TABLE_SIZE) return nullptr;
  return reinterpret_cast<ViewpointRecord*>(ViewpointPointerTable[n]);
}

int NextChainViewpoint(int n) {
  const ViewpointRecord* record = ViewpointAt(n);
  return record != nullptr ? record->nextwin : -1;
}

std::int16_t FindChainViewpoint(int n) {
  int head = ViewpointChainHead;
  if (ViewpointAt(head) == nullptr) return -1;
  int group = head;
  int at = head;
  for (int step = 0; step < VIEWPOINT_TABLE_SIZE && at >= 0; ++step) {
    const ViewpointRecord* record = ViewpointAt(at);
    if (record == nullptr) return -1;
    // With a chain 3, 7, 9 and WIN_GROUP on 7 only, n 3 gives 3 and n 9 gives 7.
    if ((record->winflags & WIN_GROUP) != 0) group = at;
    if (at == n) return static_cast<std::int16_t>(group);
    at = record->nextwin;
  }
  return -1;
}

void LoadCameraFrom(const ViewpointRecord* record) {
  if (record != nullptr && record != &CameraRecord) std::memcpy(&CameraRecord, record, sizeof CameraRecord);
}

void StoreCameraInto(ViewpointRecord* record) {
  if (record != nullptr && record != &CameraRecord) std::memcpy(record, &CameraRecord, sizeof CameraRecord);
}
