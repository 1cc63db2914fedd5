// Rendering a small world with a fixed camera.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/clipping.h"
#include "render/display_list_pending.h"
#include "render/lighting.h"
#include "render/render_state.h"
#include "render/render_view.h"
#include "world/insert_world_bytes.h"
#include "world/layers.h"
#include "world/memory_blocks.h"
#include "world/object_index.h"
#include "world/shape_store.h"

namespace {

TEST(ClipOutcodes, PointsOnAPlaneAreInside) {
  EXPECT_EQ(PointOutcode(5, 0, 5), 0);
  EXPECT_EQ(PointOutcode(6, 0, 5), OUT_RIGHT);
  EXPECT_EQ(PointOutcode(0, 0, -1), 0x1F);
}

}  // namespace
