// The pictures the program carries as its bitmap resources: the movement
// bar's pieces, areas and masks, and the about picture. They are drawn once,
// on first use, into the stored form shell/bitmap_resources.h describes.
#pragma once

#include <vector>

#include "shell/bitmap_resources.h"

const std::vector<BitmapResource>& ViewerPictures();
