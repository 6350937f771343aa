#pragma once
// Reading Windows BMP files into image records.

#include <string>

#include "tracer/images/image.h"

namespace tracer {

// Largest side and pixel count accepted; larger claims are refused before anything is
// allocated for them.
inline constexpr int kMaxBmpSide = 65535;
inline constexpr long long kMaxBmpPixels = 1LL << 26;

// Loads the BMP file found under the name (by the input-file search for BMP files) into the
// image: 1-, 4- and 8-bit palette images (4 and 8 bits also run-length encoded) and 24-bit
// colour images, core or info headers. Pixels and colour map held before are replaced; the
// projection settings are kept. Every failure is a fatal error, after which the image holds
// no pixels and no colour map.
void read_bmp(Image& image, const std::string& file_name);

}  // namespace tracer
