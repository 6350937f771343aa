#pragma once
// Building material trees in tests, small BMP files, and rendering a sphere with a converted
// material.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "materials/colour_panel.h"
#include "materials/material_tree.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"
#include "materials/texture_tree_parser.h"
#include "test_support.h"
#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace materials_test {

using materials::MaterialTree;
using materials::MaterialTreeItem;

// Runs an add command and insists that it creates a node.
MaterialTreeItem* add(MaterialTree& tree, MaterialTreeItem* parent, int command);

// A solid colour child of a pigment (or of a block pattern with colours).
MaterialTreeItem* add_solid(MaterialTree& tree, MaterialTreeItem* parent, int red, int green, int blue,
                            int command = 25310);

// A finish whose ambient 1 and nothing else shows the pigment as it is under the white
// ambient light of a scene without lights.
MaterialTreeItem* add_glow_finish(MaterialTree& tree, MaterialTreeItem* standard);

// A material "name" with one standard texture: a pigment of one solid colour.
MaterialTreeItem* add_solid_material(MaterialTree& tree, const std::string& name, int red, int green, int blue,
                                     bool glow);

// Writes a 24-bit BMP whose pixels are given row by row from the top, as packed red-green-blue.
void write_bmp(const std::filesystem::path& path, int width, int height, const std::vector<std::uint32_t>& pixels);

// Colour channel as the render reports it.
inline int channel(double value) { return int(value * 255.0); }
inline double byte_colour(int byte) { return float(byte / 255.0); }

// Where the camera ray of pixel (x, y) of a width × height render first meets the sphere, or
// false for a miss (default camera at the origin looking along +z).
bool pixel_hit(int x, int y, int width, int height, const tracer::Vector3& centre, double radius,
               tracer::Vector3& hit);

struct RenderedSphere {
    std::vector<tracer_test::PlottedPixel> pixels;
    int width = 0;
    int height = 0;
    const tracer_test::PlottedPixel& at(int x, int y) const;
};

// Renders the sphere (centre, radius) wearing the parser's texture and interior of the
// material name, through a render host.
RenderedSphere render_sphere(materials::TextureTreeParser& parser, const std::string& name,
                             const tracer::Vector3& centre, double radius, int width = 8, int height = 6);

}  // namespace materials_test
