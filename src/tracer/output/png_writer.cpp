#include "tracer/output/png_writer.h"

#include <png.h>

#include <cctype>
#include <cstring>

namespace tracer {

bool is_png_name(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".png";
}

bool write_png(std::FILE* stream, int width, int height, const std::uint8_t* rgb) {
    if (stream == nullptr || width < 1 || height < 1) return false;
    // The simplified interface reports failures in the record instead of jumping out of us.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_stdio(&image, stream, 0, rgb, 3 * width, nullptr);
    png_image_free(&image);
    return ok != 0;
}

}  // namespace tracer
