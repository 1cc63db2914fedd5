// Rendering one view of the object tree into list 0, and ordering it for
// drawing.
//
// RenderView writes the scene as a tree of DisplayGroups, one per drawn
// object, holding its projected, clipped and coloured facets, its label and
// its overlay boxes; SortDisplayList then relinks sibling groups farthest
// first, since nothing below orders by depth.
#pragma once

#include <cstdint>

// Renders the view of the camera from `root` (normally the world root): the
// root's children, then the objects that follow it at the top level. Called
// for each shown viewpoint, for dialogue views and through service slot 3.
void RenderView(std::uint8_t* root);

// Walks `first` and its siblings (and their subtrees), writing their groups
// at *cursor and advancing it; the number of groups left at this level.
std::int16_t WalkRenderTree(std::uint8_t* first, std::uint8_t** cursor, std::uint16_t hidden);

// The member of node's detail chain to draw in its place, or null.
std::uint8_t* SelectLevelOfDetail(std::uint8_t* node);

// Appends the current object's sprite and text label to `group`.
void AddObjectLabel(std::uint8_t* group);

// The list-0 write position of the walk in progress.
extern std::uint8_t* RenderWritePosition;

// Overlay boxes of an object (ViewFlags decide which), and one box outline.
void DrawObjectBoxes(std::uint8_t* object, std::uint8_t* group, std::uint16_t hidden);
struct OverlayBox {
  std::int32_t origin[3];  // relative to the accumulated position
  std::int32_t size[3];
};
void AddBoxOutline(std::uint8_t* group, const OverlayBox* box, std::uint8_t colour);
// Cleared for every view: in view mode 48 only the first object gets boxes.
extern std::uint8_t BoxesDoneThisView;

// Draw order (service slot 9): sorts list 0's sibling chains farthest first
// and returns its root group.
std::uint8_t* SortDisplayList();
void SortSiblingGroups(std::uint8_t* head, std::uint8_t* parent);
// 1 when b (a's successor) must be drawn before a.
std::uint16_t CompareSiblingGroups(std::uint8_t* a, std::uint8_t* b);
// 1: b lies farther from the eye than a on the axis (or a spans the eye);
// 0 the reverse (or b spans it); 8: they lie on opposite sides of the eye.
std::uint16_t CompareAxisIntervals(std::int32_t a0, std::int32_t a1, std::int32_t b0, std::int32_t b1);
// The object's turned box in its parent's frame: x, y, z min and max.
void GetRotatedExtents(const std::uint8_t* object, std::int32_t extents[6]);
