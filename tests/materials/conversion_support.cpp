/*
 * Test helpers that build material trees through the tree's add commands, write small 24-bit BMP
 * images, work out where a camera ray meets a sphere, and render one sphere through the test
 * render host. The builders stack up: add checks each command's result, add_solid and
 * add_glow_finish fill the panels of items that add made, and add_solid_material chains them under
 * a new material root. render_sphere takes the texture and interior from the parser by material
 * name, so the parser must already know that name. Its plotted pixels are looked up with
 * RenderedSphere::at, and tests can compare them with the hit points pixel_hit computes.
 */
#include "conversion_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tracer/interior/interior.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"
#include "tracer/shapes/sphere.h"

namespace materials_test {

using namespace materials;

MaterialTreeItem* add(MaterialTree& tree, MaterialTreeItem* parent, int command) {
    MaterialTreeItem* item = tree.run_add_command(parent, command);
    // A null result records a failure, but the test goes on and the null item is still returned to
    // the caller.
    EXPECT_NE(item, nullptr) << "command " << command;
    return item;
}

MaterialTreeItem* add_solid(MaterialTree& tree, MaterialTreeItem* parent, int red, int green, int blue, int command) {
    MaterialTreeItem* solid = add(tree, parent, command);
    // The new item must carry a CSelectColor panel; the colour is stored packed, as pack_rgb makes
    // it.
    solid->node->panel<CSelectColor>()->colour = pack_rgb(red, green, blue);
    return solid;
}

MaterialTreeItem* add_glow_finish(MaterialTree& tree, MaterialTreeItem* standard) {
    MaterialTreeItem* finish = add(tree, standard, 25303);
    CFinishDlg* panel = finish->node->panel<CFinishDlg>();
    panel->ambient = 1.0f;
    panel->diffuse = 0.0f;
    panel->reflection = 0.0f;
    panel->crand = 0.0f;
    panel->phong = 0.0f;
    panel->specular = 0.0f;
    return finish;
}

MaterialTreeItem* add_solid_material(MaterialTree& tree, const std::string& name, int red, int green, int blue,
                                     bool glow) {
    // The chain is material root, then a standard texture, then a pigment, then a solid colour
    // made with add_solid's default command. The finish is a second child of the standard texture
    // and is added only for glow.
    MaterialTreeItem* material = tree.add_material(kMaterialNode, name);
    MaterialTreeItem* standard = add(tree, material, 25680);
    add_solid(tree, add(tree, standard, 25301), red, green, blue);
    if (glow) add_glow_finish(tree, standard);
    return material;
}

void write_bmp(const std::filesystem::path& path, int width, int height, const std::vector<std::uint32_t>& pixels) {
    // Each BMP row is padded to a multiple of four bytes: width 5 gives 15 bytes, rounded up to
    // 16.
    const int row = (width * 3 + 3) / 4 * 4;
    // The 54 bytes are a 14-byte file header and a 40-byte info header; the zero fill leaves
    // compression and the unused header fields at 0.
    std::vector<std::uint8_t> bytes(54 + std::size_t(row) * std::size_t(height), 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    // Total file size, pixel data offset 54, info header size 40, then width and height. A
    // positive height marks bottom-up rows. Plane count 1 and 24 bits per pixel follow.
    put32(2, std::uint32_t(bytes.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < height; ++y) {
        // Rows are stored from the bottom up.
        const std::size_t line = 54 + std::size_t(row) * std::size_t(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = pixels[std::size_t(y * width + x)];
            // BMP pixels are stored blue, green, red, the reverse of the packed order.
            bytes[line + std::size_t(x) * 3 + 0] = std::uint8_t(blue_of(c));
            bytes[line + std::size_t(x) * 3 + 1] = std::uint8_t(green_of(c));
            bytes[line + std::size_t(x) * 3 + 2] = std::uint8_t(red_of(c));
        }
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

bool pixel_hit(int x, int y, int width, int height, const tracer::Vector3& centre, double radius,
               tracer::Vector3& hit) {
    // The camera aims through pixel centres: right = width / height along x, up = 1 along y.
    const double sx = (x + 0.5) / width - 0.5;
    const double sy = (height - 0.5 - y) / height - 0.5;
    const tracer::Vector3 d{sx * width / height, sy, 1.0};
    // The ray starts at the origin, so |t·d − centre|² = radius² is a quadratic a t² + b t + c =
    // 0; the smaller root is the nearer meeting point.
    const double a = tracer::dot(d, d);
    const double b = -2.0 * tracer::dot(d, centre);
    const double c = tracer::dot(centre, centre) - radius * radius;
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return false;
    const double t = (-b - std::sqrt(disc)) / (2.0 * a);
    hit = d * t;
    return true;
}

// Searches linearly through the plotted pixels. A position that was never plotted gets a shared
// static pixel with every field at -1.
const tracer_test::PlottedPixel& RenderedSphere::at(int x, int y) const {
    for (const auto& p : pixels)
        if (p.x == x && p.y == y) return p;
    static const tracer_test::PlottedPixel none{-1, -1, -1, -1, -1, -1};
    return none;
}

RenderedSphere render_sphere(TextureTreeParser& parser, const std::string& name, const tracer::Vector3& centre,
                             double radius, int width, int height) {
    tracer_test::ScratchDirectory scratch;
    tracer_test::TestHost host;
    host.width = width;
    host.height = height;
    // Keeps the render in memory: only the pixels the host records are used.
    host.options = [] { tracer::g_options.output_to_file = false; };
    // Captures by reference, so it runs inside run_render while parser, centre and radius are
    // still alive. The bounding box is computed after centre and radius are set, and the object is
    // post-processed before it is linked into the scene.
    host.scene = [&] {
        tracer::Sphere* sphere = tracer::create_sphere();
        sphere->centre = centre;
        sphere->radius = radius;
        tracer::compute_sphere_bbox(sphere);
        sphere->type |= tracer::kTypeHasMaterial;
        tracer::add_texture_layer(sphere->texture, parser.GetTexture(name));
        sphere->interior = parser.GetInterior(name);
        tracer::post_process_object(sphere);
        tracer::link_object_to_scene(sphere);
    };
    host.run_render();
    // A render that aborts would leave the pixels incomplete, so every sphere render must finish
    // with zero aborts.
    EXPECT_EQ(host.aborts, 0);
    RenderedSphere result;
    result.pixels = host.plotted;
    result.width = width;
    result.height = height;
    return result;
}

}  // namespace materials_test
