/*
 * Checks the image record's lifecycle and layout: the defaults create_image sets, reference
 * counting through share_image and release_image, the zeroed row storage allocate_image_rows
 * builds for each image kind, and the rules image_is_opaque applies. Memory checks compare
 * allocation_stats().blocks before and after a record's life, so any block release_image leaves
 * behind fails the test.
 */
#include "tracer/images/image.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tracer/core/memory.h"

namespace tracer {
namespace {

TEST(Image, DefaultsOfANewRecord) {
    Image* image = create_image();
    EXPECT_EQ(image->references, 1);
    EXPECT_EQ(image->map_type, kPlanarMap);
    EXPECT_EQ(image->interpolation, kNoInterpolation);
    EXPECT_EQ(image->gradient, (Vector3{1.0, -1.0, 0.0}));
    EXPECT_EQ(image->once, 0);
    EXPECT_EQ(image->use_index, 0);
    EXPECT_EQ(image->colour_map, nullptr);
    EXPECT_EQ(image->rows.indices, nullptr);
    release_image(image);
}

// The order is the point. Sharing returns the same pointer and raises the count to 2; the first
// release only lowers it and leaves the rows in place; the second release frees the rows and the
// colour map, so the block count returns to its start. Both calls accept null, and share_image
// returns null for it.
TEST(Image, LastReferenceFreesRowsAndColourMap) {
    const long blocks = allocation_stats().blocks;
    Image* image = create_image();
    set_image_size(*image, 3, 2);
    image->colour_map =
        static_cast<ImageColour*>(tracer_calloc(2, sizeof(ImageColour), "BMP color map"));
    image->colour_count = 2;
    allocate_image_rows(*image, false);
    EXPECT_EQ(share_image(image), image);
    EXPECT_EQ(image->references, 2);
    release_image(image);
    EXPECT_EQ(image->references, 1);
    EXPECT_NE(image->rows.indices, nullptr);
    release_image(image);
    EXPECT_EQ(allocation_stats().blocks, blocks);
    EXPECT_EQ(share_image(nullptr), nullptr);
    release_image(nullptr);
}

// The kind follows format_flags: the 16-bit flag gives Colour16, adding the grey flag gives
// Grey16, and the grey flag alone stays Colour8. Each case checks that the last pixel of the last
// row is zero and that freeing returns every block.
TEST(Image, RowsFollowTheKindAndAreZeroed) {
    struct Case {
        std::uint32_t flags;
        bool alpha;
        ImageKind kind;
    };
    const Case cases[] = {
        {0, false, ImageKind::Colour8},
        {0, true, ImageKind::Colour8},
        {kImage16BitFlag, true, ImageKind::Colour16},
        {kImage16BitFlag | kImageGreyFlag, false, ImageKind::Grey16},
        {kImageGreyFlag, false, ImageKind::Colour8},  // grey only means something with 16 bits
    };
    for (const Case& c : cases) {
        const long blocks = allocation_stats().blocks;
        Image* image = create_image();
        image->format_flags = c.flags;
        set_image_size(*image, 4, 3);
        allocate_image_rows(*image, c.alpha);
        ASSERT_EQ(image_kind(*image), c.kind);
        if (c.kind == ImageKind::Colour8) {
            const ImageLine& last = image->rows.lines[2];
            EXPECT_EQ(last.alpha != nullptr, c.alpha);
            EXPECT_EQ(last.blue[3], 0);
            last.blue[3] = 7;  // the planes of a row do not overlap
            EXPECT_EQ(last.green[3], 0);
        }
        if (c.kind == ImageKind::Colour16) {
            EXPECT_EQ(image->rows.lines16[2].alpha[3], 0);
        }
        if (c.kind == ImageKind::Grey16) {
            EXPECT_EQ(image->rows.grey16[2][3], 0);
        }
        release_image(image);
        EXPECT_EQ(allocation_stats().blocks, blocks);
    }
}

// A palette image is opaque unless an entry has filter or transmit, and filter_all does not count
// for it. A colour or grey image turns non-opaque with any nonzero alpha sample or a nonzero
// filter_all or transmit_all; an alpha plane that is all zero still counts as opaque.
TEST(Image, OpacityRules) {
    struct Case {
        const char* what;
        std::function<void(Image&)> make;
        bool opaque;
    };
    // Only entry 2 gets filter or transmit, so the opacity check has to look past entry 0.
    auto palette = [](Image& image, int filter, int transmit) {
        image.colour_map =
            static_cast<ImageColour*>(tracer_calloc(3, sizeof(ImageColour), "BMP color map"));
        image.colour_count = 3;
        image.colour_map[2].filter = std::uint16_t(filter);
        image.colour_map[2].transmit = std::uint16_t(transmit);
        allocate_image_rows(image, false);
    };
    auto colour = [](Image& image, std::uint32_t flags, bool alpha) {
        image.format_flags = flags;
        allocate_image_rows(image, alpha);
    };
    const std::vector<Case> cases = {
        {"palette without filter or transmit", [&](Image& i) { palette(i, 0, 0); }, true},
        {"palette entry with filter", [&](Image& i) { palette(i, 1, 0); }, false},
        {"palette entry with transmit", [&](Image& i) { palette(i, 0, 255); }, false},
        {"palette ignores filter_all",
         [&](Image& i) {
             palette(i, 0, 0);
             i.filter_all = 0.5;
         },
         true},
        {"colour without alpha", [&](Image& i) { colour(i, 0, false); }, true},
        {"colour with zero alpha", [&](Image& i) { colour(i, 0, true); }, true},
        {"colour with some alpha",
         [&](Image& i) {
             colour(i, 0, true);
             // A single nonzero sample, at row 1, column 2, is enough.
             i.rows.lines[1].alpha[2] = 1;
         },
         false},
        {"16-bit colour with some alpha",
         [&](Image& i) {
             colour(i, kImage16BitFlag, true);
             i.rows.lines16[0].alpha[0] = 9;
         },
         false},
        {"colour with filter_all",
         [&](Image& i) {
             colour(i, 0, false);
             i.filter_all = 0.1;
         },
         false},
        {"colour with transmit_all",
         [&](Image& i) {
             colour(i, 0, false);
             i.transmit_all = 0.1;
         },
         false},
        {"16-bit grey", [&](Image& i) { colour(i, kImage16BitFlag | kImageGreyFlag, false); },
         true},
        {"16-bit grey with transmit_all",
         [&](Image& i) {
             colour(i, kImage16BitFlag | kImageGreyFlag, false);
             i.transmit_all = 1;
         },
         false},
    };
    for (const Case& c : cases) {
        Image* image = create_image();
        set_image_size(*image, 3, 2);
        c.make(*image);
        EXPECT_EQ(image_is_opaque(*image), c.opaque) << c.what;
        release_image(image);
    }
}

}  // namespace
}  // namespace tracer
