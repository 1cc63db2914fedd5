#include "engine/viewpoint_record.h"

ViewpointRecord CameraRecord;
