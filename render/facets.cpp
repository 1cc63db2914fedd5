// Facet set-up and facet emission.
#include "render/facets.h"

#include <algorithm>
#include <cstring>

#include "driver_records.h"
#include "engine/base/viewer_mode.h"
#include "engine/display_sprites.h"
#include "engine/driver_classes.h"
#include "engine/driver_open.h"
#include "engine/engine_settings.h"
#include "little_endian.h"
#include "platform/address_space.h"
#include "render/camera.h"
#include "render/clipping.h"
#include "render/draw_2d.h"
#include "display_list.h"
#include "render/lighting.h"
#include "render/render_state.h"
#include "world/palette_bank.h"
#include "engine/display_list_buffers.h"
#include "render/display_lists.h"

// End of the space the list may fill. While null, Room and the clipped outline check no buffer
// end, and just the 16-bit record length bounds the writing.
std::uint8_t* ListWriteLimit = nullptr;

namespace {

constexpr std::uint16_t RECORD_POLYGONS = 1;
constexpr std::uint16_t RECORD_SORT_LIST = 4;
constexpr std::uint16_t NO_ENTRY = 0xFFFF;
// FacetKey never returns less than 0, so -1 cannot be a real depth. It marks a run entry that must
// stay directly behind its group's previous entry.
constexpr std::int32_t GROUP_MEMBER_KEY = -1;

struct Bytes {
  const std::uint8_t* data = nullptr;
  std::uint32_t length = 0;  // readable bytes from data
};

// Index 0 and 1 follow the edge's stored order, not the direction a facet walks it, so
// neighbouring facets that use the edge both ways can share one slot.
struct EdgeSlot {
  std::int16_t sx[2], sy[2], w[2];
  bool end[2];   // an end's screen point is known
  bool clipped;  // the clip result (both ends, or rejected) is known
  bool rejected;
};

// Entries are linked by their index in g_run, and NO_ENTRY ends the chain either way. In
// sortObject the low 15 bits name a listed object, and bit 15 means the facet itself is not drawn
// and the entry just splits the group.
struct RunEntry {
  std::uint16_t previous, next;
  std::int32_t key;
  std::uint16_t sortObject;
  const std::uint8_t* facet;
  const std::uint8_t* plane;  // the last facet without 0x04 when it was entered
  bool backSide;              // a double-sided facet seen from behind
};

// ---- Set-up state of the object being drawn ----
bool g_clipping = false;
// Points past the record's head, straight at the colour bytes of the chosen set. When no set was
// found it stays empty and ColourAt returns 0.
Bytes g_colours;
const std::uint8_t* g_shades = nullptr;
std::uint32_t g_shadeLength = 0;
Bytes g_textures;  // the record (count at 4)
Bytes g_imageMap;
std::uint8_t* g_record = nullptr;  // the polygon-group record in use
// Running entry count of g_record. It reaches the list when CloseRecord stores it, so it must not
// be reset before that.
std::uint16_t g_polygons = 0;
std::uint8_t* g_group = nullptr;
std::uint8_t* g_write = nullptr;
const std::uint8_t* g_sortRecord = nullptr;
std::uint8_t* g_sortList = nullptr;
const std::uint8_t* g_edges = nullptr;
std::int16_t g_screen[POINT_BUFFER_SIZE][2];
bool g_screenValid[POINT_BUFFER_SIZE];
EdgeSlot g_edgeCache[POINT_BUFFER_SIZE];
// Facing of the last facet that was tested, XORed with its back-layer bit. A facet with
// FACET_CARRIED_FACING XORs its own bit in again: a seen back-layer facet leaves 1 ^ 1 = 0, so a
// following front-layer facet gets 0 and is unseen, a back-layer one gets 1 and is seen.
std::uint16_t g_carried = 0;
const std::uint8_t* g_plane = nullptr;  // last facet without 0x04
// Set to 2 by a merged facet and lowered by each valid facet after it. While it is above 0 a fill
// of the whole view does not get its special count.
int g_merge = 0;
std::uint8_t* g_mergeWrite = nullptr;
bool g_backSide = false;

RunEntry g_run[SORTED_RUN_LIMIT];
// Facets left in the current sorted run, the header included. At 0 facets go straight to the list.
int g_runLength = 0;
enum RunMode { RUN_NONE, RUN_NEW, RUN_CONTINUING } g_runMode = RUN_NONE;
std::uint16_t g_head = NO_ENTRY;
std::uint16_t g_groupStart = NO_ENTRY;
std::uint16_t g_nextFree = 0;

// The lower bound keeps room for the two screen coordinates, which WritePoint stores at every
// size.
int PointSize() { return std::clamp<int>(PolygonPointSize, 4, 20); }

// Depths are shifted as 32-bit values, and a shift of 32 or more would be undefined.
std::uint16_t Shift() { return std::min<std::uint16_t>(ScaleShift, 31); }

// True when `bytes` more (and the 0xFFFF after them) fit below the limit and
// the record in use keeps a length that fits its word.
bool Room(std::uint32_t bytes) {
  if (g_write == nullptr) return false;
  if (ListWriteLimit != nullptr &&
      static_cast<std::size_t>(ListWriteLimit - g_write) < std::size_t{bytes} + 2) {
    return false;
  }
  // The record's length is stored in one word at offset 2, so a record may not grow past 65535
  // bytes even if the buffer has space.
  return g_record == nullptr || (g_write - g_record) + bytes <= 0xFFFF;
}

// A facet holds its edge count in byte 0, flags in byte 1, colour index in the word at 2, then one
// 16-bit edge reference per side from offset 4.
const std::uint8_t* FacetRef(const std::uint8_t* facet, int i) { return facet + 4 + 2 * i; }

// RunFacets calls this before using a facet's corners, because FirstPoint and EndPoint ignore a
// failed lookup and would then hand back point 0.
bool FacetEdgesValid(const std::uint8_t* facet) {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  for (int i = 0; i < facet[0]; ++i) {
    if (!EdgeEnds(g_edges, ReadU16LE(FacetRef(facet, i)), &a, &b)) return false;
  }
  return true;
}

std::uint16_t FirstPoint(const std::uint8_t* facet, int i) {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  EdgeEnds(g_edges, ReadU16LE(FacetRef(facet, i)), &a, &b);
  return a;
}

std::uint16_t EndPoint(const std::uint8_t* facet, int i) {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
  EdgeEnds(g_edges, ReadU16LE(FacetRef(facet, i)), &a, &b);
  return b;
}

// A bit survives only if every corner has it, which means the whole facet lies beyond the same
// side of the view. One corner with code 0 makes the result 0.
std::uint8_t FacetCodesAnd(const std::uint8_t* facet) {
  std::uint8_t code = 0xFF;
  for (int i = 0; i < facet[0]; ++i) code &= PointOutcodes[FirstPoint(facet, i)];
  return code;
}

// Indexes count from 1, so index 5 reads byte 4. Index 0 reads the first byte as index 1 does, and
// an index past the table gives 0.
std::uint8_t ColourAt(const Bytes& table, std::uint16_t index) {
  const std::uint32_t i = index == 0 ? 0 : index - 1u;
  return i < table.length ? table.data[i] : 0;
}

std::uint16_t FacetColour(const std::uint8_t* facet, const std::uint8_t* plane) {
  const std::uint16_t index = ReadU16LE(facet + 2);
  if ((ViewFlags & VIEW_FLAG_SHADING) != 0 && g_shades != nullptr) {
    const std::uint32_t i = index == 0 ? 0 : index - 1u;
    const std::uint8_t base = i < g_shadeLength ? g_shades[i] : 0;
    // A facet that shares a plane is shaded by the facet that opened the plane. The run passes the
    // plane stored with the entry, since g_plane has moved on by then.
    const std::uint8_t* f = (facet[1] & FACET_SHARES_PLANE) != 0 && plane != nullptr ? plane : facet;
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(ShadeFacet(f, g_edges, base)));
  }
  return ColourAt(g_colours, index);
}

// ---- Points of entries ----

std::uint8_t* WritePoint(std::uint8_t* at, std::int16_t sx, std::int16_t sy, std::uint32_t depth) {
  // What a point holds depends on its size: x and y in the first 4 bytes, 255 in byte 4 from size
  // 5, the depth at offset 6 from size 10. The rest stays zero, so smaller points carry no depth.
  const int ps = PointSize();
  std::memset(at, 0, ps);
  WriteU16LE(at, static_cast<std::uint16_t>(sx));
  WriteU16LE(at + 2, static_cast<std::uint16_t>(sy));
  if (ps >= 5) at[4] = 255;
  if (ps >= 10) WriteU32LE(at + 6, depth);
  return at + ps;
}

std::uint32_t PointDepth(std::uint16_t p) {
  // The value is widened with its sign and then made unsigned before the shift, so a negative z
  // keeps its bit pattern and the shift stays defined. A z of 3 with a shift of 8 gives 768.
  return static_cast<std::uint32_t>(std::int32_t{PointBuffer[p].z}) << Shift();
}

void ScreenOf(std::uint16_t p, std::int16_t* sx, std::int16_t* sy) {
  // Each point is projected once per shape, however many facets use it.
  // PrepareShapeFacetsUnclipped clears the flags first; without that the last shape's positions
  // would be reused.
  if (!g_screenValid[p]) {
    ProjectPoint(PointBuffer[p].x, PointBuffer[p].y, PointBuffer[p].w, &g_screen[p][0], &g_screen[p][1]);
    g_screenValid[p] = true;
  }
  *sx = g_screen[p][0];
  *sy = g_screen[p][1];
}

void WriteEntryHead(std::uint8_t* at, const std::uint8_t* facet, std::uint8_t flags, std::uint16_t colour,
                    std::uint16_t count) {
  // Every entry starts with these 6 bytes: colour index, flags, colour, count. The count is in
  // units of the point size for plain and texture entries alike, so both are 6 + PointSize() *
  // count bytes long.
  WriteU16LE(at, ReadU16LE(facet + 2));
  at[2] = flags;
  at[3] = static_cast<std::uint8_t>(colour);
  WriteU16LE(at + 4, count);
}

// ---- Textures ----

struct Texture {
  const SpritePlacement* sprite;
  const std::uint8_t* entry;  // the texture table entry
};

bool FindTexture(const std::uint8_t* facet, Texture* texture) {
  if (g_textures.data == nullptr || facet[0] <= 2) return false;
  const std::uint16_t count = ReadU16LE(g_textures.data + 4);
  const std::uint16_t index = ReadU16LE(facet + 2);
  // Entries are 26 bytes each from offset 6. The second test stops at the last entry that lies
  // fully in the record, even if the stored count promises more.
  for (std::uint32_t i = 0; i < count && 6 + 26 * (i + 1) <= g_textures.length; ++i) {
    const std::uint8_t* e = g_textures.data + 6 + 26 * i;
    if (ReadU16LE(e) != index) continue;
    const std::int16_t level = ReadI16LE(e + 12);
    std::int32_t t = ReadI16LE(e + 2);
    // The first entry with the facet's index decides. If its level plus DetailLevel reaches 4, or
    // its image number is 0, the facet is drawn plain and later entries are not tried.
    if (level + DetailLevel >= 4 || t == 0) return false;
    const int d = CurrentDriverIndex[DRIVER_CLASS_DISPLAY];
    if (d < 0 || d >= DRIVERS_PER_CLASS) return false;
    const SpritePlacement* table = nullptr;
    // The sign picks the sprite table: -3 is number 3 of the system sprites, while a positive
    // number belongs to the world sprites and may first be translated by the image map.
    if (t < 0) {
      t = -t;
      table = SystemSpritePlacements[d];
      if (t >= SystemSpriteCount) return false;
    } else {
      if (g_imageMap.data != nullptr) {
        const std::uint16_t mapCount = ReadU16LE(g_imageMap.data + 4);
        // Number t needs the map to reach offset 6 + 2 * (t + 1). For t = 3 the word at offset 12
        // is read, so at least 14 bytes must be there.
        if (t >= mapCount || 6u + 2u * (t + 1) > g_imageMap.length) return false;
        t = ReadI16LE(g_imageMap.data + 6 + 2 * t);
        if (t < 0) return false;
      }
      table = WorldSpritePlacements[d];
      if (t >= WorldSpriteCount) return false;
    }
    if (table == nullptr) return false;
    texture->sprite = &table[t];
    texture->entry = e;
    return true;
  }
  return false;
}

// Writes a texture entry's head of `units` point-size units at g_write.
void WriteTextureHead(std::uint8_t* at, const std::uint8_t* facet, std::uint16_t colour,
                      const Texture& texture, std::uint16_t units) {
  std::memset(at, 0, 48);
  // RunFacets never emits a facet that carries the run-header bit itself, so in the list the bit
  // can tell a texture entry from a plain one.
  WriteEntryHead(at, facet, static_cast<std::uint8_t>(facet[1] | FACET_RUN_HEADER), colour, units);
  WriteU16LE(at + 6, texture.sprite->width);
  WriteU16LE(at + 8, texture.sprite->height);
  WriteU32LE(at + 10, texture.sprite->imageHandle);
  std::memcpy(at + 14, texture.entry + 4, 8);
  WriteU16LE(at + 22, static_cast<std::uint16_t>(ReadI16LE(texture.entry + 12) + DetailLevel));
  // The first three corners are stored before projection, filling offsets 24 to 41. The full list
  // of texture points begins at 48, behind the fixed head.
  for (int i = 0; i < 3; ++i) {
    const std::uint16_t p = FirstPoint(facet, std::min(i, facet[0] - 1));
    WriteU16LE(at + 24 + 6 * i, static_cast<std::uint16_t>(PointBuffer[p].x));
    WriteU16LE(at + 26 + 6 * i, static_cast<std::uint16_t>(PointBuffer[p].y));
    WriteU16LE(at + 28 + 6 * i, static_cast<std::uint16_t>(PointBuffer[p].w));
  }
  WriteU16LE(at + 42, CameraRecord.xscale);
  WriteU16LE(at + 44, CameraRecord.yscale);
}

void WriteTexturePoint(std::uint8_t* at, std::uint16_t p) {
  WriteU16LE(at, static_cast<std::uint16_t>(PointBuffer[p].x));
  WriteU16LE(at + 2, static_cast<std::uint16_t>(PointBuffer[p].y));
  WriteU16LE(at + 4, static_cast<std::uint16_t>(PointBuffer[p].w));
}

// A texture entry for a facet whose outline points are all inside the view.
bool EmitWholeTexture(const std::uint8_t* facet, std::uint16_t colour, const Texture& texture,
                      bool endPoints) {
  const int ps = PointSize();
  const int n = facet[0];
  // Rounds the 42 head bytes after the common 6, plus 6 bytes per point, up to whole units. With
  // size 10 and 4 points this is (10 + 24 + 41) / 10 = 7 units, or 76 bytes for the 72 needed.
  const std::uint16_t units = static_cast<std::uint16_t>((ps + 6 * n + 41) / ps);
  const std::uint32_t bytes = 6u + ps * units;
  if (!Room(bytes)) return false;
  WriteTextureHead(g_write, facet, colour, texture, units);
  for (int i = 0; i < n; ++i) {
    // The order must match the plain entry that follows. The clipping emitter starts with the end
    // of the first edge, the other one with its start.
    WriteTexturePoint(g_write + 48 + 6 * i, endPoints ? EndPoint(facet, i) : FirstPoint(facet, i));
  }
  g_write += bytes;
  // The texture entry counts as a polygon of the record, but TriangleCount rises just once, with
  // the plain entry.
  ++g_polygons;
  return true;
}

}  // namespace

void EmitFacetPolygonUnclipped(const std::uint8_t* facet, const std::uint8_t* edges,
                               std::uint16_t colour) {
  const int n = facet[0];
  const bool tableInForce = g_textures.data != nullptr && n > 2;
  // Colour 0 is normally not drawn. A texture table, the merged flag or the view flag each keep
  // the facet: the merged one must be in the list because RunFacets may take it back.
  if (!tableInForce && colour == 0 && (facet[1] & FACET_MERGED) == 0 &&
      (ViewFlags & VIEW_FLAG_COLOUR_0_FACETS) == 0) {
    return;
  }
  const int ps = PointSize();
  if (!Room(6u + ps * n)) return;
  Texture texture;
  // A textured facet gives two entries, the texture first and the plain polygon behind it. Room is
  // asked again in between because the first entry has used up space.
  if (FindTexture(facet, &texture)) {
    if (!EmitWholeTexture(facet, colour, texture, false) || !Room(6u + ps * n)) return;
  }
  std::uint8_t* entry = g_write;
  WriteEntryHead(entry, facet, facet[1], colour, static_cast<std::uint16_t>(n));
  std::uint8_t* at = entry + 6;
  for (int i = 0; i < n; ++i) {
    const std::uint16_t p = FirstPoint(facet, i);
    std::int16_t sx = 0;
    std::int16_t sy = 0;
    ScreenOf(p, &sx, &sy);
    at = WritePoint(at, sx, sy, PointDepth(p));
  }
  g_write = at;
  ++g_polygons;
  ++TriangleCount;
}

namespace {

// The clip of edge e, from the cache or computed now (textured facets clip
// again, for the clipped points).
bool ClipEdge(std::uint16_t e, bool again) {
  EdgeSlot& slot = g_edgeCache[e];
  // A rejection is cached as well, so an edge outside the view is not clipped again for its
  // neighbour. Textured facets cannot use the cache, as AppendEnd reads the unprojected points
  // from ClippedEnds, which holds the latest clip only.
  if (!slot.clipped || again) {
    const std::int16_t a = static_cast<std::int16_t>(ReadU16LE(g_edges + 4 * e));
    const std::int16_t b = static_cast<std::int16_t>(ReadU16LE(g_edges + 4 * e + 2));
    ClippedEdge out;
    slot.clipped = true;
    slot.rejected = ClipAndProjectEdge(a, b, &out) == 0;
    if (!slot.rejected) {
      slot.sx[0] = out.sx0;
      slot.sy[0] = out.sy0;
      slot.sx[1] = out.sx1;
      slot.sy[1] = out.sy1;
      slot.w[0] = ClippedEnds[0][2];
      slot.w[1] = ClippedEnds[1][2];
      // Marks both ends as known so that a facet fully inside the view can take the shared corner
      // from here without projecting it.
      slot.end[0] = slot.end[1] = true;
    }
  }
  return !slot.rejected;
}

// Appends a clipped end (stored end `end` of edge e) to the outline.
std::uint8_t* AppendEnd(std::uint8_t* write, std::uint8_t* entry, std::uint16_t e, int end) {
  const EdgeSlot& slot = g_edgeCache[e];
  // Consecutive edges meet in a corner and both offer it. Comparing with the last point stored
  // keeps it from entering the outline twice.
  if (Outline.hasLast && Outline.lastX == slot.sx[end] && Outline.lastY == slot.sy[end]) return write;
  const std::uint32_t depth = static_cast<std::uint32_t>(std::int32_t{slot.w[end]}) << Shift();
  std::uint8_t* next = AppendOutlinePoint(write, entry, slot.sx[end], slot.sy[end], 255, depth);
  // A texture point is added only if the outline point was really stored, so the two lists stay in
  // step. ClippedEnds still belongs to edge e here because ClipEdge ran just before.
  if (next != write && Outline.textured) {
    AddTexturePoint(ClippedEnds[end][0], ClippedEnds[end][1], ClippedEnds[end][2]);
  }
  return next;
}

// Builds the clipped outline of `facet` into the entry at `entry` (head
// written, count 0); returns the write position and the AND of the edges'
// codes through *andCodes.
std::uint8_t* BuildClippedOutline(const std::uint8_t* facet, std::uint8_t* entry, bool reversed,
                                  std::uint8_t* andCodes) {
  // Walks the edges in order, clips each one and joins the visible parts. Where the outline leaves
  // the view and comes back elsewhere, AddViewportCorners supplies the corners between. The caller
  // must have reset Outline and TexturePointCount.
  std::uint8_t* write = entry + 6;
  std::int16_t lastSide = -1;
  *andCodes = 0xFF;
  const int n = facet[0];
  for (int step = 0; step < n; ++step) {
    const int i = reversed ? n - 1 - step : step;
    std::uint16_t reference = ReadU16LE(FacetRef(facet, i));
    // Seen from behind, the facet is walked from its last edge to its first. Flipping bit 15 turns
    // each edge round too, so the end of one still meets the start of the next.
    if (reversed) reference ^= 0x8000;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    if (!EdgeEnds(g_edges, reference, &a, &b)) continue;
    const std::uint8_t ca = PointOutcodes[a];
    const std::uint8_t cb = PointOutcodes[b];
    *andCodes &= static_cast<std::uint8_t>(ca & cb);
    // Bit 15 is the direction and the rest the edge number: 0x8005 is edge 5, walked from its
    // stored end 1 to end 0.
    const std::uint16_t e = reference & 0x7FFF;
    if (!ClipEdge(e, Outline.textured)) continue;
    // Traversal start and end in the edge's stored order.
    const int startEnd = (reference & 0x8000) != 0 ? 1 : 0;
    const EdgeSlot& slot = g_edgeCache[e];
    // A start inside the view needs no point of its own, since the edge before it ends there. A
    // start outside was cut at the border, so the corners since the last exit and the new entry
    // point go in.
    if (ca != 0) {
      write = AddViewportCorners(slot.sx[startEnd], slot.sy[startEnd], 255, write, entry, lastSide);
      write = AppendEnd(write, entry, e, startEnd);
    }
    write = AppendEnd(write, entry, e, 1 - startEnd);
    lastSide = cb != 0 ? ViewSide(slot.sx[1 - startEnd], slot.sy[1 - startEnd]) : -1;
  }
  // Closes the outline along the border from the last exit to the first boundary point. Without it
  // a corner of the view between the two would be cut off.
  if (Outline.hasFirstBoundary) {
    write = AddViewportCorners(Outline.firstX, Outline.firstY, 255, write, entry, lastSide);
  }
  const std::uint16_t count = ReadU16LE(entry + 4);
  const int ps = PointSize();
  // The outline closes by itself, so a last point equal to the first is dropped together with its
  // texture point. A single point is kept, as it is its own first and last.
  if (count > 1 && ReadU16LE(entry + 6) == static_cast<std::uint16_t>(Outline.lastX) &&
      ReadU16LE(entry + 8) == static_cast<std::uint16_t>(Outline.lastY)) {
    WriteU16LE(entry + 4, static_cast<std::uint16_t>(count - 1));
    write -= ps;
    if (Outline.textured && TexturePointCount > 0) --TexturePointCount;
  }
  return write;
}

}  // namespace

void EmitFacetPolygon(const std::uint8_t* facet, const std::uint8_t* edges, std::uint16_t colour) {
  const int n = facet[0];
  if (g_textures.data == nullptr && colour == 0 && (facet[1] & FACET_MERGED) == 0 &&
      (ViewFlags & VIEW_FLAG_COLOUR_0_FACETS) == 0) {
    return;
  }
  // Rejection by the points' codes.
  std::uint8_t orCodes = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t c = PointOutcodes[FirstPoint(facet, i)];
    orCodes |= c;
    // Without OrthoDepth one non-zero code is enough to choose the clipped path. With it the loop
    // must see every corner, because the test below looks for the behind bit.
    if (OrthoDepth == 0 && c != 0) break;
  }
  if (OrthoDepth != 0 && (orCodes & OUT_BEHIND) != 0) return;
  const int ps = PointSize();
  Texture texture;
  const bool textured = FindTexture(facet, &texture);
  std::uint8_t* textureEntry = nullptr;
  std::uint16_t units = 0;
  if (textured) {
    if (orCodes == 0) {
      if (!EmitWholeTexture(facet, colour, texture, true)) return;
    } else {
      // Reserves the fixed head alone: the number of texture points is known only after clipping.
      // The entry is enlarged further down.
      units = static_cast<std::uint16_t>((ps + 41) / ps);
      if (!Room(6u + ps * units)) return;
      textureEntry = g_write;
      WriteTextureHead(textureEntry, facet, colour, texture, units);
      g_write += 6 + ps * units;
    }
  }
  if (orCodes == 0) {
    if (!Room(6u + ps * n)) return;
    std::uint8_t* entry = g_write;
    WriteEntryHead(entry, facet, facet[1], colour, static_cast<std::uint16_t>(n));
    std::uint8_t* at = entry + 6;
    for (int i = 0; i < n; ++i) {
      const std::uint16_t reference = ReadU16LE(FacetRef(facet, i));
      const std::uint16_t nextReference = ReadU16LE(FacetRef(facet, (i + 1) % n));
      EdgeSlot& mine = g_edgeCache[reference & 0x7FFF];
      EdgeSlot& next = g_edgeCache[nextReference & 0x7FFF];
      // Corner i is where edge i ends and edge i + 1 starts, so it may be cached in either slot.
      // For references 0x0003 and 0x8007 it is stored end 1 of edge 3 and also stored end 1 of
      // edge 7.
      const int mineEnd = (reference & 0x8000) != 0 ? 0 : 1;
      const int nextStart = (nextReference & 0x8000) != 0 ? 1 : 0;
      const std::uint16_t p = EndPoint(facet, i);
      std::int16_t sx = 0;
      std::int16_t sy = 0;
      if (mine.end[mineEnd]) {
        sx = mine.sx[mineEnd];
        sy = mine.sy[mineEnd];
      } else if (next.end[nextStart]) {
        sx = next.sx[nextStart];
        sy = next.sy[nextStart];
      } else {
        ProjectPoint(PointBuffer[p].x, PointBuffer[p].y, PointBuffer[p].w, &sx, &sy);
      }
      // The corner goes into both slots whichever way it was found, so later facets on either edge
      // find it. The clipped flag stays as it is, as one known end says nothing about the clip of
      // the whole edge.
      for (auto [slot, end] : {std::pair<EdgeSlot*, int>{&mine, mineEnd}, {&next, nextStart}}) {
        slot->sx[end] = sx;
        slot->sy[end] = sy;
        slot->w[end] = PointBuffer[p].w;
        slot->end[end] = true;
      }
      at = WritePoint(at, sx, sy, PointDepth(p));
    }
    g_write = at;
    ++g_polygons;
    ++TriangleCount;
    return;
  }
  // Clipped outline.
  if (!Room(6u + ps * 2u)) {
    // Takes back the reserved texture head, which would otherwise stand in the list without its
    // polygon. It has not been counted yet, so g_polygons needs no change.
    if (textureEntry != nullptr) g_write = textureEntry;
    return;
  }
  std::uint8_t* entry = g_write;
  WriteEntryHead(entry, facet, facet[1], colour, 0);
  Outline = OutlineState{};
  Outline.textured = textured;
  Outline.facet = facet;
  // Keeps 2 bytes free for the 0xFFFF that ends the records.
  Outline.limit = ListWriteLimit != nullptr ? ListWriteLimit - 2 : nullptr;
  TexturePointCount = 0;
  std::uint8_t andCodes = 0xFF;
  std::uint8_t* end = BuildClippedOutline(facet, entry, g_backSide, &andCodes);
  std::uint16_t count = ReadU16LE(entry + 4);
  bool dropped = Outline.overflow;
  if (!dropped && count == 0) {
    // No outline point means that no edge is visible: the facet either misses the view or covers
    // all of it. If no outside code is common to all corners and CentreInsideFacet gives 0, it is
    // taken as covering, and the four clip corners become the polygon.
    if (andCodes == 0 && n >= 3 && CentreInsideFacet(facet, edges) == 0) {
      std::uint8_t* at = entry + 6;
      if (Outline.limit != nullptr && at + 4 * ps > Outline.limit) {
        dropped = true;
      } else {
        TexturePointCount = 0;
        for (int k = 0; k < 4; ++k) {
          std::uint32_t depth = 0;
          if (textured || ps >= 5) {
            depth = static_cast<std::uint32_t>(std::int32_t{ComputeFacePlane(static_cast<std::uint16_t>(k))})
                    << Shift();
          }
          at = WritePoint(at, static_cast<std::int16_t>(CameraRecord.clipcorners[2 * k]),
                          static_cast<std::int16_t>(CameraRecord.clipcorners[2 * k + 1]), depth);
        }
        end = at;
        count = 4;
        const std::uint8_t* table = CurrentColourTable;
        const bool opaque = table != nullptr && ReadU32LE(table + 8 * (colour & 0xFF) + 4) == 0;
        // A plain fill of the whole view whose colour entry has zero in its second 32-bit word
        // gets count 0x8004, which is 4 points with bit 15 as a mark. Anyone reading the count
        // must mask that bit.
        if (g_merge <= 0 && !textured && opaque) {
          ++PolygonSkipCounter;
          WriteU16LE(entry + 4, 0x8004);
        } else {
          WriteU16LE(entry + 4, 4);
        }
      }
    } else {
      dropped = true;
      // The facet that opens this plane is not drawn, so the kept shade goes back to the -1 that
      // set-up starts from.
      if ((facet[1] & FACET_SHARES_PLANE) == 0) LastShade = -1.0f;
    }
  }
  if (dropped) {
    // Neither counter has been raised at this point, so moving the write position back undoes the
    // facet completely.
    g_write = textureEntry != nullptr ? textureEntry : entry;
    return;
  }
  g_write = end;
  ++g_polygons;
  ++TriangleCount;
  if (textureEntry != nullptr) {
    const int m = count;
    // Whole units for m texture points of 6 bytes each: 5 points at size 10 give (30 + 9) / 10 = 3
    // units.
    const std::uint16_t more = static_cast<std::uint16_t>((6 * m + ps - 1) / ps);
    const std::uint32_t plainBytes = static_cast<std::uint32_t>(g_write - entry);
    if (!Room(std::uint32_t{more} * ps)) {
      g_write = textureEntry;
      g_polygons = static_cast<std::uint16_t>(g_polygons - 1);
      --TriangleCount;
      return;
    }
    // The plain entry already stands right behind the texture head and moves up to make space for
    // the points. The ranges can overlap, hence memmove, and its length had to be taken before
    // g_write changes.
    std::memmove(entry + more * ps, entry, plainBytes);
    g_write += more * ps;
    units = static_cast<std::uint16_t>(units + more);
    WriteU16LE(textureEntry + 4, units);
    const int copied = std::min<int>(m, TexturePointCount);
    for (int i = 0; i < copied; ++i) {
      for (int c = 0; c < 3; ++c) {
        WriteU16LE(textureEntry + 48 + 6 * i + 2 * c, static_cast<std::uint16_t>(TexturePoints[i][c]));
      }
    }
    ++g_polygons;
  }
}

namespace {

// ---- Sort lists and group splits ----

std::uint16_t SortCount() {
  if (g_sortRecord == nullptr) return 0;
  const std::uint16_t count = ReadU16LE(g_sortRecord + 4);
  // Bounds the stored count by what the record can hold: 30 bytes leave 24 behind the head, which
  // is 4 entries of 6 bytes.
  const std::uint16_t fit = static_cast<std::uint16_t>((RecordLength(g_sortRecord) - 6) / 6);
  return std::min(count, fit);
}

std::uint16_t SortListCount(const std::uint8_t* list) {
  return list == nullptr ? 0 : static_cast<std::uint16_t>((RecordLength(list) - 4) / 2);
}

// Marks (bit 15) in `list` every object a sort entry of colour index `index`
// names; returns the last matching listed number (0 when none).
std::uint16_t MarkSortObjects(std::uint8_t* list, std::uint16_t index, bool mark) {
  // Numbers are compared without bit 15, so objects marked earlier still match. With mark false
  // the list is just searched, which is how EnterRun asks whether a facet has sort objects.
  std::uint16_t found = 0;
  if (list == nullptr) return 0;
  const std::uint16_t entries = SortCount();
  const std::uint16_t listed = SortListCount(list);
  for (std::uint16_t s = 0; s < entries; ++s) {
    const std::uint8_t* e = g_sortRecord + 6 + 6 * s;
    if (ReadU16LE(e) != index) continue;
    const std::uint16_t object = ReadU16LE(e + 2);
    for (std::uint16_t k = 0; k < listed; ++k) {
      std::uint8_t* at = list + 4 + 2 * k;
      const std::uint16_t v = ReadU16LE(at);
      if ((v & 0x7FFF) != (object & 0x7FFF)) continue;
      if (mark) WriteU16LE(at, static_cast<std::uint16_t>(v | 0x8000));
      found = static_cast<std::uint16_t>(v & 0x7FFF);
    }
  }
  return found;
}

// Length and count live in g_write and g_polygons while facets are added. They must be stored here
// before g_record changes or the list is handed back.
void CloseRecord() {
  if (g_record == nullptr) return;
  WriteU16LE(g_record + 2, static_cast<std::uint16_t>(g_write - g_record));
  WriteU16LE(g_record + 4, g_polygons);
}

// Ends the current group behind `facet` and opens a new one with its own head, sort list and empty
// polygon record, so that a listed object can come between the facets before and after it.
void SplitGroup(const std::uint8_t* facet) {
  const std::uint32_t listBytes = g_sortList != nullptr ? RecordLength(g_sortList) : 0;
  // Counts all pieces beforehand: end word, 24-byte group head, sort list and 6-byte record head.
  // If they do not fit, nothing is changed and the facets go on in the present group.
  if (!Room(2 + 24 + listBytes + 6)) return;
  CloseRecord();
  g_polygons = 0;
  WriteU16LE(g_write, 0xFFFF);
  g_write += 2;
  std::uint8_t* copy = g_write;
  // The copy is made before the old head is relinked, so it keeps the old forward link at offset
  // 10. The new group thus lands between the old one and its successor.
  std::memmove(copy, g_group, 24);
  WriteU32LE(g_group + 10, Address32(copy));
  WriteU32LE(copy + 14, Address32(g_group));
  g_group = copy;
  g_write += 24;
  if (g_sortList != nullptr) {
    std::memmove(g_write, g_sortList, listBytes);
    g_sortList = g_write;
    g_write += listBytes;
    // g_sortList already points at the copy, so the marks appear from the new group on and the old
    // group's list keeps its state.
    MarkSortObjects(g_sortList, ReadU16LE(facet + 2), true);
  }
  g_record = g_write;
  WriteU16LE(g_write, RECORD_POLYGONS);
  WriteU16LE(g_write + 2, 6);
  WriteU16LE(g_write + 4, 0);
  g_write += 6;
  // The end word is written without moving g_write. The next entry overwrites it, and the record
  // is properly ended if none follows.
  WriteU16LE(g_write, 0xFFFF);
}

void Emit(const std::uint8_t* facet, const std::uint8_t* plane) {
  const std::uint16_t colour = FacetColour(facet, plane);
  if (g_clipping) {
    EmitFacetPolygon(facet, g_edges, colour);
  } else {
    EmitFacetPolygonUnclipped(facet, g_edges, colour);
  }
}

void EmitRun() {
  int guard = 0;
  // The guard limits the walk to as many steps as there are entries, so a ring in the links could
  // not loop for ever.
  for (std::uint16_t i = g_head; i != NO_ENTRY && i < SORTED_RUN_LIMIT && guard < SORTED_RUN_LIMIT;
       i = g_run[i].next, ++guard) {
    const RunEntry& e = g_run[i];
    if ((e.sortObject & 0x8000) != 0) {
      if ((e.facet[1] & FACET_SHARES_PLANE) == 0) LastShade = -1.0f;
    } else {
      g_backSide = e.backSide;
      Emit(e.facet, e.plane);
    }
    // The split comes after the facet, so the facet stays in the group before the object and the
    // rest of the run goes behind it. Entries for unseen facets split as well.
    if (e.sortObject != 0) SplitGroup(e.facet);
  }
  g_head = NO_ENTRY;
}

// The sort key is the largest z among the corners: 100, 250 and 180 give 250. Starting at 0 keeps
// it from going negative, where it could be mistaken for GROUP_MEMBER_KEY.
std::int32_t FacetKey(const std::uint8_t* facet) {
  std::int32_t key = 0;
  for (int i = 0; i < facet[0]; ++i) key = std::max<std::int32_t>(key, PointBuffer[FirstPoint(facet, i)].z);
  return key;
}

void EnterRun(const std::uint8_t* facet, bool seen) {
  const bool joins = (facet[1] & FACET_JOINS_PREVIOUS) != 0;
  // A joining facet continues the open group when it is seen. If the group's first facet was
  // unseen there is no group, and the next seen joiner opens one of its own.
  if (joins && g_runMode != RUN_NONE) {
    if (seen) g_runMode = RUN_CONTINUING;
  } else if (seen) {
    g_runMode = RUN_NEW;
    g_groupStart = g_nextFree;
  } else {
    g_runMode = RUN_NONE;
  }
  // A full table drops further facets of the run without an entry.
  if (g_nextFree >= SORTED_RUN_LIMIT) return;
  RunEntry& e = g_run[g_nextFree];
  e.sortObject = 0;
  if (g_sortList != nullptr) {
    const std::uint16_t found = MarkSortObjects(g_sortList, ReadU16LE(facet + 2), false);
    if (found != 0) e.sortObject = static_cast<std::uint16_t>(found | (seen ? 0 : 0x8000));
  }
  // An unseen facet is entered only to split the group for its objects. Otherwise it leaves here
  // and its slot is used by the next facet.
  if (!seen && e.sortObject == 0) return;
  const std::uint16_t self = g_nextFree;
  if (g_runMode == RUN_CONTINUING && g_groupStart < SORTED_RUN_LIMIT && g_groupStart != self) {
    RunEntry& start = g_run[g_groupStart];
    e.key = GROUP_MEMBER_KEY;
    e.previous = g_groupStart;
    e.next = start.next;
    if (start.next != NO_ENTRY) g_run[start.next].previous = self;
    start.next = self;
    // Moving the start to the newest member keeps the order of arrival: A with joiners B and C is
    // drawn A, B, C.
    g_groupStart = self;
  } else {
    e.key = FacetKey(facet);
    e.previous = e.next = NO_ENTRY;
    if (g_head == NO_ENTRY) {
      g_head = self;
    } else {
      std::uint16_t at = g_head;
      std::uint16_t last = NO_ENTRY;
      int guard = 0;
      while (at != NO_ENTRY && guard++ < SORTED_RUN_LIMIT) {
        const RunEntry& other = g_run[at];
        // Keeps the run from largest to smallest key, passing over members so that no group is
        // torn apart. Into 300, 200 a key of 250 goes between. On equal keys a facet goes in front
        // of the older one, but behind it if it has sort objects.
        const bool pass = other.key == GROUP_MEMBER_KEY || other.key > e.key ||
                          (other.key == e.key && e.sortObject != 0);
        if (!pass) break;
        last = at;
        at = other.next;
      }
      if (at != NO_ENTRY) {
        e.previous = g_run[at].previous;
        e.next = at;
        g_run[at].previous = self;
        if (e.previous == NO_ENTRY) {
          g_head = self;
        } else {
          g_run[e.previous].next = self;
        }
      } else {
        e.previous = last;
        g_run[last].next = self;
      }
    }
  }
  // Plane and back side are saved because the run is drawn later, when both globals describe
  // another facet.
  e.facet = facet;
  e.plane = g_plane;
  e.backSide = g_backSide;
  ++g_nextFree;
}

void BeginSetUp(const std::uint8_t* facets, const std::uint8_t* edges, std::uint8_t** write,
                std::uint8_t** group, bool clipping) {
  g_clipping = clipping;
  g_edges = edges;
  // The edge count is known for the current shape's own table only. For another table it is 0, and
  // PrepareShapeFacets then clears no cache slots.
  ActiveEdgeCount = edges != nullptr && edges == CurrentShape.edges ? CurrentShape.edgeCount : 0;
  g_write = *write;
  g_group = *group;
  LastShade = -1.0f;
  g_runLength = 0;
  g_head = NO_ENTRY;
  g_carried = 0;
  g_plane = nullptr;
  g_merge = 0;
  g_backSide = false;
  g_sortRecord = ObjectSlot(CurrentObject, SLOT_SORT, 6);
  // Textures.
  g_textures = Bytes{};
  g_imageMap = Bytes{};
  if (DetailLevel < 4) {
    const std::uint8_t* table = ObjectSlot(CurrentObject, SLOT_TEXTURE, 6);
    const std::uint8_t* map = ObjectSlot(CurrentObject, SLOT_TEXTURE_MAP, 6);
    std::uint16_t length = 0;
    // The object's own table comes before the shape's record 9. The shape's map, record 10, is
    // looked up only when the object has neither table nor map.
    if (table == nullptr) {
      table = FindShapeRecord(CurrentShape, 9, &length);
      if (table != nullptr && length < 6) table = nullptr;
      if (map == nullptr) {
        map = FindShapeRecord(CurrentShape, 10, &length);
        if (map != nullptr && length < 6) map = nullptr;
      }
    }
    if (table != nullptr) g_textures = Bytes{table, RecordLength(table)};
    if (map != nullptr) g_imageMap = Bytes{map, RecordLength(map)};
  }
  // The group's polygon-group and sort-list records.
  g_record = nullptr;
  g_sortList = nullptr;
  std::uint8_t* at = g_group + 24;
  while (at + 4 <= g_write && ReadU16LE(at) != 0xFFFF) {
    const std::uint16_t kind = ReadU16LE(at);
    const std::uint16_t length = ReadU16LE(at + 2);
    if (kind == RECORD_POLYGONS && g_record == nullptr) g_record = at;
    if (kind == RECORD_SORT_LIST && g_sortList == nullptr) g_sortList = at;
    // A length below 4 cannot cover the record's own head, and a length of 0 would keep the walk
    // on the spot.
    if (length < 4) break;
    at += length;
  }
  g_polygons = g_record != nullptr ? ReadU16LE(g_record + 4) : 0;
  // Colours.
  g_colours = Bytes{};
  const std::uint8_t* animated = ObjectSlot(CurrentObject, SLOT_ANIMATED_COLOURS, 8);
  const std::int32_t frame =
      CurrentAnimationRecord != nullptr && RecordLength(CurrentAnimationRecord) >= 10
          ? ReadI16LE(CurrentAnimationRecord + 8) >> 8
          : 0;
  auto setBase = [](const std::uint8_t* record, std::uint32_t offset) {
    const std::uint16_t length = RecordLength(record);
    // An offset past the record leaves g_colours as it was, so a colour set found earlier stays in
    // use.
    if (offset < length) g_colours = Bytes{record + offset, length - offset};
  };
  if (animated != nullptr) {
    const std::uint16_t setLength = ReadU16LE(animated + 4);
    const std::uint16_t sets = ReadU16LE(animated + 6);
    if (CurrentAnimationRecord != nullptr && frame >= 1 && frame <= sets) {
      // Frames count from 1 behind an 8-byte head. Frame 2 with sets of 16 bytes starts at 8 + 1 *
      // 16 = 24.
      setBase(animated, 8u + static_cast<std::uint32_t>(frame - 1) * setLength);
    } else {
      setBase(animated, 8);
    }
  } else if (const std::uint8_t* current = ObjectSlot(CurrentObject, SLOT_COLOURS, 4)) {
    setBase(current, 4);
  } else if (CurrentShape.run != nullptr) {
    std::uint32_t off = 0;
    while (off + 4 <= CurrentShape.runLength && ReadU16LE(CurrentShape.run + off) != 0xFFFF) {
      const std::uint8_t* r = CurrentShape.run + off;
      const std::uint16_t len = ReadU16LE(r + 2);
      if (len < 4 || off + len > CurrentShape.runLength) break;
      if (ReadU16LE(r) == 3) setBase(r, 4);
      // A record of kind 8 replaces a kind 3 found before it and ends the search. Until then the
      // latest kind 3 applies.
      if (ReadU16LE(r) == 8) {
        if (CurrentAnimationRecord != nullptr && frame >= 1 && len >= 8) {
          setBase(r, 8u + static_cast<std::uint32_t>(frame - 1) * ReadU16LE(r + 4));
        } else {
          setBase(r, 8);
        }
        break;
      }
      off += len;
    }
  }
  const std::uint8_t* shades = ObjectSlot(CurrentObject, SLOT_SHADES, 4);
  g_shades = shades != nullptr ? shades + 4 : nullptr;
  g_shadeLength = shades != nullptr ? RecordLength(shades) - 4u : 0;
}

void RunFacets(const std::uint8_t* facets, std::uint32_t facetBytes, std::uint8_t** write,
               std::uint8_t** group) {
  // Without a polygon record there is nowhere to put facets, and the caller's write and group
  // pointers stay unchanged.
  if (g_record == nullptr) return;
  const std::uint16_t count = facetBytes >= 2 ? ReadU16LE(facets) : 0;
  const bool noDepthSort = (CurrentDisplayFlags() & DISPLAY_MODE_NO_DEPTH_ORDER) != 0;
  FacetPointBuffers points{reinterpret_cast<const std::uint8_t*>(PointBuffer), PointLimit,
                           reinterpret_cast<const std::uint8_t*>(SecondPointBuffer), POINT_BUFFER_SIZE};
  std::uint32_t at = 2;
  for (std::uint16_t f = 0; f < count; ++f) {
    if (at + 4 > facetBytes) break;
    const std::uint8_t* facet = facets + at;
    const std::uint32_t size = 4u + 2u * facet[0];
    // A facet that runs past the given bytes ends the loop before its references are read. Four
    // edges take 4 + 2 * 4 = 12 bytes.
    if (at + size > facetBytes) break;
    at += size;
    const std::uint8_t flags = facet[1];
    const bool valid = FacetEdgesValid(facet);
    if ((flags & FACET_SHARES_PLANE) == 0) g_plane = facet;
    if ((flags & FACET_RUN_HEADER) != 0) {
      if (facet[0] == 4 && !noDepthSort) {
        const std::uint16_t product =
            static_cast<std::uint16_t>(ReadU16LE(facet + 4) * ReadU16LE(facet + 6));
        // The 1 covers the header, because the countdown at the end of the loop runs for it too.
        // Sizes 3 and 4 give 13, which leaves 12 facets after the header.
        g_runLength = std::min<int>(product + 1, SORTED_RUN_LIMIT);
        g_runMode = RUN_NONE;
        g_head = NO_ENTRY;
        g_nextFree = 0;
      }
    } else if (valid) {
      const std::uint16_t back = (flags & FACET_BACK_LAYER) != 0 ? 1 : 0;
      // The next facet may take over this one's facing. Its flags are read ahead so that the
      // facing is still worked out when this facet lies outside the view.
      const std::uint16_t nextFlags =
          f + 1 < count && at + 4 <= facetBytes ? facets[at + 1] : 0;
      bool seen = false;
      g_backSide = false;
      if (!g_clipping) {
        if ((flags & FACET_DOUBLE_SIDED) != 0) {
          seen = true;
          g_carried = 1;
        } else if ((flags & FACET_CARRIED_FACING) != 0) {
          seen = (g_carried ^ back) != 0;
        } else {
          seen = FacetFacing(facet, g_edges, ActiveEdgeCount, points) == 0;
          g_carried = static_cast<std::uint16_t>((seen ? 1 : 0) ^ back);
        }
      } else {
        bool decided = false;
        // The quick rejection by codes skips the facing test, so it is barred when this or the
        // next facet carries the facing, or when the object has sort entries.
        if (g_sortRecord == nullptr && (flags & FACET_CARRIED_FACING) == 0 &&
            (nextFlags & FACET_CARRIED_FACING) == 0 && FacetCodesAnd(facet) != 0) {
          seen = false;
          decided = true;
        }
        if (!decided) {
          if ((flags & FACET_CARRIED_FACING) != 0) {
            seen = (g_carried ^ back) != 0;
          } else {
            seen = FacetFacing(facet, g_edges, ActiveEdgeCount, points) == 0;
            g_carried = static_cast<std::uint16_t>((seen ? 1 : 0) ^ back);
          }
        }
        // A double-sided facet seen from behind is drawn with its outline reversed. g_carried was
        // set before this and keeps the tested facing.
        if ((flags & FACET_DOUBLE_SIDED) != 0 && !seen) {
          seen = true;
          g_backSide = true;
        }
        if ((flags & FACET_MERGED) != 0) {
          g_merge = 2;
          // Remembers the position before the merged facet's entry. If the next valid facet is
          // unseen, the list goes back to here and the entry and its counts are withdrawn.
          g_mergeWrite = g_write;
        } else if (g_merge > 0) {
          --g_merge;
          if (g_merge == 1 && !seen && g_polygons > 0 && TriangleCount > 0) {
            --g_polygons;
            --TriangleCount;
            g_write = g_mergeWrite;
          }
        }
      }
      if (g_runLength <= 0) {
        if (seen) {
          Emit(facet, g_plane);
        } else {
          if ((flags & FACET_SHARES_PLANE) == 0) LastShade = -1.0f;
          if (g_sortRecord != nullptr && g_sortList != nullptr) {
            // Outside a run an unseen facet makes no split, so its objects are marked directly in
            // the current list.
            MarkSortObjects(g_sortList, ReadU16LE(facet + 2), true);
          }
        }
      } else {
        EnterRun(facet, seen);
      }
    }
    // Every facet is counted, even one with bad edges, so the run ends at the length its header
    // gave. The stored entries are then drawn in depth order.
    if (g_runLength > 0 && --g_runLength == 0 && g_head != NO_ENTRY) EmitRun();
    g_backSide = false;
  }
  CloseRecord();
  // The caller gets the address of this end word, so whatever it adds next overwrites it.
  if (g_write != nullptr) WriteU16LE(g_write, 0xFFFF);
  *group = g_group;
  *write = g_write;
}

}  // namespace

void PrepareShapeFacetsUnclipped(const std::uint8_t* facets, const std::uint8_t* edges,
                                 std::uint8_t** write, std::uint8_t** group,
                                 std::uint16_t pointCount) {
  BeginSetUp(facets, edges, write, group, false);
  // Clears the flags of the shape's points and 8 more, but not beyond the buffer: 20 points clear
  // 28 flags.
  const int marked = std::min<int>(pointCount + 8, POINT_BUFFER_SIZE);
  std::fill(g_screenValid, g_screenValid + marked, false);
  // The size is known just for the current shape's own facets. For others it is 0, so no facet is
  // read and only the open record is closed.
  RunFacets(facets, CurrentShape.facets == facets ? CurrentShape.facetBytes : 0, write, group);
}

void PrepareShapeFacets(const std::uint8_t* facets, const std::uint8_t* edges,
                        std::uint8_t** write, std::uint8_t** group) {
  BeginSetUp(facets, edges, write, group, true);
  // Cached ends belong to the previous object's points and must go. This has to follow BeginSetUp,
  // which sets ActiveEdgeCount.
  std::fill(g_edgeCache, g_edgeCache + std::min<int>(ActiveEdgeCount, POINT_BUFFER_SIZE), EdgeSlot{});
  RunFacets(facets, CurrentShape.facets == facets ? CurrentShape.facetBytes : 0, write, group);
}
