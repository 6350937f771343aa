// Image lookups per interpolation mode, for palette and 8-bit colour images: one lookup per
// iteration, so the time per iteration is the time per lookup.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/images/image.h"
#include "tracer/images/image_map.h"

namespace {

// Positions below span 0 to 256 on both axes.
constexpr int kSide = 256;

// With palette set, pixels are 8-bit indices into a 256-entry colour map; otherwise each pixel
// holds separate red, green and blue bytes.
tracer::Image* make_image(bool palette) {
    tracer::Image* image = tracer::create_image();
    tracer::set_image_size(*image, kSide, kSide);
    if (palette) {
        image->colour_map = static_cast<tracer::ImageColour*>(
            tracer::tracer_calloc(256, sizeof(tracer::ImageColour), "BMP color map"));
        image->colour_count = 256;
        for (int i = 0; i < 256; ++i)
            image->colour_map[i] = {std::uint16_t(i), std::uint16_t(255 - i), std::uint16_t(i / 2),
                                    0, 0};
    }
    tracer::allocate_image_rows(*image, false);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            // Steps of 7 per column and 13 per row modulo 256, so neighbouring pixels differ and
            // every interpolation mode has something to blend; e.g. pixel (1, 1) gets 20.
            const auto value = std::uint8_t((x * 7 + y * 13) & 0xFF);
            if (palette) {
                image->rows.indices[y][x] = value;
            } else {
                image->rows.lines[y].red[x] = value;
                image->rows.lines[y].green[x] = std::uint8_t(value ^ 0x55);
                image->rows.lines[y].blue[x] = std::uint8_t(255 - value);
            }
        }
    }
    return image;
}

// Positions spread over the image by the tracer's own style of generator.
std::vector<tracer::ImagePosition> positions() {
    // A power of two, so the mask in the loop wraps the index.
    std::vector<tracer::ImagePosition> out(4096);
    std::uint32_t seed = 1;
    auto next = [&seed] {
        seed = seed * 1812433253u + 12345u;
        // The top 15 bits of each step over 32768 give a value in [0, 1), then scaled by kSide.
        return double((seed >> 16) & 0x7FFF) / 32768.0;
    };
    for (auto& p : out) p = {next() * kSide, next() * kSide};
    return out;
}

void BM_ImageLookup(benchmark::State& state) {
    tracer::Image* image = make_image(state.range(1) != 0);
    image->interpolation = int(state.range(0));
    const std::vector<tracer::ImagePosition> points = positions();
    std::size_t k = 0;
    for (auto _ : state) {
        tracer::Colour colour;
        // k & 4095 cycles through all 4096 positions.
        const tracer::ImagePosition& p = points[k++ & 4095];
        benchmark::DoNotOptimize(tracer::image_lookup(*image, p.x, p.y, colour));
        benchmark::DoNotOptimize(colour);
    }
    state.SetLabel(std::string(state.range(1) != 0 ? "palette" : "colour") + " interpolation " +
                   std::to_string(state.range(0)));
    tracer::release_image(image);
}
// Six runs: interpolation 0, 2 and 4, each for colour and palette images.
BENCHMARK(BM_ImageLookup)->ArgsProduct({{0, 2, 4}, {0, 1}})->ArgNames({"interpolation", "palette"});

}  // namespace

BENCHMARK_MAIN();
