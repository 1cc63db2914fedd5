// The software rasteriser: draws into the 8-bit frame buffer of the display
// driver. It owns no window; the display driver points it at a frame buffer
// and calls it from its drawing slots.
//
// Colours are indices into a 256-entry colour table of 8-byte entries: bytes
// 0-1 the colours of even rows (even x, odd x), 2-3 those of odd rows, 4-7
// mask bytes in the same arrangement; a pixel whose mask byte is non-zero is
// left alone. Every request arrives as a byte image of the viewer; every read
// of it is bounded by the lengths it carries and every write is clipped to the
// frame, so a broken request draws less, never outside the frame.
#pragma once

#include "platform/address_space.h"

#include <cstddef>
#include <cstdint>

#include "display_list.h"
#include "driver_records.h"

#pragma pack(push, 1)
// The display's open settings as the display driver keeps them: the viewer's
// part and the frame the rasteriser draws into.
struct DisplayScreenRecord {
  ScreenDescription viewer;
  std::uint32_t frameBuffer;
  std::uint32_t secondBuffer;  // must be non-null for drawing
  std::uint16_t width;
  std::uint16_t height;
};
static_assert(sizeof(DisplayScreenRecord) == 51);

// A sprite save record: this head, then the covered pixels row by row.
struct SpriteSaveRecord {
  std::uint16_t mode;
  std::int16_t x;
  std::int16_t y;
  std::uint16_t width;
  std::uint16_t height;
};
static_assert(sizeof(SpriteSaveRecord) == 10);

struct RasterModeRecord {
  std::uint16_t width;
  std::uint16_t height;
};
static_assert(sizeof(RasterModeRecord) == 4);

// Result of picture decoding.
struct PictureStatus {
  std::uint16_t status;
};
#pragma pack(pop)

constexpr int COLOUR_ENTRY_SIZE = 8;
constexpr int RASTER_WORK_AREA_SIZE = 10240;

// To the rasteriser an entry with this flag is no polygon but the texture
// descriptor of the polygon that follows it.
constexpr std::uint8_t POLYGON_TEXTURE_DESCRIPTOR = 0x10;

// List options.
constexpr std::uint32_t LIST_OPTION_APPROXIMATE_TEXTURES = 1u << 26;
constexpr std::uint32_t LIST_OPTION_SPRITES_TO_FRAME = 1u << 27;

constexpr std::uint16_t SPRITE_BANK_BUILT = 0;
constexpr std::uint16_t SPRITE_BANK_NO_MEMORY = 57;

constexpr std::uint16_t PICTURE_DECODED = 0;
constexpr std::uint16_t PICTURE_UNKNOWN = 1;
constexpr std::uint16_t PICTURE_NO_BODY = 2;
constexpr std::uint16_t PICTURE_NO_FORM = 3;

using RasterReallocate = void* (*)(void* block, std::size_t size);

// The 32-bit field value of an address the driver hands out; 0 when it lies
// above 4 GiB, which the viewer reads as "none".
inline std::uint32_t DriverAddress32(const void* p) {
  std::uint32_t value = 0;
  return TryAddress32(p, &value) ? value : 0;
}

// Picture colour index -> palette index, kept between pictures.
using ColourMap = std::uint8_t[256];

struct RasterState {
  std::uint8_t* frameBuffer = nullptr;  // rows top-down
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint32_t stride = 0;
  std::uint32_t frameSize = 0;
  std::uint8_t palette[256 * 3] = {};
  std::uint8_t colourTable[256 * COLOUR_ENTRY_SIZE] = {};
  std::uint8_t plainTable[256 * COLOUR_ENTRY_SIZE] = {};
  const std::uint8_t* currentTable = colourTable;
  std::uint16_t pointSize = 4;
  const std::uint8_t* fontBank = nullptr;
  RasterReallocate allocator = nullptr;
  std::uint8_t* workArea = nullptr;  // the texture mapper's tables
  SpanRow spanRows[SPAN_LINES] = {};
  bool pending = false;        // a merged polygon group is being collected
  int groupTop = 0;            // its row range
  int groupBottom = -1;
  // The remembered texture descriptor entry and its length, or null.
  const std::uint8_t* texture = nullptr;
  std::size_t textureLength = 0;
  std::uint16_t countdown = 0;
  std::uint32_t listOptions = 0;
  ColourMap colourMap = {};
};

// The rasteriser's one state.
RasterState& Raster();

// Takes the DisplayScreenRecord behind the record's settings and answers the
// rasteriser's descriptor; null or a description without frame buffer only
// takes the allocator and the font bank.
DriverWord RasterInit(const DriverInitRecord* record);
void RasterInitScreen(const DisplayScreenRecord* screen);
// Forgets the frame buffer: nothing is drawn until the next initialisation.
void RasterDetach();

// Point size and colour-table choice from a mode request; null only answers.
RasterModeRecord* RasterSetMode(const DisplayModeRequest* request);

void RasterFillSpans(SpanList* spans);
void RasterDrawLine(const LineRequest* request);
// `length` bounds the entry (6 + count x point size bytes).
void RasterDrawPolygon(const std::uint8_t* entry, std::size_t length);
// One filled rectangle, inclusive corners, in the current table.
void RasterFillRectangle(int x0, int y0, int x1, int y1, std::uint8_t colour);
// Draws the chain from the request's first group; nothing outside the
// request's bytes [start, start + length) is read.
void RasterDrawList(const DisplayListRequest* request);

// Text, sprites and colour tables.
TextExtent RasterDrawText(const TextDrawParams* params);
// As above with the characters given apart (display-list text), at most
// `textLength` of them.
TextExtent RasterDrawTextFrom(const TextDrawParams* params, const char* text, std::size_t textLength);
// Returns the request's save-record address.
std::uint32_t RasterDrawSprite(const SpritePlacement* request);
void RasterRestoreSprite(const std::uint8_t* saveRecord);
void RasterDrawListSprite(const SpritePlacement* sprite);
SpriteBankReply* RasterSetSpriteBank(const SpriteBankRequest* request);
// True when `address` is the image of an entry of either sprite bank and
// holds at least `bytes`: sprites are drawn only from such images, and only
// such an image may stand in for the frame.
bool RasterKnownImage(std::uint32_t address, std::uint32_t bytes);
// {u16 first, u16 count, u32 address} requests.
void RasterSetColourTable(const std::uint8_t* request);
void RasterSetPaletteRange(const std::uint8_t* request);
// The same with the range given apart; what lies past entry 255 is dropped.
void RasterCopyPalette(int first, int count, const std::uint8_t* rgb);

// Pictures.
PictureStatus* RasterDrawPicture(const PictureRequest* request);
void RasterMatchColours(const std::uint8_t* rgb, int count);
void IdentityColourMap();
