// Facet set-up and emission: which facets of the current object are seen,
// their colours and textures, the back-to-front order of sorted runs, the
// group splits the draw-order sort needs, and the PolygonEntrys they become.
#pragma once

#include <cstdint>

// Facet flags.
constexpr std::uint8_t FACET_JOINS_PREVIOUS = 0x01;
constexpr std::uint8_t FACET_DOUBLE_SIDED = 0x02;
constexpr std::uint8_t FACET_SHARES_PLANE = 0x04;
constexpr std::uint8_t FACET_MERGED = 0x08;
constexpr std::uint8_t FACET_RUN_HEADER = 0x10;  // in emitted entries: a texture entry
constexpr std::uint8_t FACET_BACK_LAYER = 0x20;
constexpr std::uint8_t FACET_CARRIED_FACING = 0x40;

constexpr int SORTED_RUN_LIMIT = 2500;

// For objects wholly inside the view. `write` points at the list write
// position (at the 0xFFFF after the group's open polygon-group record) and
// `group` at the group pointer; both are updated. The write position never
// passes the end of list 0's buffer: facets that do not fit are left out.
void PrepareShapeFacetsUnclipped(const std::uint8_t* facets, const std::uint8_t* edges,
                                 std::uint8_t** write, std::uint8_t** group,
                                 std::uint16_t pointCount);
// For objects whose points cross a frustum plane.
void PrepareShapeFacets(const std::uint8_t* facets, const std::uint8_t* edges,
                        std::uint8_t** write, std::uint8_t** group);

// Emission of one seen facet into the open polygon-group record.
void EmitFacetPolygonUnclipped(const std::uint8_t* facet, const std::uint8_t* edges,
                               std::uint16_t colour);
void EmitFacetPolygon(const std::uint8_t* facet, const std::uint8_t* edges, std::uint16_t colour);

// Where no list byte may be written: set by RenderView for list 0.
extern std::uint8_t* ListWriteLimit;
