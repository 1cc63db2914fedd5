// Stand-ins for the renderer's engine settings and the kept interface record
// until the configuration code defines them.
#include "engine/config_records.h"
#include "engine/engine_settings.h"

std::int16_t DetailBias = 0;
std::int8_t DetailLevel = 0;
ConfigurationRecordRef DialogueAppearanceRecord;
