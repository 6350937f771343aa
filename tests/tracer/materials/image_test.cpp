// Image-driven material records: pigments, material maps, the image pattern and bump maps
// reach their image and answer as the image does.

#include "tracer/materials/image.h"

#include <gtest/gtest.h>

#include "test_support.h"
#include "tracer/core/memory.h"
#include "tracer/images/image.h"
#include "tracer/images/image_map.h"
#include "tracer/materials/normal.h"
#include "tracer/materials/patterns.h"
#include "tracer/materials/pigment.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/plane.h"

namespace tracer {
namespace {

// 2 × 2 colour image: red, green on the top row, blue, white below.
Image* quadrant_image() {
    // The size is set before allocate_image_rows so that the rows are allocated for 2 × 2 pixels.
    Image* image = create_image();
    set_image_size(*image, 2, 2);
    allocate_image_rows(*image, false);
    // Indexed as colours[y][x][channel], with row 0 being the top row from the description above.
    const std::uint8_t colours[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            // Each row keeps its channels in separate red, green and blue arrays of 8-bit values.
            image->rows.lines[y].red[x] = colours[y][x][0];
            image->rows.lines[y].green[x] = colours[y][x][1];
            image->rows.lines[y].blue[x] = colours[y][x][2];
        }
    return image;
}

// The first four points sit at the centres of the four quadrants of the unit square. The last lies
// outside it and exercises lookups that miss the image.
const Vector3 kPoints[] = {{0.25, 0.75, 0}, {0.75, 0.75, 0}, {0.25, 0.25, 0}, {0.75, 0.25, 0}, {1.6, -0.3, 0}};

// The expected values come from image_map_colour itself, so the test checks that compute_pigment
// passes the lookup and its found flag through unchanged, without depending on how points map to
// pixels.
TEST(ImageRecords, PigmentKindFourColoursLikeItsImage) {
    Pigment* pigment = create_pigment();
    pigment->type = kBitmapPattern;
    pigment->vals.image = quadrant_image();
    for (const Vector3& p : kPoints) {
        Colour expected, actual;
        const bool expected_found = image_map_colour(*pigment->vals.image, p, expected);
        EXPECT_EQ(compute_pigment(actual, pigment, p, nullptr), expected_found);
        EXPECT_EQ(actual, expected);
    }
    // Once-only: outside the image a fully transmitting white that is no colour.
    pigment->vals.image->once = 1;
    Colour outside;
    EXPECT_FALSE(compute_pigment(outside, pigment, {1.6, -0.3, 0}, nullptr));
    // The channels are red, green, blue, filter and transmit: white with transmit 1 and filter 0.
    EXPECT_EQ(outside, (Colour{1, 1, 1, 0, 1}));
    destroy_pigment(pigment);
}

TEST(ImageRecords, PatternAndBumpMapUseTheImage) {
    // The empty first callable builds no scene. The checks run in the second one, inside the
    // render state.
    tracer_test::within_render([] {}, [] {
        PatternHeader header;
        header.type = kImagePattern;
        header.vals.image = quadrant_image();
        TNormal* bumps = create_tnormal();
        bumps->type = kBitmapPattern;
        bumps->amount = 0.8f;
        // The bump record gets its own image through copy_image, and the header's image and the
        // bump record are each released at the end.
        bumps->vals.image = copy_image(header.vals.image);
        for (const Vector3& p : kPoints) {
            // The image pattern's value must equal image_pattern_value on the same image at the
            // same point.
            EXPECT_DOUBLE_EQ(Evaluate_TPat(&header, p, nullptr), image_pattern_value(*header.vals.image, p));
            // bump_map alters the −z normal in place using the record's amount. perturb_normal
            // must return that same normal, normalised.
            Vector3 expected{0, 0, -1};
            bump_map(*header.vals.image, bumps->amount, p, expected);
            Vector3 normal{0, 0, -1};
            perturb_normal(normal, bumps, p, nullptr);
            const Vector3 unit = normalize(expected);
            EXPECT_NEAR(normal.x, unit.x, 1e-9);
            EXPECT_NEAR(normal.y, unit.y, 1e-9);
            EXPECT_NEAR(normal.z, unit.z, 1e-9);
        }
        destroy_tnormal(bumps);
        destroy_image(header.vals.image);
    });
}

TEST(ImageRecords, MaterialMapWalksToTheChosenMaterial) {
    Texture* map = create_texture();
    map->type = kBitmapPattern;
    // A palette image of indices 0..3 picks among three materials: 3 (equal to the count)
    // selects the last one.
    Image* image = create_image();
    // This is a palette image: four zero-filled colour-map entries, with rows that hold indices
    // rather than colour channels.
    image->colour_count = 4;
    image->colour_map = static_cast<ImageColour*>(tracer_calloc(4, sizeof(ImageColour), "BMP color map"));
    set_image_size(*image, 2, 2);
    allocate_image_rows(*image, false);
    image->rows.indices[0][0] = 0;
    image->rows.indices[0][1] = 1;
    image->rows.indices[1][0] = 2;
    image->rows.indices[1][1] = 3;
    map->vals.image = image;
    // The three materials are linked through next_material, with the head in map->materials and
    // the count set to 3. material_map_select walks this chain.
    Texture* materials[3];
    for (int i = 0; i < 3; ++i) materials[i] = create_texture();
    materials[0]->next_material = materials[1];
    materials[1]->next_material = materials[2];
    map->materials = materials[0];
    map->material_count = 3;
    for (const Vector3& p : kPoints) {
        // The pixel holding index 3 can give an index equal to the material count, so min(index,
        // 2) clamps it to the last material, as the description above says.
        const int index = material_map_index(*image, p, 3);
        ASSERT_GE(index, 0);
        EXPECT_EQ(material_map_select(map, p), materials[std::min(index, 2)]);
    }
    destroy_texture(map);
}

TEST(ImageRecords, ImageMappedPlaneShowsTheImage) {
    Colour seen[2], expected[2];
    tracer_test::within_render(
        [] {
            // The plane z = 2 facing the camera, image-mapped and lit by ambient light alone.
            Plane* plane = create_plane();
            // With normal (0, 0, 1) and distance −2, this is the plane z = 2 from the description.
            plane->normal = {0, 0, 1};
            plane->distance = -2;
            plane->type |= kTypeHasMaterial;
            Texture* texture = tracer_test::plain_texture({});
            texture->pigment->type = kBitmapPattern;
            texture->pigment->vals.image = quadrant_image();
            // Diffuse 0, ambient 1 and white ambient light make each pixel's colour equal to the
            // pigment's colour.
            texture->finish->diffuse = 0;
            texture->finish->ambient[0] = texture->finish->ambient[1] = texture->finish->ambient[2] = 1;
            add_texture_layer(plane->texture, texture);
            // The object is post-processed before it is linked into the scene.
            post_process_object(plane);
            link_object_to_scene(plane);
            g_scene.ambient_light = {1, 1, 1, 0, 0};
        },
        [&] {
            // These targets share x and y with the first and fourth quadrant-centre points, placed
            // on the plane, so the rays from the origin hit the plane exactly there.
            const Vector3 targets[2] = {{0.25, 0.75, 2}, {0.75, 0.25, 2}};
            for (int i = 0; i < 2; ++i) {
                seen[i] = tracer_test::trace_from_origin(targets[i]);
                // The expected colour is read inside the render, from the linked object's own
                // pigment image, at the same points the rays hit.
                image_map_colour(*static_cast<const Image*>(g_scene.object_list->texture->pigment->vals.image),
                                 targets[i], expected[i]);
            }
        });
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(seen[i].red, expected[i].red, 1e-5) << i;
        EXPECT_NEAR(seen[i].green, expected[i].green, 1e-5) << i;
        EXPECT_NEAR(seen[i].blue, expected[i].blue, 1e-5) << i;
    }
    // The two samples must differ, which rules out a plane drawn in one uniform colour.
    EXPECT_NE(seen[0], seen[1]);
}

}  // namespace
}  // namespace tracer
