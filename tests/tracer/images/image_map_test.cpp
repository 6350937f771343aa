/*
 * Checks the image-mapping functions against small hand-built images. map_image turns a 3-D point
 * into a pixel position under planar, spherical, cylindrical and toroidal projections, and
 * image_lookup reads a colour and a palette index there under each interpolation mode.
 * image_map_colour, material_map_index, image_pattern_value and bump_map are checked for the
 * colour, material slot, pattern value and tilted normal they give at a point. The builders below
 * make palette, 8-bit colour and size-only images, each held by an ImagePtr so release_image runs
 * when a case ends. Most tests loop over a table of cases and attach the case text to every
 * failure.
 */
#include "tracer/images/image_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {
namespace {

using tracer_test::MessageRecorder;

// Lets std::unique_ptr hand images back through release_image instead of delete, which drops the
// one reference create_image gives out.
struct ImageDeleter {
    void operator()(Image* image) const { release_image(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// A palette image from its indices, top row first; entry i is (i, 2i, 3i) with no filter.
ImagePtr palette_image(const std::vector<std::vector<int>>& rows, int colour_count) {
    // The size is set first because the colour map and rows filled below are indexed by the
    // image's width and height.
    ImagePtr image(create_image());
    set_image_size(*image, int(rows[0].size()), int(rows.size()));
    // The colour map comes from tracer_calloc, like the rows, so release_image can free both;
    // image_test checks that the block count returns to its start.
    image->colour_map = static_cast<ImageColour*>(
        tracer_calloc(std::size_t(colour_count), sizeof(ImageColour), "BMP color map"));
    image->colour_count = colour_count;
    for (int i = 0; i < colour_count; ++i)
        image->colour_map[i] = {std::uint16_t(i), std::uint16_t(2 * i), std::uint16_t(3 * i), 0, 0};
    allocate_image_rows(*image, false);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x) image->rows.indices[y][x] = std::uint8_t(rows[y][x]);
    return image;
}

// An 8-bit colour image from its red values, top row first; green and blue are 0.
ImagePtr red_image(const std::vector<std::vector<int>>& rows, bool alpha = false) {
    ImagePtr image(create_image());
    set_image_size(*image, int(rows[0].size()), int(rows.size()));
    // Each row of rows.lines has separate red, green and blue planes, plus alpha when asked. They
    // start at zero, so only red needs writing.
    allocate_image_rows(*image, alpha);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            image->rows.lines[y].red[x] = std::uint8_t(rows[y][x]);
    return image;
}

// An image of the given size for projection tests; the pixels are never read.
ImagePtr sized_image(int width, int height) {
    // No rows are allocated, because map_image only needs the width and height.
    ImagePtr image(create_image());
    set_image_size(*image, width, height);
    return image;
}

// Each case builds a fresh 4 × 2 image, applies its setter and checks the pixel position. Planar
// trace: u = 0.3 gives 0.3 × 4 + 0.001 = 1.201, and v = 0.2 gives 0.2 × 2 + 0.001 = 0.401, flipped
// to 2 − 0.401 = 1.599.
TEST(MapImage, ProjectionsPlaceThePointWhereExpected) {
    struct Case {
        const char* what;
        std::function<void(Image&)> set;
        Vector3 point;
        double x, y;
    };
    // The default gradient (1, −1, 0), checked in image_test, feeds x into u and y into v.
    auto planar = [](Image&) {};
    auto spherical = [](Image& i) { i.map_type = kSphericalMap; };
    auto cylindrical = [](Image& i) { i.map_type = kCylindricalMap; };
    // Major radius 2 puts the core circle 2 from the y axis, and the tube points below lie 1 away
    // from that circle.
    auto toroidal = [](Image& i) {
        i.map_type = kToroidalMap;
        i.major_radius = 2.0;
    };
    // Image 4 × 2; every coordinate is shifted by 0.001 before v is flipped.
    const std::vector<Case> cases = {
        {"planar: x to the right, y up the picture", planar, {0.3, 0.2, 0.0}, 1.201, 1.599},
        {"planar: higher y is nearer the top row", planar, {0.3, 0.9, 5.0}, 1.201, 0.199},
        {"planar: repeats to the left", planar, {-0.1, 0.2, 0.0}, 3.601, 1.599},
        {"planar: repeats to the right", planar, {1.3, 0.2, 0.0}, 1.201, 1.599},
        {"planar: z axis feeding u",
         [](Image& i) {
             // Only z contributes, to u: 0.5 × 4 + 0.001 = 2.001. v is 0, so its position 0.001
             // flips to 1.999.
             i.gradient = {0.0, 0.0, 1.0};
         },
         {0.7, 0.7, 0.5},
         2.001,
         1.999},
        {"planar: y feeding u and z feeding v",
         [](Image& i) {
             // u comes from y: 0.5 × 4 + 0.001 = 2.001. v comes from z: 0.25 × 2 + 0.001 = 0.501,
             // which flips to 1.499.
             i.gradient = {0.0, 2.0, -1.0};
         },
         {0.7, 0.5, 0.25},
         2.001,
         1.499},
        {"planar: offsets",
         [](Image& i) {
             // Offsets are in pixels: x = 1.2 + 1.0 + 0.001 = 2.201, and y = 2 − (0.4 + 0.5 +
             // 0.001) = 1.099.
             i.offset_u = 1.0;
             i.offset_v = 0.5;
         },
         {0.3, 0.2, 0.0},
         2.201,
         1.099},
        {"unknown map type projects as planar",
         [](Image& i) { i.map_type = 7; },
         {0.3, 0.2, 0.0},
         1.201,
         1.599},
        {"spherical: +x", spherical, {1.0, 0.0, 0.0}, 0.001, 0.999},
        {"spherical: +z is a quarter turn", spherical, {0.0, 0.0, 1.0}, 1.001, 0.999},
        {"spherical: -x is half a turn", spherical, {-2.0, 0.0, 0.0}, 2.001, 0.999},
        {"spherical: -z is three quarters", spherical, {0.0, 0.0, -1.0}, 3.001, 0.999},
        {"spherical: 45 degrees north", spherical, {1.0, 1.0, 0.0}, 0.001, 0.499},
        {"cylindrical: height", cylindrical, {1.0, 0.25, 0.0}, 0.001, 1.499},
        {"cylindrical: around and up", cylindrical, {0.0, 0.5, -3.0}, 3.001, 0.999},
        {"cylindrical: repeats upwards", cylindrical, {1.0, 1.25, 0.0}, 0.001, 1.499},
        {"toroidal: outer equator", toroidal, {3.0, 0.0, 0.0}, 0.001, 0.999},
        {"toroidal: top of the tube", toroidal, {2.0, 1.0, 0.0}, 0.001, 0.499},
        {"toroidal: bottom of the tube", toroidal, {2.0, -1.0, 0.0}, 0.001, 1.499},
        {"toroidal: around the ring", toroidal, {0.0, 0.0, 3.0}, 1.001, 0.999},
        {"toroidal: on the core circle", toroidal, {2.0, 0.0, 0.0}, 0.001, 1.999},
        {"a coordinate a rounding error below 0 is on the seam",
         [](Image& i) { i.offset_u = -0.001; },
         {-1e-17, 0.2, 0.0},
         0.0,
         1.599},
    };
    // Wrap trace for the left repeat: −0.1 × 4 + 0.001 = −0.399, plus the width 4, gives 3.601.
    // The seam case expects 0.0 within 1e-9, not a value near 4, so a result a rounding error
    // below zero must not be wrapped.
    for (const Case& c : cases) {
        ImagePtr image = sized_image(4, 2);
        c.set(*image);
        ImagePosition p;
        // Spherical +z lands at x 1.001 because a quarter turn is a quarter of the width 4. The
        // equator is v = 0.5, position 1.001, which flips to 0.999.
        ASSERT_TRUE(map_image(c.point, *image, p)) << c.what;
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.what;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.what;
    }
}

// With once set, a point whose position falls past the width or height gives false instead of
// repeating. The 4.0 offset pushes x to 5.201, past the width. A point at the centre of a sphere
// gives false even though once is not set.
TEST(MapImage, OnceOnlyImagesHaveAnOutside) {
    struct Case {
        const char* what;
        std::function<void(Image&)> set;
        Vector3 point;
        bool inside;
    };
    auto once = [](Image& i) { i.once = 1; };
    const std::vector<Case> cases = {
        {"inside", once, {0.3, 0.2, 0.0}, true},
        {"left of the image", once, {-0.1, 0.2, 0.0}, false},
        {"right of the image", once, {1.5, 0.2, 0.0}, false},
        {"above the image", once, {0.3, 1.2, 0.0}, false},
        {"pushed out by the offset",
         [](Image& i) {
             i.once = 1;
             i.offset_u = 4.0;
         },
         {0.3, 0.2, 0.0},
         false},
        {"cylinder above",
         [](Image& i) {
             i.once = 1;
             i.map_type = kCylindricalMap;
         },
         {1.0, 1.5, 0.0},
         false},
        {"cylinder inside",
         [](Image& i) {
             i.once = 1;
             i.map_type = kCylindricalMap;
         },
         {1.0, 0.5, 0.0},
         true},
        {"centre of a sphere",
         [](Image& i) { i.map_type = kSphericalMap; },
         {0.0, 0.0, 0.0},
         false},
    };
    for (const Case& c : cases) {
        ImagePtr image = sized_image(4, 2);
        c.set(*image);
        ImagePosition p;
        EXPECT_EQ(map_image(c.point, *image, p), c.inside) << c.what;
    }
}

// A NaN point cannot become a pixel index: map_image reports the out-of-range message, which the
// recorder keeps, and throws RenderAbort.
TEST(MapImage, NonFinitePointIsOutOfRange) {
    ImagePtr image = sized_image(4, 2);
    MessageRecorder recorder;
    ImagePosition p;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(map_image({nan, 0.0, 0.0}, *image, p), RenderAbort);
    EXPECT_TRUE(recorder.contains("Picture index out of range.\n")) << recorder.all();
}

// Every case reads the 2 × 2 red image {{10, 20}, {30, 40}}, and a colour image returns −1 as its
// index. Without interpolation the position is truncated, so (1.9, 1.2) reads pixel (1, 1), which
// is 40.
TEST(ImageLookup, InterpolationModes) {
    struct Case {
        const char* what;
        int interpolation;
        bool once;
        double x, y;
        double red;  // in 0..255
    };
    // a and b are reciprocals of squared distances from (0.25, 1.5): 0.25² + 0.5² = 0.3125 and
    // 0.75² + 0.5² = 0.8125. The column nearer in x (10 and 30) weighs a.
    const double a = 1 / 0.3125, b = 1 / 0.8125;
    const std::vector<Case> cases = {
        {"none: the pixel under the point", kNoInterpolation, false, 0.5, 0.5, 10},
        {"none: truncates", kNoInterpolation, false, 1.9, 1.2, 40},
        {"unknown mode looks up without interpolation", 3, false, 1.9, 1.2, 40},
        {"bilinear: the reference corner is the pixel above", kBilinearInterpolation, false, 0.25,
         1.5, 0.375 * 10 + 0.125 * 20 + 0.375 * 30 + 0.125 * 40},
        {"bilinear: corners wrap around", kBilinearInterpolation, false, 1.5, 0.5, 25},
        {"bilinear: corners clamp when once", kBilinearInterpolation, true, 1.5, 0.5, 20},
        {"normalized distance", kNormalizedDistanceInterpolation, false, 0.25, 1.5,
         (10 * a + 20 * b + 30 * a + 40 * b) / (2 * a + 2 * b)},
        {"normalized distance on a pixel takes that pixel", kNormalizedDistanceInterpolation, false,
         1.0, 1.0, 20},
    };
    // Wrapping corners give each of the four pixels weight 0.25, so (1.5, 0.5) reads 25. Once
    // clamps corners past the edge instead and gives 20.
    for (const Case& c : cases) {
        ImagePtr image = red_image({{10, 20}, {30, 40}});
        image->interpolation = c.interpolation;
        image->once = c.once;
        Colour colour;
        EXPECT_EQ(image_lookup(*image, c.x, c.y, colour), -1) << c.what;
        // Samples scale from 0..255 to 0..1, so the bilinear expectation 3.75 + 2.5 + 11.25 + 5 =
        // 22.5 is compared as 22.5 / 255.
        EXPECT_NEAR(colour.red, c.red / 255.0, 1e-6) << c.what;
        EXPECT_EQ(colour.green, 0.0f) << c.what;
    }
}

// Pixel (1, 1) holds index 4, whose entry is (4, 8, 12) with filter 51 and transmit 255. The
// lookup returns 4, adds 4/255, 8/255 and 12/255 to the colour channels, and gives filter 51/255 =
// 0.2 and transmit 1.
TEST(ImageLookup, PaletteChannelsAndTheIndexReturned) {
    ImagePtr image = palette_image({{1, 2}, {3, 4}}, 5);
    image->colour_map[4].filter = 51;
    image->colour_map[4].transmit = 255;
    image->filter_all = 0.5;  // only for images without a palette
    Colour colour{0.25f, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_EQ(image_lookup(*image, 1.5, 1.5, colour), 4);
    EXPECT_FLOAT_EQ(colour.red, 0.25f + 4 / 255.0f);  // adds to what was there
    EXPECT_FLOAT_EQ(colour.green, 8 / 255.0f);
    EXPECT_FLOAT_EQ(colour.blue, 12 / 255.0f);
    EXPECT_FLOAT_EQ(colour.filter, 0.2f);
    EXPECT_FLOAT_EQ(colour.transmit, 1.0f);

    // With interpolation, the index of the corner weighing most.
    image->interpolation = kBilinearInterpolation;
    Colour blended;
    // The blended colour is not checked here. Only the returned index is, and it comes from the
    // single corner weighing most rather than from any blend.
    EXPECT_EQ(image_lookup(*image, 0.8, 1.9, blended), 4);
    image->interpolation = kNormalizedDistanceInterpolation;
    EXPECT_EQ(image_lookup(*image, 0.1, 1.05, blended), 1);
}

// This is one 8-bit pixel with alpha. Red 255 and green 51 read as 1.0 and 0.2, filter is
// filter_all alone (0.25), and transmit is alpha 102/255 = 0.4 plus transmit_all 0.5, giving 0.9.
TEST(ImageLookup, ColourImagesAddAlphaFilterAllAndTransmitAll) {
    ImagePtr image = red_image({{255}}, true);
    image->rows.lines[0].green[0] = 51;
    image->rows.lines[0].alpha[0] = 102;
    image->filter_all = 0.25;
    image->transmit_all = 0.5;
    Colour colour;
    EXPECT_EQ(image_lookup(*image, 0.5, 0.5, colour), -1);
    EXPECT_FLOAT_EQ(colour.red, 1.0f);
    EXPECT_FLOAT_EQ(colour.green, 0.2f);
    EXPECT_FLOAT_EQ(colour.filter, 0.25f);
    EXPECT_FLOAT_EQ(colour.transmit, 0.9f);
}

// 16-bit samples are divided by 65535. Grey 13107 gives 0.2 in all three colour channels; in the
// plane image, blue 65535 gives 1.0 and alpha 26214 gives transmit 0.4.
TEST(ImageLookup, SixteenBitSamples) {
    ImagePtr grey(create_image());
    // format_flags are set before allocate_image_rows because the row layout it builds follows the
    // image kind those flags give.
    grey->format_flags = kImage16BitFlag | kImageGreyFlag;
    set_image_size(*grey, 1, 1);
    allocate_image_rows(*grey, false);
    grey->rows.grey16[0][0] = 13107;
    Colour colour;
    image_lookup(*grey, 0.0, 0.0, colour);
    EXPECT_FLOAT_EQ(colour.red, 0.2f);
    EXPECT_FLOAT_EQ(colour.green, 0.2f);
    EXPECT_FLOAT_EQ(colour.blue, 0.2f);

    ImagePtr planes(create_image());
    planes->format_flags = kImage16BitFlag;
    set_image_size(*planes, 1, 1);
    allocate_image_rows(*planes, true);
    planes->rows.lines16[0].blue[0] = 65535;
    planes->rows.lines16[0].alpha[0] = 26214;
    Colour c16;
    image_lookup(*planes, 0.0, 0.0, c16);
    EXPECT_FLOAT_EQ(c16.red, 0.0f);
    EXPECT_FLOAT_EQ(c16.blue, 1.0f);
    EXPECT_FLOAT_EQ(c16.transmit, 0.4f);
}

// The point (0.3, 0.2) lands on pixel (1, 1) of a 4 × 2 image.
constexpr Vector3 kOnPixel11{0.3, 0.2, 0.0};
// u 1.5 repeats onto an ordinary image but lies outside a once-only one.
constexpr Vector3 kRightOfImage{1.5, 0.2, 0.0};

// image_map_colour overwrites rather than adds: the 9s become exactly (0.4, 0, 0, 0, 0), from red
// 102/255. Outside a once-only image it returns false and sets white with filter 0 and transmit 1.
TEST(ImageMapColour, InsideGivesThePixelOutsideAOnceImageGivesClearWhite) {
    ImagePtr image = red_image({{0, 0, 0, 0}, {0, 102, 0, 0}});
    Colour colour{9.0f, 9.0f, 9.0f, 9.0f, 9.0f};
    EXPECT_TRUE(image_map_colour(*image, kOnPixel11, colour));
    EXPECT_EQ(colour, (Colour{0.4f, 0.0f, 0.0f, 0.0f, 0.0f}));

    image->once = 1;
    EXPECT_FALSE(image_map_colour(*image, kRightOfImage, colour));
    EXPECT_EQ(colour, (Colour{1.0f, 1.0f, 1.0f, 0.0f, 1.0f}));
}

// Pixel (1, 1) carries the index under test in a 256-entry palette. Traces with count 3: index 4
// gives 4 mod 3 = 1 and index 6 gives 0, but index 3 gives 2, the last slot, rather than 0. A
// count of 0 gives −1.
TEST(MaterialMap, IndexWrapsModuloTheCountAndTheCountItselfPicksTheLast) {
    struct Case {
        int index, count, chosen;
    };
    const Case cases[] = {
        {0, 3, 0}, {2, 3, 2}, {3, 3, 2}, {4, 3, 1}, {7, 3, 1}, {6, 3, 0}, {200, 1, 0}, {5, 0, -1},
    };
    for (const Case& c : cases) {
        ImagePtr image = palette_image({{0, 0, 0, 0}, {0, c.index, 0, 0}}, 256);
        EXPECT_EQ(material_map_index(*image, kOnPixel11, c.count), c.chosen)
            << c.index << " of " << c.count;
    }
}

// A colour image's red value is the index (5 of 10 here). Outside a once-only image, the first
// material, 0, is chosen.
TEST(MaterialMap, ColourImagesUseRedAndOutsideIsTheFirst) {
    ImagePtr image = red_image({{0, 0, 0, 0}, {0, 5, 0, 0}});
    EXPECT_EQ(material_map_index(*image, kOnPixel11, 10), 5);
    image->once = 1;
    EXPECT_EQ(material_map_index(*image, kRightOfImage, 10), 0);
}

// Without use_index a palette pattern is the index over 255, so 51 gives 0.2. With use_index it is
// the grey of the entry, weighting red, green and blue by 0.229, 0.587 and 0.114. The white colour
// pixel sums to 0.93, and a point outside a once-only image gives 0.
TEST(ImagePattern, IndexOrGreyValue) {
    ImagePtr palette = palette_image({{0, 0, 0, 0}, {0, 51, 0, 0}}, 256);
    EXPECT_DOUBLE_EQ(image_pattern_value(*palette, kOnPixel11), 0.2);
    palette->use_index = 1;
    // Entry 51 is (51, 102, 153) / 255.
    EXPECT_NEAR(image_pattern_value(*palette, kOnPixel11), 0.229 * 0.2 + 0.587 * 0.4 + 0.114 * 0.6,
                1e-7);

    ImagePtr colour = red_image({{0, 0, 0, 0}, {0, 255, 0, 0}});
    colour->rows.lines[1].green[1] = 255;
    colour->rows.lines[1].blue[1] = 255;
    EXPECT_NEAR(image_pattern_value(*colour, kOnPixel11), 0.229 + 0.587 + 0.114, 1e-7);
    colour->once = 1;
    EXPECT_EQ(image_pattern_value(*colour, kRightOfImage), 0.0);
}

// Pixel (1, 0) has index 5, (0, 1) index 2 and (2, 1) index 3; the point lands on (1.5, 0.5).
class BumpMap : public ::testing::Test {
protected:
    BumpMap() : image_(palette_image({{0, 5, 0}, {2, 0, 3}}, 6)) {}
    // Traced: x = 1.499 / 3 × 3 + 0.001 = 1.5, and y = 2 − (0.7495 × 2 + 0.001) = 0.5.
    const Vector3 point_{(1.5 - 0.001) / 3.0, 0.7495, 0.0};
    // Heights 0.5, 0.2, 0.3: D1 = 0.3, D2 = 0.1.
    const double k_ = 1.0 / std::sqrt(0.25 + 0.01 + 4.0);
    ImagePtr image_;
};

// Pixel colours are single precision, so grey heights carry float rounding.
void expect_vector_near(const Vector3& actual, const Vector3& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-7) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-7) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-7) << what;
}

// A vertical normal takes the fallback frame. y = 0.9995 is near enough to count as straight up
// and gives the same result as 1.0, while −1.0 flips the signs of the y and z parts.
TEST_F(BumpMap, VerticalNormalsUseTheFallbackFrame) {
    struct Case {
        Vector3 normal, expected;
    };
    const Case cases[] = {
        {{0.0, 1.0, 0.0}, {-0.1 * k_, 2.0 * k_, -0.5 * k_}},
        {{0.0, 0.9995, 0.0}, {-0.1 * k_, 2.0 * k_, -0.5 * k_}},  // taken as straight up
        {{0.0, -1.0, 0.0}, {-0.1 * k_, -2.0 * k_, 0.5 * k_}},
    };
    for (const Case& c : cases) {
        Vector3 normal = c.normal;
        bump_map(*image_, 0.1, point_, normal);
        expect_vector_near(normal, c.expected, "normal y " + std::to_string(c.normal.y));
    }
}

// The result keeps 2k along the normal, −(2·D1 − D2)k = −0.5k along T2 and −D2·k = −0.1k along T1.
TEST_F(BumpMap, TiltsWithinTheTangentFrame) {
    Vector3 normal{1.0, 0.0, 0.0};  // T1 = +z, T2 = +y
    bump_map(*image_, 0.1, point_, normal);
    expect_vector_near(normal, {2.0 * k_, -0.5 * k_, -0.1 * k_}, "normal +x");
}

// use_index replaces index heights with the grey of each entry. For entry i that grey is i times
// one fixed grey, so D1 and D2 are again 3 and 1 of that unit, scaled by amount 10. With once set,
// a point outside the image leaves the normal exactly as it was.
TEST_F(BumpMap, GreyHeightsWithUseIndexAndNothingOutside) {
    image_->use_index = 1;
    // Entry i is (i, 2i, 3i) / 255: heights are proportional to the indices again.
    const double grey = (0.229 + 0.587 * 2 + 0.114 * 3) / 255.0;
    const double d1 = 10.0 * grey * 3, d2 = 10.0 * grey;  // amount 10, indices 5, 2, 3
    const double k = 1.0 / std::sqrt((2 * d1 - d2) * (2 * d1 - d2) + d2 * d2 + 4.0);
    Vector3 normal{1.0, 0.0, 0.0};
    bump_map(*image_, 10.0, point_, normal);
    expect_vector_near(normal, {2.0 * k, -(2 * d1 - d2) * k, -d2 * k}, "use_index");

    image_->once = 1;
    Vector3 untouched{0.0, 0.0, 1.0};
    bump_map(*image_, 10.0, {2.0, 0.5, 0.0}, untouched);
    EXPECT_EQ(untouched, (Vector3{0.0, 0.0, 1.0}));
}

}  // namespace
}  // namespace tracer
