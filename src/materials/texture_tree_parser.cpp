/*
 * Turns the material tree into tracer records: textures, interiors with their media, rainbows and
 * sky spheres, kept in name-keyed caches of the TextureTreeParser singleton. ConvertAll empties
 * the caches, then runs a fresh Converter for each root. The Converter walks the node's children
 * recursively, reads each node's panels (or the panel defaults) and builds pattern types, warp
 * lists, blend maps and images. Records under construction are held by unique_ptr with tracer
 * release functions, so a RenderAbort thrown partway frees them and drops only that root. The
 * getters hand out counted references, borrowed pointers or copies of the cached records.
 */
#include "materials/texture_tree_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "framework/messages.h"
#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"
#include "tracer/atmosphere/rainbow.h"
#include "tracer/atmosphere/sky_sphere.h"
#include "tracer/core/messages.h"
#include "tracer/images/bmp_reader.h"
#include "tracer/images/image.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/texture.h"
#include "tracer/materials/warps.h"
#include "tracer/media/media.h"

namespace materials {

using namespace tracer;

namespace {

// ---- Ownership while a conversion runs -----------------------------------------------------------
// A tracer error unwinds through the conversion; every record not yet handed to its owner is
// released on the way.

struct TextureRelease {
    // Each release functor pairs one record type with the tracer function that frees it, so a
    // unique_ptr can own a record the tracer allocated.
    void operator()(Texture* t) const { destroy_texture(t); }
};
struct PigmentRelease {
    void operator()(Pigment* p) const { destroy_pigment(p); }
};
struct NormalRelease {
    void operator()(TNormal* n) const { destroy_tnormal(n); }
};
struct InteriorRelease {
    void operator()(Interior* i) const { release_interior(i); }
};
struct MediaRelease {
    void operator()(Media* m) const { destroy_media(m); }
};
struct RainbowRelease {
    void operator()(Rainbow* r) const { destroy_rainbow(r); }
};
struct SkyRelease {
    void operator()(SkySphere* s) const { destroy_sky_sphere(s); }
};
using TexturePtr = std::unique_ptr<Texture, TextureRelease>;
using PigmentPtr = std::unique_ptr<Pigment, PigmentRelease>;
using NormalPtr = std::unique_ptr<TNormal, NormalRelease>;
using InteriorPtr = std::unique_ptr<Interior, InteriorRelease>;
using MediaPtr = std::unique_ptr<Media, MediaRelease>;
using RainbowPtr = std::unique_ptr<Rainbow, RainbowRelease>;
using SkyPtr = std::unique_ptr<SkySphere, SkyRelease>;

// Panels a node lacks (a library from elsewhere may leave some out) act at their defaults.
template <class T>
const T& panel_or_default(const MaterialTreeNode& node, const std::string& key = T::static_class().name) {
    // One default-built panel per type, created on first use and shared by all calls. The default
    // key is the class's archive name, so a node's single panel of a type lives under that key.
    // The media conversion passes other keys to read three colour panels from one node.
    static const T defaults;
    const T* panel = node.template panel<T>(key);
    return panel != nullptr ? *panel : defaults;
}

// Blend maps count their entries in 16 bits.
constexpr int kMaxBlendEntries = 32767;

using Children = std::vector<std::unique_ptr<MaterialTreeItem>>;

// The packed colour's channels are scaled from 0..255 and filter and transmit from 0..10000. For
// example, red 255 gives 1.0 and filter 2500 gives 0.25.
Colour solid_colour(const CSelectColor& panel) {
    return Colour{float(red_of(panel.colour) / 255.0), float(green_of(panel.colour) / 255.0),
                  float(blue_of(panel.colour) / 255.0), float(panel.filter / 10000.0),
                  float(panel.transmit / 10000.0)};
}

// Uses the same scaling as solid_colour, applied to one peg of a colour ramp.
Colour peg_colour(const CPeg& peg) {
    return Colour{float(red_of(peg.colour) / 255.0), float(green_of(peg.colour) / 255.0),
                  float(blue_of(peg.colour) / 255.0), float(peg.filter / 10000.0), float(peg.transmit / 10000.0)};
}

// Puts a new blend map of count entries and the type on the header, replacing its map.
BlendMap* replace_blend_map(PatternHeader& header, int count, int map_type) {
    // The old map is destroyed and the pointer set to null before the new map is allocated, so the
    // header never points at a freed map. The count is narrowed to 16 bits, which is why every
    // caller caps it at kMaxBlendEntries.
    destroy_blend_map(header.blend_map);
    header.blend_map = nullptr;
    BlendMap* map = create_blend_map();
    header.blend_map = map;
    map->map_type = std::int16_t(map_type);
    map->entries = create_blend_map_entries(count);
    map->count = std::int16_t(count);
    return map;
}

void set_colour_map(PatternHeader& header, const CSelectColor& panel) {
    const CGradient& ramp = panel.ramp;
    // The map holds the start peg at 0, each inner peg at its own position, and the end peg at 1.
    // Three pegs therefore give five entries: 0, p0, p1, p2, 1. Capping the inner pegs at
    // kMaxBlendEntries - 2 keeps the total inside 16 bits.
    const int inner = std::min<int>(int(ramp.pegs.size()), kMaxBlendEntries - 2);
    BlendMap* map = replace_blend_map(header, inner + 2, kColourMap);
    map->entries[0].value = 0.0f;
    map->entries[0].colour = peg_colour(ramp.start_peg);
    for (int i = 0; i < inner; ++i) {
        map->entries[i + 1].value = ramp.pegs[std::size_t(i)].position();
        map->entries[i + 1].colour = peg_colour(ramp.pegs[std::size_t(i)]);
    }
    map->entries[inner + 1].value = 1.0f;
    map->entries[inner + 1].colour = peg_colour(ramp.end_peg);
}

// Walks to the tail of the header's singly linked warp list. Returns null when the list is empty.
Warp* last_warp(PatternHeader& header) {
    Warp* w = header.warps;
    while (w != nullptr && w->next != nullptr) w = w->next;
    return w;
}

// The pattern's own turbulence: the classic turbulence warp at the end of the warp list,
// appended when the last warp is another one.
TurbulenceWarp* classic_turbulence_warp(PatternHeader& header) {
    Warp* last = last_warp(header);
    // Reusing a classic turbulence warp that is already at the tail means repeated calls on one
    // header yield a single such warp. The noise modifier and the agate pattern both rely on that.
    if (last != nullptr && last->type == kClassicTurbulenceWarp) return static_cast<TurbulenceWarp*>(last);
    Warp* warp = create_warp(kClassicTurbulenceWarp);
    if (last == nullptr)
        header.warps = warp;
    else
        last->next = warp;
    return static_cast<TurbulenceWarp*>(warp);
}

// apply_warps pushes repeat, then turbulence, then black hole. The finished list therefore starts
// black hole, turbulence, repeat, followed by the warps already present.
void push_front_warp(PatternHeader& header, Warp* warp) {
    warp->next = header.warps;
    header.warps = warp;
}

// ---- Panels applied to a pattern header --------------------------------------------------------

void compose_transformation(const CTransformation& t, const auto& apply) {
    // Applies translation, then rotation, then scaling, each as a separate step through the
    // callback. Pattern headers, textures and sky spheres all use this order, so changing it
    // changes every converted transform.
    Transform step;
    make_translation_transform(step, Vector3{t.translation[0], t.translation[1], t.translation[2]});
    apply(step);
    make_rotation_transform(step, Vector3{t.rotation[0], t.rotation[1], t.rotation[2]});
    apply(step);
    make_scaling_transform(step, Vector3{t.scale[0], t.scale[1], t.scale[2]});
    apply(step);
}

// Feeds each of the three steps to the pattern header's own transform.
void apply_transformation(PatternHeader& header, const CTransformation& t) {
    compose_transformation(t, [&](const Transform& step) { transform_tpattern(&header, step); });
}

void apply_noise_modifier(PatternHeader& header, const CNoiseModifier& noise) {
    // Writes onto the classic turbulence warp at the list's tail, creating one if needed. With
    // uniform set, a uniform turbulence of 0.3 gives (0.3, 0.3, 0.3) and the per-axis values are
    // ignored.
    TurbulenceWarp* turbulence = classic_turbulence_warp(header);
    turbulence->turbulence = noise.uniform != 0
                                 ? Vector3{noise.uniform_turbulence, noise.uniform_turbulence, noise.uniform_turbulence}
                                 : Vector3{noise.turbulence[0], noise.turbulence[1], noise.turbulence[2]};
    // Octaves are clamped to the dialog's range of 1..10, so an archived 0 becomes 1 and 15
    // becomes 10.
    turbulence->octaves = std::clamp(noise.octaves, 1, 10);
    turbulence->omega = noise.omega;
    turbulence->lambda = noise.lambda;
    header.frequency = noise.frequency;
    header.phase = noise.phase;
    // Combo order: ramp, triangle, sin, Scallop, cubic, poly.
    static constexpr int kWaveOfIndex[] = {kRampWave, kTriangleWave, kSineWave, kScallopWave, kCubicWave, kPolyWave};
    // An index outside 0..5 leaves the header's wave type as it was. The exponent is copied only
    // when the chosen wave is the poly wave.
    if (noise.wave_type >= 0 && noise.wave_type < 6) {
        header.wave_type = std::uint16_t(kWaveOfIndex[noise.wave_type]);
        if (header.wave_type == kPolyWave) header.exponent = noise.exponent;
    }
}

// Acts only while repeating is on. For each axis with a positive repeat, it raises the centre to
// at least the radius and the repeat to at least turbulence + radius + centre. A repeat still
// under 0.001 becomes 0. Example: radius 1, centre 0, turbulence 0 and repeat 1.5 give centre 1
// and repeat max(1.5, 0 + 1 + 1) = 2.
void bound_black_hole(BlackHoleWarp& hole) {
    if (hole.repeat == 0) return;
    for (int axis = 0; axis < 3; ++axis) {
        if (hole.repeat_vector[axis] <= 0.0) continue;
        hole.centre[axis] = std::max(hole.centre[axis], hole.radius);
        hole.repeat_vector[axis] =
            std::max(hole.repeat_vector[axis], hole.turbulence[axis] + hole.radius + hole.centre[axis]);
        if (hole.repeat_vector[axis] < 0.001) hole.repeat_vector[axis] = 0.0;
    }
}

void apply_warps(PatternHeader& header, const CWarpDlg& panel) {
    // The repeat axis is the lowest axis with a nonzero repeat; scanning from Z down to X lets X
    // win. For example, repeats (0, 2, 3) give axis 1 and width 2, and no nonzero repeat leaves
    // axis X with width 0. A nonzero flip value gives -1 (mirrored) on that axis, and zero gives
    // 1.
    if (panel.repeat_warp != 0) {
        auto* repeat = static_cast<RepeatWarp*>(create_warp(kRepeatWarp));
        push_front_warp(header, repeat);
        repeat->axis = 0;
        for (int axis = 2; axis >= 0; --axis)
            if (panel.repeat_repeat[axis] != 0.0f) repeat->axis = axis;
        repeat->width = panel.repeat_repeat[repeat->axis];
        repeat->offset = Vector3{panel.repeat_offset[0], panel.repeat_offset[1], panel.repeat_offset[2]};
        for (int axis = 0; axis < 3; ++axis) repeat->flip[axis] = panel.repeat_flip[axis] != 0.0f ? -1.0 : 1.0;
    }
    if (panel.turbulence_warp != 0) {
        auto* turbulence = static_cast<TurbulenceWarp*>(create_warp(kTurbulenceWarp));
        push_front_warp(header, turbulence);
        turbulence->turbulence = Vector3{panel.turbulence[0], panel.turbulence[1], panel.turbulence[2]};
        turbulence->octaves = panel.octaves;
        turbulence->lambda = panel.lambda;
        turbulence->omega = panel.omega;
    }
    if (panel.black_hole_warp != 0) {
        auto* hole = static_cast<BlackHoleWarp*>(create_warp(kBlackHoleWarp));
        push_front_warp(header, hole);
        hole->centre = Vector3{panel.black_hole_centre[0], panel.black_hole_centre[1], panel.black_hole_centre[2]};
        hole->repeat_vector =
            Vector3{panel.black_hole_repeat[0], panel.black_hole_repeat[1], panel.black_hole_repeat[2]};
        hole->strength = panel.black_hole_strength;
        hole->radius = panel.black_hole_radius;
        hole->radius_squared = hole->radius * hole->radius;
        // A zero radius gives a hole that pulls nothing; no division by zero for it.
        hole->inverse_radius = hole->radius != 0.0 ? 1.0 / hole->radius : 0.0;
        hole->falloff = panel.black_hole_falloff;
        hole->inverse = std::uint16_t(panel.black_hole_inverse != 0);
        // Repeat is forced on, so the bounding below always runs. It runs a second time once
        // turbulence is set, because the bound includes the turbulence.
        hole->repeat = 1;
        bound_black_hole(*hole);
        const float* t = panel.black_hole_turbulence;
        if (t[0] != 0.0f || t[1] != 0.0f || t[2] != 0.0f) {
            hole->turbulence = Vector3{t[0], t[1], t[2]};
            hole->jitter = 1;
            bound_black_hole(*hole);
        }
    }
}

// The transformation, the noise modifiers and the warps of a node, in that order.
void apply_pattern_panels(PatternHeader& header, const MaterialTreeNode& node) {
    // Because the noise modifier step runs for every node, each header passed through here ends
    // with a classic turbulence warp, even when all turbulence is zero. Missing panels act at
    // their defaults, so the transformation still goes through transform_tpattern.
    apply_transformation(header, panel_or_default<CTransformation>(node));
    apply_noise_modifier(header, panel_or_default<CNoiseModifier>(node));
    apply_warps(header, panel_or_default<CWarpDlg>(node));
}

// Pattern kinds of the noise pattern's combo entries.
constexpr int kPatternOfIndex[] = {
    kAgatePattern,  kBozoPattern,    kCracklePattern,  kGradientPattern, kGranitePattern, kLeopardPattern,
    kMandelPattern, kMarblePattern,  kOnionPattern,    kRadialPattern,   kSpiral1Pattern, kSpiral2Pattern,
    kSpottedPattern, kWoodPattern,   kBumpsPattern,    kRipplesPattern,  kDentsPattern,   kWavesPattern,
    kWrinklesPattern, kQuiltedPattern, kBoxedPattern,  kCylindricalPattern, kPlanarPattern, kSphericalPattern};

// Maps the combo index through kPatternOfIndex, which must stay aligned entry for entry with
// kNoisePatternNames. An out-of-range index shows a message and returns, leaving the header
// unchanged. The switch then sets the values each pattern type needs.
void set_pattern(PatternHeader& header, const CNoisePattern& panel) {
    const int index = panel.pattern_type;
    if (index < 0 || index >= int(std::size(kPatternOfIndex))) {
        framework::show_message("you souldn't get here?");
        return;
    }
    const int type = kPatternOfIndex[index];
    header.type = std::uint16_t(type);
    PatternData& vals = header.vals;
    switch (type) {
        // Agate needs the classic turbulence warp at the list's tail. It is created here if the
        // pattern panels have not already added it.
        case kAgatePattern:
            classic_turbulence_warp(header);
            vals.agate_turbulence = 1.0f;
            break;
        case kCracklePattern:
            make_crackle_pattern(&header);
            break;
        case kGradientPattern:
            vals.gradient = Vector3{double(panel.gradient[0]), double(panel.gradient[1]), double(panel.gradient[2])};
            break;
        // Only the iteration count comes from the panel, narrowed to 16 bits. The interior,
        // exterior and exponent settings are fixed.
        case kMandelPattern:
            vals.fractal.max_iterations = std::uint16_t(panel.mandel_iterations);
            vals.fractal.interior_type = 0;
            vals.fractal.exterior_type = 1;
            vals.fractal.exterior_factor = 1.0;
            vals.fractal.interior_factor = 1.0;
            vals.fractal.exponent = 4;
            break;
        case kMarblePattern:
        case kWoodPattern:
            header.wave_type = kTriangleWave;
            break;
        // Both spirals take the arm count, narrowed to 16 bits, and use a triangle wave as marble
        // and wood do.
        case kSpiral1Pattern:
        case kSpiral2Pattern:
            vals.arms = std::int16_t(panel.number_of_arms);
            header.wave_type = kTriangleWave;
            break;
        case kQuiltedPattern:
            vals.control0 = 1.0f;
            vals.control1 = 1.0f;
            header.frequency = 0.0f;
            break;
        default:
            break;
    }
}

// A new image from the bitmap panel on the header (replacing any), then its pixels. A file
// that cannot be read is the tracer's fatal error; the header already owns the image then.
void set_image(PatternHeader& header, const CBitmapModifier& panel, bool use_index, bool translate_map_type) {
    // The old image is released and the pointer set to null before the new one is created.
    // translate_map_type turns panel indices 3 and 4 into tracer map types, and every other index
    // passes through unchanged. Interpolation 0 leaves the image's own setting. The file name is
    // cut to its first 256 characters before reading.
    release_image(header.vals.image);
    header.vals.image = nullptr;
    Image* image = create_image();
    header.vals.image = image;
    image->format_flags = 0x824;
    image->once = std::uint8_t(panel.once != 0);
    image->use_index = std::uint8_t(use_index);
    image->map_type = panel.map_type;
    if (translate_map_type) {
        if (panel.map_type == 3) image->map_type = kToroidalMap;
        if (panel.map_type == 4) image->map_type = 8;
    }
    if (panel.interpolation == 1) image->interpolation = kBilinearInterpolation;
    if (panel.interpolation == 2) image->interpolation = kNormalizedDistanceInterpolation;
    read_bmp(*image, panel.file_name.substr(0, 256));
}

// ---- The conversion of one material ------------------------------------------------------------

class Converter {
public:
    // default_texture_ is borrowed from the parser, which creates each Converter and outlives it.
    // It is only copied from and never freed here.
    explicit Converter(const Texture* default_texture) : default_texture_(default_texture) {}

    // Owns the texture and interior that a child list produced. Whatever it still holds when it is
    // destroyed is freed.
    struct ListResult {
        TexturePtr texture;
        InteriorPtr interior;
        // The named media of that interior; they live as long as it does.
        std::vector<std::pair<std::string, Media*>> named_media;
    };

    // Walks the siblings from index first. An interior node replaces any earlier interior. Each
    // texture node that produces a record replaces the previous texture, so the last one wins. A
    // texture map without children shows a message and stops the walk, keeping what was built so
    // far.
    ListResult convert_list(const Children& nodes, std::size_t first = 0) {
        ListResult result;
        for (std::size_t i = first; i < nodes.size(); ++i) {
            const MaterialTreeItem& item = *nodes[i];
            const int kind = item.node->kind;
            if (kind == kInteriorNode) {
                // The names must be cleared before the assignment, because they point into the
                // earlier interior, which is freed when result.interior is replaced.
                result.named_media.clear();
                result.interior = convert_interior(item, result.named_media);
                continue;
            }
            if (kind == kTextureMapNode && item.children.empty()) {
                framework::show_message("Texture Map Must Have At Least One Item Canceling Generation Of Item");
                break;
            }
            TexturePtr texture = convert_texture_node(item);
            if (texture) result.texture = std::move(texture);
        }
        return result;
    }

    // Only rainbow children count. Each new one frees the one before it, so the last rainbow wins.
    // Returns null when there are none.
    RainbowPtr convert_rainbow_material(const MaterialTreeItem& item) {
        RainbowPtr result;
        for (const auto& child : item.children)
            if (child->node->kind == kRainbowNode) result = convert_rainbow(*child);
        return result;
    }

    // Each pigment child is converted and post-processed, then handed to the sky sphere; release
    // is called only in the argument to the add call. The node's transformation is applied to the
    // whole sphere afterwards.
    SkyPtr convert_sky_sphere(const MaterialTreeItem& item) {
        SkyPtr sky(create_sky_sphere());
        for (const auto& child : item.children) {
            if (child->node->kind != kPigmentNode) continue;
            PigmentPtr pigment(create_pigment());
            convert_pigment(*child, *pigment);
            post_pigment(pigment.get());
            add_sky_sphere_pigment(sky.get(), pigment.release());
        }
        compose_transformation(panel_or_default<CTransformation>(*item.node),
                               [&](const Transform& step) { transform_sky_sphere(sky.get(), step); });
        return sky;
    }

private:
    // A texture of kind 1, 18, 19, 20, 21 or 22 converted on its own; null for other kinds
    // and for those that produce nothing.
    TexturePtr convert_texture_node(const MaterialTreeItem& item) {
        switch (item.node->kind) {
            case kStandardTextureNode:
            case kTextureMapEntryNode:
                return convert_standard(item);
            case kTextureMapNode:
                return convert_texture_map(item);
            case kLayeredTextureNode:
                return convert_layered(item);
            case kMaterialMapNode:
                return convert_material_map(item);
            case kBlockPatternTextureNode:
                return convert_block_texture(item);
            default:
                return nullptr;
        }
    }

    // Creates a fresh pigment and finish up front, so later steps can write into both without
    // checking for null.
    static TexturePtr new_plain_texture() {
        TexturePtr texture(create_texture());
        texture->pigment = create_pigment();
        texture->finish = create_finish();
        return texture;
    }

    // Returns null for a node without children. Pigment children all write into one pigment, so a
    // later child overwrites what an earlier one set. A normal child frees the previous normal and
    // starts a fresh one. The node's transformation is applied last, to the finished texture.
    TexturePtr convert_standard(const MaterialTreeItem& item) {
        if (item.children.empty()) return nullptr;
        TexturePtr texture = new_plain_texture();
        for (const auto& child : item.children) {
            switch (child->node->kind) {
                case kPigmentNode:
                    convert_pigment(*child, *texture->pigment);
                    break;
                case kNormalNode: {
                    destroy_tnormal(texture->normal);
                    texture->normal = new_normal();
                    convert_normal(*child, *texture->normal);
                    break;
                }
                case kFinishNode:
                    apply_finish(*texture->finish, panel_or_default<CFinishDlg>(*child->node));
                    break;
                default:
                    break;
            }
        }
        compose_transformation(panel_or_default<CTransformation>(*item.node),
                               [&](const Transform& step) { transform_texture(texture.get(), step); });
        return texture;
    }

    TexturePtr convert_texture_map(const MaterialTreeItem& item) {
        // The pattern is set first so that build_blend_map sees the chosen type. The pattern
        // panels then add the transformation, turbulence and warps on top. Passing -1 gives one
        // map entry per child.
        TexturePtr texture = new_plain_texture();
        set_pattern(*texture, panel_or_default<CNoisePattern>(*item.node));
        build_blend_map(*texture, item.children, -1, kTextureMap, texture->type);
        apply_pattern_panels(*texture, *item.node);
        return texture;
    }

    // Each child that converts is placed above the stack built so far. Three single-layer children
    // A, B and C give the chain C, B, A. Returns null when no child produces anything.
    TexturePtr convert_layered(const MaterialTreeItem& item) {
        TexturePtr result;
        for (const auto& child : item.children) {
            TexturePtr layer = convert_texture_node(*child);
            if (!layer) continue;
            // The new texture lies on top: its last layer leads to what was there before.
            Texture* last = layer.get();
            while (last->next != nullptr) last = last->next;
            // release hands the old chain to the new layer's tail before result takes the layer,
            // so every chain has exactly one owner at each step.
            last->next = result.release();
            result = std::move(layer);
        }
        return result;
    }

    // Returns null when there are no children. Converted child textures are chained through
    // next_material in child order and counted, and children that produce nothing are skipped.
    // tail always points at the next slot to fill.
    TexturePtr convert_material_map(const MaterialTreeItem& item) {
        if (item.children.empty()) return nullptr;
        TexturePtr texture(create_texture());
        texture->type = kBitmapPattern;
        Texture** tail = &texture->materials;
        for (const auto& child : item.children) {
            TexturePtr material = convert_texture_node(*child);
            if (!material) continue;
            *tail = material.release();
            tail = &(*tail)->next_material;
            ++texture->material_count;
        }
        // Without a texture to choose there is nothing to map.
        if (texture->material_count == 0) return nullptr;
        // Unlike image and bump maps, the image is read with index use off; the map type is
        // translated, as for image maps.
        set_image(*texture, panel_or_default<CBitmapModifier>(*item.node), false, true);
        return texture;
    }

    // Starts from a plain texture, fills it through the block pattern builder with texture
    // entries, then applies the node's pattern panels.
    TexturePtr convert_block_texture(const MaterialTreeItem& item) {
        TexturePtr texture = new_plain_texture();
        build_block_pattern(*texture, item, kTextureMap);
        apply_pattern_panels(*texture, *item.node);
        return texture;
    }

    // Every new normal starts with amount 0.5 and delta 0.02. For a map entry with no child, these
    // are the only values set.
    static TNormal* new_normal() {
        TNormal* normal = create_tnormal();
        normal->amount = 0.5f;
        normal->delta = 0.02f;
        return normal;
    }

    // The pattern panels are applied first. Then each child writes into the same pigment, so later
    // children overwrite the type and map that earlier ones set. An image map sets the bitmap type
    // and frequency 0 before reading the file. A solid colour makes a plain pigment.
    void convert_pigment(const MaterialTreeItem& item, Pigment& pigment) {
        apply_pattern_panels(pigment, *item.node);
        for (const auto& child_item : item.children) {
            const MaterialTreeItem& child = *child_item;
            const MaterialTreeNode& node = *child.node;
            switch (node.kind) {
                case kBlockPatternColoursNode:
                    build_block_pattern(pigment, child, kColourMap);
                    break;
                case kBlockPatternPigmentsNode:
                    build_block_pattern(pigment, child, kPigmentMap);
                    break;
                case kColourMapNode:
                    set_colour_map(pigment, panel_or_default<CSelectColor>(node));
                    set_pattern(pigment, panel_or_default<CNoisePattern>(node));
                    break;
                case kPigmentMapNode:
                    set_pattern(pigment, panel_or_default<CNoisePattern>(node));
                    build_blend_map(pigment, child.children, -1, kPigmentMap, pigment.type);
                    break;
                case kImageMapNode:
                    pigment.type = kBitmapPattern;
                    pigment.frequency = 0.0f;
                    set_image(pigment, panel_or_default<CBitmapModifier>(node), true, true);
                    break;
                case kSolidColourNode:
                    pigment.type = kPlainPattern;
                    pigment.colour = solid_colour(panel_or_default<CSelectColor>(node));
                    break;
                default:
                    break;
            }
        }
    }

    // Follows the same scheme as pigments. A normal pattern takes its amount from bump_depth. If
    // the slope map panel has entries, it replaces the blend map with up to kMaxBlendEntries slope
    // entries, built from each entry's number, height and slope.
    void convert_normal(const MaterialTreeItem& item, TNormal& normal) {
        apply_pattern_panels(normal, *item.node);
        for (const auto& child_item : item.children) {
            const MaterialTreeItem& child = *child_item;
            const MaterialTreeNode& node = *child.node;
            switch (node.kind) {
                case kBlockPatternNormalsNode:
                    build_block_pattern(normal, child, kNormalMap);
                    break;
                case kNormalPatternNode: {
                    const CNoisePattern& pattern = panel_or_default<CNoisePattern>(node);
                    normal.amount = pattern.bump_depth;
                    set_pattern(normal, pattern);
                    const CSlopeMap& slopes = panel_or_default<CSlopeMap>(node);
                    if (!slopes.entries.empty()) {
                        const int count = std::min<int>(int(slopes.entries.size()), kMaxBlendEntries);
                        BlendMap* map = replace_blend_map(normal, count, kSlopeMap);
                        for (int i = 0; i < count; ++i) {
                            const SlopeMap& entry = *slopes.entries[std::size_t(i)];
                            map->entries[i].value = entry.number;
                            map->entries[i].height = entry.height;
                            map->entries[i].slope = entry.slope;
                        }
                    }
                    break;
                }
                case kNormalMapNode:
                    set_pattern(normal, panel_or_default<CNoisePattern>(node));
                    build_blend_map(normal, child.children, -1, kNormalMap, normal.type);
                    break;
                case kBumpMapNode:
                    normal.type = kBitmapPattern;
                    normal.frequency = 0.0f;
                    // Bump maps use index mode but keep the panel's map type index untranslated.
                    set_image(normal, panel_or_default<CBitmapModifier>(node), true, false);
                    break;
                default:
                    break;
            }
        }
    }

    // The density version of the same scheme, used for media. A pattern, a block pattern, a
    // density map or a colour map may shape it.
    void convert_density(const MaterialTreeItem& item, Pigment& density) {
        apply_pattern_panels(density, *item.node);
        for (const auto& child_item : item.children) {
            const MaterialTreeItem& child = *child_item;
            const MaterialTreeNode& node = *child.node;
            switch (node.kind) {
                case kDensityPatternNode:
                    set_pattern(density, panel_or_default<CNoisePattern>(node));
                    break;
                case kBlockPatternDensitiesNode:
                    build_block_pattern(density, child, kDensityMap);
                    break;
                case kDensityMapNode:
                    set_pattern(density, panel_or_default<CNoisePattern>(node));
                    build_blend_map(density, child.children, -1, kDensityMap, density.type);
                    break;
                case kColourMapNode:
                    set_colour_map(density, panel_or_default<CSelectColor>(node));
                    set_pattern(density, panel_or_default<CNoisePattern>(node));
                    break;
                default:
                    break;
            }
        }
    }

    // Starts from a default Finish, so nothing from an earlier finish child survives. Roughness is
    // stored as its reciprocal, with 0 kept as 0: roughness 0.05 gives 20. Ambient and both
    // reflection bounds get the same value on all three channels. The reflection type is 1 only
    // when the check box is on.
    static void apply_finish(Finish& finish, const CFinishDlg& panel) {
        const Finish defaults;
        finish = defaults;
        finish.diffuse = panel.diffuse;
        finish.brilliance = panel.brilliance;
        finish.specular = panel.specular;
        finish.phong = panel.phong;
        finish.phong_size = panel.phong_size;
        finish.crand = panel.crand;
        finish.irid = panel.iridescence_amount;
        finish.irid_film_thickness = panel.iridescence_thickness;
        finish.roughness_exponent = panel.roughness != 0.0f ? 1.0f / panel.roughness : 0.0f;
        finish.metallic = panel.metallic_influence;
        finish.irid_turbulence = panel.iridescence_turbulence[0];
        for (int k = 0; k < 3; ++k) {
            finish.ambient[k] = panel.ambient;
            finish.reflection_max[k] = panel.reflection;
            finish.reflection_min[k] = panel.reflection;
        }
        finish.reflection_type = panel.reflection_enabled != 0 ? 1 : 0;
    }

    // Checker uses 2 entries and hexagon uses 3, while bricks keeps 2. Brick size and mortar come
    // from the panel only when the header is not already a brick pattern. The fixed count means
    // missing children are given default entries and extra children are ignored.
    void build_block_pattern(PatternHeader& header, const MaterialTreeItem& item, int map_type) {
        const CBlockPattern& block = panel_or_default<CBlockPattern>(*item.node);
        int type = kCheckerPattern;
        int entries = 2;
        if (block.block_type == 1) {
            type = kHexagonPattern;
            entries = 3;
        } else if (block.block_type == 2) {
            type = kBrickPattern;
            if (header.type != kBrickPattern) {
                header.vals.brick.size = Vector3{block.brick_x, block.brick_y, block.brick_z};
                header.vals.brick.mortar = block.mortar;
            }
        }
        header.type = std::uint16_t(type);
        header.frequency = 0.0f;
        build_blend_map(header, item.children, entries, map_type, type);
    }

    // A dedicated entry node supplies its position from its map entry panel. Any other child falls
    // back to its index, so the third child gets 2.
    static double entry_value(const MaterialTreeNode& node, int entry_kind, int index) {
        if (node.kind == entry_kind) return panel_or_default<CMapEntry>(node).value;
        return index;
    }

    // Entries from the children; fixed_count < 0 takes one entry per child (none: the header's
    // map is left as it was).
    void build_blend_map(PatternHeader& header, const Children& children, int fixed_count, int map_type,
                         int pattern_type) {
        // fixed_count 3 with two children fills entries 0 and 1 from the children and entry 2 from
        // defaults. fixed_count -1 with five children gives five entries. Each entry starts with
        // its index as its value, which fill_entry may replace.
        int count = fixed_count >= 0 ? fixed_count : int(std::min<std::size_t>(children.size(), kMaxBlendEntries));
        if (count == 0) return;
        BlendMap* map = replace_blend_map(header, count, map_type);
        for (int i = 0; i < count; ++i) {
            BlendMapEntry& entry = map->entries[i];
            entry.value = float(i);
            if (std::size_t(i) < children.size())
                fill_entry(entry, *children[std::size_t(i)], map_type, i);
            else
                fill_missing_entry(entry, map_type, pattern_type, i);
        }
    }

    // Recurses into the converter that matches the map's element type. Colour entries keep their
    // index as the value, while the other types take their value from entry_value or the map entry
    // panel.
    void fill_entry(BlendMapEntry& entry, const MaterialTreeItem& item, int map_type, int index) {
        const MaterialTreeNode& node = *item.node;
        switch (map_type) {
            case kPigmentMap:
                entry.pigment = create_pigment();
                entry.value = float(entry_value(node, kPigmentMapEntryNode, index));
                convert_pigment(item, *entry.pigment);
                break;
            case kNormalMap:
                entry.normal = new_normal();
                entry.value = float(entry_value(node, kNormalMapEntryNode, index));
                convert_normal(item, *entry.normal);
                break;
            case kTextureMap: {
                TexturePtr texture;
                // An entry node converts its own children as a list and keeps only the texture.
                // Any interior that list produced is freed when list goes out of scope.
                if (node.kind == kTextureMapEntryNode) {
                    entry.value = float(panel_or_default<CMapEntry>(node).value);
                    ListResult list = convert_list(item.children);
                    texture = std::move(list.texture);
                } else {
                    texture = convert_texture_node(item);
                }
                // An entry that produced nothing shows the default texture, never an empty slot.
                entry.texture = texture ? texture.release() : copy_texture(default_texture_);
                break;
            }
            case kColourMap:
                entry.colour = solid_colour(panel_or_default<CSelectColor>(node));
                break;
            case kDensityMap:
                entry.pigment = create_pigment();
                entry.value = float(entry_value(node, kDensityMapEntryNode, index));
                convert_density(item, *entry.pigment);
                break;
            default:
                break;
        }
    }

    // Colour entries come from the tracer's default colour map for the pattern type, when that map
    // has that many entries; otherwise the entry is left as it is. Missing pigment and texture
    // entries copy the default texture's parts.
    void fill_missing_entry(BlendMapEntry& entry, int map_type, int pattern_type, int index) {
        switch (map_type) {
            case kColourMap: {
                const BlendMap* defaults = default_colour_map(pattern_type);
                if (defaults != nullptr && index < defaults->count) entry.colour = defaults->entries[index].colour;
                break;
            }
            case kPigmentMap:
                entry.pigment = copy_pigment(default_texture_->pigment);
                break;
            case kTextureMap:
                entry.texture = copy_texture(default_texture_);
                break;
            case kNormalMap:
                // A flat entry: no perturbation where a child is missing.
                entry.normal = new_normal();
                break;
            case kDensityMap:
                // A neutral entry: density 1 where a child is missing.
                entry.pigment = create_pigment();
                entry.pigment->type = kPlainPattern;
                entry.pigment->colour = Colour{1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
                break;
            default:
                break;
        }
    }

    // Caustics equals the panel power times 45, so power 1 gives 45. Fade values are copied only
    // when fade is on; otherwise the interior keeps what it was created with. Each media child is
    // pushed to the front, so the list ends up in reverse child order.
    InteriorPtr convert_interior(const MaterialTreeItem& item, std::vector<std::pair<std::string, Media*>>& names) {
        const CInteriorDlg& panel = panel_or_default<CInteriorDlg>(*item.node);
        InteriorPtr interior(create_interior());
        interior->ior = panel.ior;
        interior->dispersion = panel.dispersion;
        interior->dispersion_samples = panel.dispersion_samples;
        if (panel.caustics_enabled != 0) interior->caustics = panel.caustics_power * 45.0f;
        if (panel.fade_enabled != 0) {
            interior->fade_power = panel.fade_power;
            interior->fade_distance = panel.fade_distance;
        }
        for (const auto& child : item.children) {
            if (child->node->kind != kMediaNode) continue;
            MediaPtr media = convert_media(*child);
            // The interior owns the media from the moment it is linked. A named pointer stays
            // valid only as long as that interior does.
            Media* raw = media.release();
            raw->next_media = interior->media;
            interior->media = raw;
            if (!child->node->name.empty()) names.emplace_back(child->node->name, raw);
        }
        return interior;
    }

    // Scattering combo indices 0..4 become types 1..5, and the eccentricity is set only for index
    // 4. The emission, absorption and scattering colours come from three panels stored under
    // separate keys. Density children are post-processed and pushed to the front, which reverses
    // their order.
    MediaPtr convert_media(const MaterialTreeItem& item) {
        const MaterialTreeNode& node = *item.node;
        const CMediaDlg& panel = panel_or_default<CMediaDlg>(node);
        MediaPtr media(create_media());
        media->intervals = panel.intervals;
        media->min_samples = panel.samples_min;
        media->max_samples = panel.samples_max;
        media->confidence = panel.confidence;
        media->variance = panel.variance;
        media->ratio = panel.ratio;
        if (panel.scattering_enabled != 0 && panel.scattering_type >= 0 && panel.scattering_type < 5) {
            media->scattering_type = panel.scattering_type + 1;
            if (panel.scattering_type == 4) media->eccentricity = panel.eccentricity;
        }
        media->emission = solid_colour(panel_or_default<CSelectColor>(node, kEmissionColourKey));
        media->absorption = solid_colour(panel_or_default<CSelectColor>(node, kAbsorptionColourKey));
        media->scattering = solid_colour(panel_or_default<CSelectColor>(node, kScatteringColourKey));
        for (const auto& child : item.children) {
            if (child->node->kind != kDensityNode) continue;
            PigmentPtr density(create_pigment());
            convert_density(*child, *density);
            post_pigment(density.get());
            Pigment* raw = density.release();
            raw->next = media->density;
            media->density = raw;
        }
        return media;
    }

    // Arc and falloff angles become half-angles in radians: 42.5 degrees gives 42.5·π/360 ≈ 0.371.
    // The angle becomes the centre minus half the width, so angle 42.5 with width 5 gives 40
    // degrees ≈ 0.698 rad, and the width becomes ≈ 0.0873 rad. The pigment is a gradient along x
    // coloured by the node's colour ramp.
    RainbowPtr convert_rainbow(const MaterialTreeItem& item) {
        const MaterialTreeNode& node = *item.node;
        const CRainbowOptions& options = panel_or_default<CRainbowOptions>(node);
        RainbowPtr rainbow(create_rainbow());
        constexpr double pi = std::numbers::pi;
        rainbow->distance = options.distance;
        rainbow->jitter = options.jitter;
        rainbow->direction = Vector3{options.direction[0], options.direction[1], options.direction[2]};
        rainbow->up = Vector3{options.up[0], options.up[1], options.up[2]};
        rainbow->right = Vector3{options.right[0], options.right[1], options.right[2]};
        rainbow->arc_angle = options.arc_angle * pi / 360.0;
        rainbow->falloff_angle = options.falloff_angle * pi / 360.0;
        rainbow->falloff_width = rainbow->arc_angle - rainbow->falloff_angle;
        rainbow->angle = (double(options.angle) - double(options.width) / 2.0) * pi / 180.0;
        rainbow->width = options.width * pi / 180.0;
        rainbow->pigment = create_pigment();
        rainbow->pigment->type = kGradientPattern;
        rainbow->pigment->vals.gradient = Vector3{1.0, 0.0, 0.0};
        set_colour_map(*rainbow->pigment, panel_or_default<CSelectColor>(node));
        // Runs after direction, up and right are all set, because it works on those three vectors
        // together.
        orthonormalise_rainbow(rainbow.get());
        return rainbow;
    }

    const Texture* default_texture_;
};

// Inserts the record under its name. If the name is already cached, the old record is freed with
// release and replaced in place, so a name that appears twice keeps the later record.
template <class T, class Release>
void store(framework::StringMap<T*>& cache, const std::string& name, T* record, Release release) {
    if (T** existing = cache.find(name)) {
        release(*existing);
        *existing = record;
        return;
    }
    cache.set(name, record);
}

}  // namespace

// The default texture, with its own pigment and finish, is the source that empty and missing blend
// map entries are copied from.
TextureTreeParser::TextureTreeParser() {
    default_texture_ = create_texture();
    default_texture_->pigment = create_pigment();
    default_texture_->finish = create_finish();
}

// Clears the caches before freeing the default texture.
TextureTreeParser::~TextureTreeParser() {
    ClearCaches();
    destroy_texture(default_texture_);
}

// A function-local static: one parser, built on first use and shared by every caller.
TextureTreeParser& TextureTreeParser::instance() {
    static TextureTreeParser parser;
    return parser;
}

// Starts from empty caches, so the previous run's records are freed even when no tree is set. Each
// root gets its own Converter. A RenderAbort frees that root's partly built records through their
// owners and moves on to the next root.
void TextureTreeParser::ConvertAll() {
    ClearCaches();
    if (tree_ == nullptr) return;
    for (const auto& root : tree_->roots()) {
        const MaterialTreeNode& node = *root->node;
        Converter converter(default_texture_);
        try {
            switch (node.kind) {
                case kMaterialNode: {
                    Converter::ListResult result = converter.convert_list(root->children);
                    if (result.texture)
                        store(textures_, node.name, result.texture.release(), [](Texture* t) { destroy_texture(t); });
                    if (result.interior) {
                        // A material named again replaces the earlier one, media and all.
                        if (Interior** earlier = interiors_.find(node.name)) forget_media_of(*earlier);
                        store(interiors_, node.name, result.interior.release(),
                              [](Interior* i) { release_interior(i); });
                        // set overwrites existing keys, so a media name used by two materials maps
                        // to the later one.
                        for (const auto& [name, media] : result.named_media) named_media_.set(name, media);
                    }
                    break;
                }
                case kRainbowMaterialNode:
                    // A rainbow material without a rainbow child stores nothing.
                    if (RainbowPtr rainbow = converter.convert_rainbow_material(*root))
                        store(rainbows_, node.name, rainbow.release(), [](Rainbow* r) { destroy_rainbow(r); });
                    break;
                case kSkySphereNode:
                    // A sky sphere is stored even when it has no pigment children.
                    store(sky_spheres_, node.name, converter.convert_sky_sphere(*root).release(),
                          [](SkySphere* s) { destroy_sky_sphere(s); });
                    break;
                default:
                    break;
            }
        } catch (const RenderAbort&) {
            // The tracer has reported the error; this material is left out.
        }
    }
}

// For each named entry, walks the interior's media list and removes the key when a pointer
// matches. The cost is the number of names times the length of the list.
void TextureTreeParser::forget_media_of(const Interior* interior) {
    for (const std::string& key : named_media_.keys()) {
        const Media* named = *named_media_.find(key);
        for (const Media* m = interior->media; m != nullptr; m = m->next_media) {
            if (m == named) {
                named_media_.remove(key);
                break;
            }
        }
    }
}

// named_media_ is emptied first because its pointers belong to interiors freed just after. Then
// each cache's records are freed and the cache is emptied.
void TextureTreeParser::ClearCaches() {
    named_media_.clear();
    for (const auto& entry : textures_) destroy_texture(entry.value);
    textures_.clear();
    for (const auto& entry : interiors_) release_interior(entry.value);
    interiors_.clear();
    for (const auto& entry : rainbows_) destroy_rainbow(entry.value);
    rainbows_.clear();
    for (const auto& entry : sky_spheres_) destroy_sky_sphere(entry.value);
    sky_spheres_.clear();
}

// Returns null for an unknown name. Otherwise the texture's reference count is raised before it is
// returned, so the caller holds a reference of its own alongside the cache's.
Texture* TextureTreeParser::GetTexture(const std::string& name) {
    Texture** found = textures_.find(name);
    if (found == nullptr) return nullptr;
    ++(*found)->references;
    return *found;
}

// The interior comes back through reference_interior; null for an unknown name.
Interior* TextureTreeParser::GetInterior(const std::string& name) {
    Interior** found = interiors_.find(name);
    return found != nullptr ? reference_interior(*found) : nullptr;
}

// These lookups return borrowed pointers, which stay valid until the next ConvertAll or
// ClearCaches frees the records.
const Rainbow* TextureTreeParser::FindRainbow(const std::string& name) const {
    Rainbow* const* found = rainbows_.find(name);
    return found != nullptr ? *found : nullptr;
}

const SkySphere* TextureTreeParser::FindSkySphere(const std::string& name) const {
    SkySphere* const* found = sky_spheres_.find(name);
    return found != nullptr ? *found : nullptr;
}

const Media* TextureTreeParser::FindMedia(const std::string& name) const {
    Media* const* found = named_media_.find(name);
    return found != nullptr ? *found : nullptr;
}

// The names are sorted, so the result does not depend on the map's iteration order.
std::vector<std::string> TextureTreeParser::MediaNames() const {
    std::vector<std::string> names;
    for (const auto& entry : named_media_) names.push_back(entry.key);
    std::sort(names.begin(), names.end());
    return names;
}

// FindRainbow's result is passed straight to copy_rainbow, including null for an unknown name. The
// sky sphere and media copies below work the same way.
Rainbow* TextureTreeParser::CopyRainbow(const std::string& name) const { return copy_rainbow(FindRainbow(name)); }

SkySphere* TextureTreeParser::CopySkySphere(const std::string& name) const {
    return copy_sky_sphere(FindSkySphere(name));
}

Media* TextureTreeParser::CopyMedia(const std::string& name) const { return copy_media(FindMedia(name)); }

}  // namespace materials
