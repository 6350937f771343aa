// Feeds arbitrary bytes to the BMP reader as a file. Whatever the bytes, the reader must
// refuse them through the abort path or read them, never touch memory it does not own,
// give back everything it allocated, and leave an image every lookup can use safely.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/images/bmp_reader.h"
#include "tracer/images/image.h"
#include "tracer/images/image_map.h"

namespace {

void silent(int, const char*, void*) {}

const std::string& scratch_path() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/fuzz_read_bmp_" +
               std::to_string(getpid()) + ".bmp";
    }();
    return path;
}

bool write_scratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratch_path().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

// Every pixel of a small image, and a grid of points in every projection and lookup mode.
void exercise(tracer::Image& image) {
    tracer::Colour sink;
    if (long(image.width) * image.height <= 4096)
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                tracer::image_lookup(image, x + 0.5, y + 0.5, sink);
    (void)tracer::image_is_opaque(image);

    const int map_types[] = {tracer::kPlanarMap, tracer::kSphericalMap, tracer::kCylindricalMap,
                             tracer::kToroidalMap};
    const int modes[] = {tracer::kNoInterpolation, tracer::kBilinearInterpolation,
                         tracer::kNormalizedDistanceInterpolation};
    image.major_radius = 0.5;
    for (int once = 0; once < 2; ++once) {
        image.once = std::uint8_t(once);
        for (int map_type : map_types) {
            image.map_type = map_type;
            for (int mode : modes) {
                image.interpolation = mode;
                for (int i = 0; i < 5; ++i) {
                    for (int j = 0; j < 5; ++j) {
                        const tracer::Vector3 point{-0.6 + 0.55 * i, 1.4 - 0.55 * j, 0.3 * (i - j)};
                        tracer::image_map_colour(image, point, sink);
                        (void)tracer::material_map_index(image, point, 3);
                        (void)tracer::image_pattern_value(image, point);
                        tracer::Vector3 normal{0.0, 1.0, 0.0};
                        tracer::bump_map(image, 1.0, point, normal);
                    }
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracer::set_message_output(silent, nullptr);
    if (!write_scratch(data, size)) return 0;
    const long blocks = tracer::allocation_stats().blocks;
    tracer::Image* image = tracer::create_image();
    try {
        tracer::read_bmp(*image, scratch_path());
        exercise(*image);
    } catch (const tracer::RenderAbort&) {
        // A refused file leaves no pixels behind in the image.
        if (image->rows.indices != nullptr || image->colour_map != nullptr) std::abort();
    }
    tracer::release_image(image);
    if (tracer::allocation_stats().blocks != blocks) std::abort();
    return 0;
}
