/*
 * Defines the viewer's two global settings, which start as zero.
 */
#include "engine/base/viewer_mode.h"

std::uint8_t ViewModeByte;
std::uint32_t ViewFlags;
