// The shape store: the shapes objects refer to by number.
//
// After the 256-byte header the shape part holds runs of records, each ended
// by 0xFFFF, and one more 0xFFFF after the last run. Run 0 is the default
// shape (number -1, drawn for 0xFFFF); run s + 1 is shape s, at most 5000
// shapes. The NameList holds an empty first run, then per named shape a run
// {u16 1, u16 38, i16 number, char name[32]} and 0xFFFF; a further 0xFFFF ends
// it. A free shape is named "__EMPTY" and holds the empty shape.
#pragma once

#include <cstdint>
#include <functional>

#include "world/bank_fields.h"

constexpr int SHAPE_LIMIT = 5000;
constexpr int SHAPE_RUN_LIMIT = SHAPE_LIMIT + 1;
constexpr std::uint16_t SHAPE_RECORD_POINTS = 0;
constexpr std::uint16_t SHAPE_RECORD_EDGES = 1;
constexpr std::uint16_t SHAPE_RECORD_FACETS = 2;
constexpr std::uint16_t SHAPE_RECORD_COLOURS = 3;
constexpr std::uint16_t SHAPE_RECORD_COLOUR_NUMBERS = 4;
constexpr std::uint16_t SHAPE_RECORD_ANIMATED_COLOURS = 8;
constexpr std::uint16_t SHAPE_RECORD_TEXTURES = 9;
constexpr std::uint16_t SHAPE_RECORD_TEXTURE_MAP = 10;
constexpr std::uint16_t SHAPE_NAME_KIND = 1;
constexpr int SHAPE_NAME_RUN_SIZE = 40;  // the 38-byte name record and 0xFFFF
constexpr int SHAPE_NAME_SIZE = 32;
inline constexpr char FREE_SHAPE_NAME[] = "__EMPTY";

// The bank's buffer, capacity and used size (the part banks own them).
extern BankFields ShapeBankFields;

// Entry n of each table is run n's start, the body of its kind-1 record and
// the body of its kind-2 record (0 when absent), as 32-bit addresses. Valid
// until the next edit of the bank.
struct ShapeIndexTables {
  std::uint32_t runs[SHAPE_RUN_LIMIT];
  std::uint32_t edges[SHAPE_RUN_LIMIT];
  std::uint32_t facets[SHAPE_RUN_LIMIT];
};
extern ShapeIndexTables ShapeIndex;
// Entry s is shape s's run (entry 1 of the run table).
extern std::uint32_t* const ShapeTable;

// The 256-byte table from an imported file's colour numbers to the world's,
// set by the object import for the shapes and sprites it brings; null when
// colours are taken as they are.
extern const std::uint8_t* ImportColourMap;

// The folder the shapes came from, for the description of an exported part.
extern const char* ShapeFolderText;

// Import and export tables: 9-byte entries {u32 name address, i32 shape
// number, u8}, ended by an entry whose name address is 0.
constexpr int SHAPE_TABLE_ENTRY_SIZE = 9;

// True when a shape part image of `size` bytes has a whole run list of at
// most 5001 runs whose records all lie inside their runs, and every edge
// names an existing point and every facet an existing edge.
bool CheckShapePart(const std::uint8_t* part, std::uint32_t size);
// The same for one run of `length` bytes (its 0xFFFF included).
bool CheckShapeRun(const std::uint8_t* run, std::uint32_t length);

// The facets of the facets record whose body (after its head) lies at
// `body`, a ShapeIndex address (0: none), up to the record's end: each
// facet's attribute byte and number, until `visit` returns true.
void ForEachFacet(std::uint32_t body, const std::function<bool(std::uint8_t* attribute, std::uint16_t number)>& visit);

// Rebuilds ShapeIndex and ShapeNameList from the bank.
void RebuildShapeIndex();

// Replaces oldLength bytes at `position` by newLength bytes from `source`,
// growing the bank by half again as needed; returns how far the bank moved.
// Sets OutOfMemoryFlag (after the out-of-memory alert) when it cannot grow.
std::int32_t InsertShapeBytes(std::uint8_t* position, std::int32_t newLength,
                              std::int32_t oldLength, std::uint8_t* end,
                              const std::uint8_t* source);

// 0 when the two runs count as the same shape, 1 otherwise.
std::int16_t ShapesDiffer(const std::uint8_t* a, std::uint32_t aLength, const std::uint8_t* b,
                          std::uint32_t bLength);

// Puts `records` (a run ended by 0xFFFF) in as shape n, or as a free shape
// when n is not an existing shape: the number used, or -1 (store full, bank
// could not grow, or a run that is not a well-formed shape).
std::int16_t ReplaceShape(const std::uint8_t* records, const char* name, std::int16_t n);

// Makes shape n the empty shape named "__EMPTY": 0, or -1.
std::int16_t ClearShape(std::int16_t n);

// Reads the shape part of another world file and holds it for the merge:
// the table of its named shapes (from AllocateMemory; the caller frees it),
// or null.
std::uint8_t* ImportShapes(const char* path);

// Adds the held imported shapes named in `table`, reusing equal shapes; each
// entry's number becomes the world's number of its shape. Frees the held
// part: 0, or -1.
std::int16_t MergeImportedShapes(std::uint8_t* table);

// A new shape part (from AllocateMemory) holding the table's shapes, numbered
// by their place in the table less one, and their names; its size goes to
// *size. Null when out of memory.
std::uint8_t* BuildShapeSubset(std::uint8_t* table, std::uint32_t* size);

// Frees the held imported part, if any.
void DropImportedShapes();
