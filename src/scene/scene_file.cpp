/*
 * Turns a scene document and its material tree into JSON text and back, and saves or opens that
 * text on disk. Writing walks items, cameras, view cameras, the material tree and both settings
 * records. Panels are stored as objects keyed from their field tables, and mesh arrays as base64
 * text. Reading runs in two stages: first every value is parsed and checked into local records, a
 * fresh tree and copies of the settings, with SceneError thrown at the first refusal. Only after
 * that is the document cleared and rebuilt, so a refused file leaves the document and the caller's
 * tree as they were.
 */
#include "scene/scene_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/meshes/primitive_meshes.h"
#include "framework/messages.h"
#include "materials/colour_panel.h"
#include "materials/material_tree.h"
#include "scene/document.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene/items/light_items.h"
#include "scene/panels/camera_options.h"
#include "scene/panels/light_panels.h"
#include "scene/panels/object_panels.h"

namespace scene {

using nlohmann::json;

namespace {

// A scene larger than this is not read: the whole text is held in memory while it is checked.
constexpr std::uintmax_t kMaxSceneBytes = std::uintmax_t(1) << 30;
// A material tree deeper than this is refused rather than read with unbounded recursion.
constexpr int kMaxTreeDepth = 256;
// The engine counts mesh vertices in an int.
constexpr std::size_t kMaxMeshVertices = std::size_t(std::numeric_limits<int>::max() / 3);

// A refusal while reading; the message says what is wrong.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message is "where: what", or just "what" when where is empty. For example,
// fail("items[2].name", "is empty") throws "items[2].name: is empty". Being [[noreturn]], it can
// serve as a guard in any function that returns a value.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw SceneError(where.empty() ? what : where + ": " + what);
}

// ---- Field tables ------------------------------------------------------------------------------

// The key a field is written under: its label in lower case with words joined by '_', without
// the accelerator marks and punctuation; a field without a usable label, or one whose key
// another field of the table already has, is keyed by its control id as well.
std::vector<std::string> field_keys(const framework::FieldTable& fields) {
    // The key of each field is built first, and duplicates are fixed afterwards once every key has
    // been counted.
    std::vector<std::string> keys;
    std::map<std::string, int> seen;
    for (const framework::Field& field : fields) {
        std::string key;
        bool gap = false;
        // Letters and digits are lowered and kept, while '&' is dropped without splitting a word.
        // Any other character marks a gap, which becomes one '_' before the next letter or digit,
        // and gaps at the start add nothing. For example, "Axis_1 : X" gives "axis_1_x".
        for (unsigned char c : field.label) {
            if (std::isalnum(c)) {
                if (gap && !key.empty()) key += '_';
                key += char(std::tolower(c));
                gap = false;
            } else if (c != '&') {
                gap = true;
            }
        }
        // A label with no letter or digit, such as "-", falls back to "control", which always gets
        // the id added below.
        if (key.empty()) key = "control";
        keys.push_back(key);
        ++seen[key];
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == "control" || seen[keys[i]] > 1) keys[i] += "_" + std::to_string(fields[i].control_id);
    return keys;
}

// Each member is written with its own JSON type, as a number or a text, which the variant's
// pointer type decides.
json fields_to_json(const framework::FieldTable& fields) {
    json out = json::object();
    const std::vector<std::string> keys = field_keys(fields);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        json value;
        std::visit([&](auto* member) { value = *member; }, fields[i].member);
        out[keys[i]] = value;
    }
    return out;
}

// Checks every value in in against the table: its type and the range the panel's controls
// accept. Unknown keys become warnings. With apply, the members are written.
void fields_from_json(const json& in, const framework::FieldTable& fields, bool apply,
                      const std::string& where, std::vector<std::string>& warnings) {
    // A record that is not an object is refused before any key is looked at.
    if (!in.is_object()) fail(where, "the fields are not an object");
    const std::vector<std::string> keys = field_keys(fields);
    // Unknown keys are reported only on the checking pass, so running a check pass then a write
    // pass reports each one once.
    for (auto it = in.begin(); it != in.end(); ++it)
        if (std::find(keys.begin(), keys.end(), it.key()) == keys.end() && !apply)
            warnings.push_back(where + ": unknown field \"" + it.key() + "\" ignored");
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const framework::Field& field = fields[i];
        auto found = in.find(keys[i]);
        if (found == in.end()) continue;  // a field added later keeps its default
        const json& value = *found;
        const std::string at = where + ": field \"" + keys[i] + "\"";
        std::visit(
            [&](auto* member) {
                using T = std::remove_pointer_t<decltype(member)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    if (!value.is_string()) fail(at, "is not a text");
                    if (apply) *member = value.get<std::string>();
                } else if constexpr (std::is_floating_point_v<T>) {
                    if (!value.is_number()) fail(at, "is not a number");
                    const double number = value.get<double>();
                    // The value must be finite and within the largest magnitude of the member's
                    // own type, so T(number) cannot overflow. For a float member, 1e39 is refused.
                    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<T>::max()))
                        fail(at, "is out of range");
                    if (field.has_range && (number < field.minimum || number > field.maximum))
                        fail(at, "is out of range");
                    // The member is written only on the write pass, after this value has passed
                    // every check.
                    if (apply) *member = T(number);
                } else {
                    if (!value.is_number_integer()) fail(at, "is not a whole number");
                    // The library keeps non-negative integers read from text as unsigned, so only
                    // a value stored as signed can be below zero.
                    const bool negative = value.is_number_unsigned() ? false : value.get<std::int64_t>() < 0;
                    if (negative && std::is_unsigned_v<T>) fail(at, "is out of range");
                    // Large unsigned values are capped at 2^40 so that the conversion to int64
                    // cannot wrap to a negative. The cap is still above every 32-bit limit, so for
                    // example 2^63 becomes 2^40 and is refused by the range test below.
                    const std::int64_t number = negative ? value.get<std::int64_t>()
                                                         : std::int64_t(std::min<std::uint64_t>(
                                                               value.get<std::uint64_t>(), std::uint64_t(1) << 40));
                    // The value must fit the member's own type: for int32, -2147483648 to
                    // 2147483647, and for uint32, 0 to 4294967295.
                    if (number < std::int64_t(std::numeric_limits<T>::min()) ||
                        number > std::int64_t(std::numeric_limits<T>::max()))
                        fail(at, "is out of range");
                    // A checkbox takes only 0 or 1, so 2 is refused even though it fits an int32.
                    if (field.kind == framework::FieldKind::check && number != 0 && number != 1)
                        fail(at, "is neither 0 nor 1");
                    // A combo index must name one of the field's choices: with three choices, 0 to
                    // 2 are accepted.
                    if (field.kind == framework::FieldKind::combo_index &&
                        (number < 0 || number >= std::int64_t(field.choices.size())))
                        fail(at, "names no choice");
                    // A colour is packed in 24 bits, so 0xFFFFFF is the largest accepted value.
                    if (field.kind == framework::FieldKind::colour && number > 0xFFFFFF) fail(at, "is not a colour");
                    if (field.has_range && (double(number) < field.minimum || double(number) > field.maximum))
                        fail(at, "is out of range");
                    if (apply) *member = T(number);
                }
            },
            field.member);
    }
}

// ---- Small values ------------------------------------------------------------------------------

const json& member(const json& object, const char* key, const std::string& where) {
    // Applied to a value that is not an object, the lookup refuses the value rather than leaving
    // the key lookup to throw.
    if (!object.is_object()) fail(where, "is not an object");
    auto found = object.find(key);
    if (found == object.end()) fail(where, std::string("\"") + key + "\" is missing");
    return *found;
}

double number_of(const json& value, const std::string& where) {
    if (!value.is_number()) fail(where, "is not a number");
    const double number = value.get<double>();
    // Each such number ends up in a float, so anything that is not finite or is larger in
    // magnitude than a float can hold is refused.
    if (!std::isfinite(number) || std::fabs(number) > double(std::numeric_limits<float>::max()))
        fail(where, "is out of range");
    return number;
}

float float_member(const json& object, const char* key, const std::string& where) {
    return float(number_of(member(object, key, where), where + "." + key));
}

std::int64_t integer_member(const json& object, const char* key, const std::string& where,
                            std::int64_t minimum, std::int64_t maximum) {
    const json& value = member(object, key, where);
    if (!value.is_number_integer()) fail(where + "." + key, "is not a whole number");
    // A huge unsigned value is tested before get<int64_t>, which would otherwise wrap it. For
    // example, 18446744073709551615 would read as -1 and could pass a 0 to 1 range.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(maximum))
        fail(where + "." + key, "is out of range");
    const std::int64_t number = value.get<std::int64_t>();
    if (number < minimum || number > maximum) fail(where + "." + key, "is out of range");
    return number;
}

std::string string_member(const json& object, const char* key, const std::string& where) {
    const json& value = member(object, key, where);
    if (!value.is_string()) fail(where + "." + key, "is not a text");
    return value.get<std::string>();
}

template <std::size_t N>
std::array<float, N> floats_member(const json& object, const char* key, const std::string& where) {
    const json& value = member(object, key, where);
    // Exactly N elements are required; for a 3-vector, both [1,2] and [1,2,3,4] are refused.
    if (!value.is_array() || value.size() != N)
        fail(where + "." + key, "is not a list of " + std::to_string(N) + " numbers");
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = float(number_of(value[i], where + "." + key));
    return out;
}

json vector_json(const engine::KVector& v) {
    // A vector is written as [x, y, z], the form floats_member<3> reads back.
    return json::array({v.x, v.y, v.z});
}

engine::KVector vector_of(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// ---- Compact arrays ----------------------------------------------------------------------------

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Little-endian 32-bit values as base64 text.
template <class T>
std::string encode_array(const std::vector<T>& values) {
    // Only 4-byte element types can be encoded, since each value is copied as one 32-bit word.
    static_assert(sizeof(T) == 4);
    std::vector<unsigned char> bytes(values.size() * 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        // Bytes are taken least significant first, so the text does not depend on the byte order
        // of the machine.
        for (int b = 0; b < 4; ++b) bytes[i * 4 + b] = (bits >> (8 * b)) & 0xFF;
    }
    std::string out;
    // Every 3 bytes take 4 characters, rounded up. For example, 2 values give 8 bytes and 12
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += kBase64[(chunk >> 18) & 63];
        out += kBase64[(chunk >> 12) & 63];
        // A final group of 1 byte ends in "==", and a final group of 2 bytes ends in "=". One
        // value therefore gives 6 characters plus "==".
        out += i + 1 < bytes.size() ? kBase64[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[chunk & 63] : '=';
    }
    return out;
}

template <class T>
std::vector<T> decode_array(const json& value, const std::string& where) {
    if (!value.is_string()) fail(where, "is not an encoded array");
    const std::string& text = value.get_ref<const std::string&>();
    // Valid text comes in groups of 4 characters, so a length such as 6 is refused at once.
    if (text.size() % 4 != 0) fail(where, "is not valid base64");
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            std::uint32_t digit = 0;
            // '=' is accepted only in the third or fourth place of the final group; anywhere else
            // it is looked up in the table and refused.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++padding;
            } else {
                // A '\0' is refused before the lookup, because strchr would match the table's own
                // terminator.
                const char* at = c != '\0' ? std::strchr(kBase64, c) : nullptr;
                // Once padding has started, any later character that is not '=' is refused, so
                // "AA=A" fails.
                if (at == nullptr || padding > 0) fail(where, "is not valid base64");
                digit = std::uint32_t(at - kBase64);
            }
            chunk = (chunk << 6) | digit;
        }
        bytes.push_back((chunk >> 16) & 0xFF);
        // Each '=' removes one byte from the group's three: "AAAAAA==" gives 3 + 1 = 4 bytes.
        if (padding < 2) bytes.push_back((chunk >> 8) & 0xFF);
        if (padding < 1) bytes.push_back(chunk & 0xFF);
    }
    // The bytes must make whole 32-bit values: 8 characters without padding give 6 bytes and are
    // refused. Empty text gives an empty array.
    if (bytes.size() % 4 != 0) fail(where, "does not hold whole 32-bit values");
    std::vector<T> values(bytes.size() / 4);
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint32_t bits = 0;
        // The bytes are put back least significant first, which undoes encode_array exactly.
        for (int b = 0; b < 4; ++b) bits |= std::uint32_t(bytes[i * 4 + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 4);
    }
    return values;
}

// ---- Items -------------------------------------------------------------------------------------

const char* kind_name(const EngGenItem& item) {
    // The first matching cast decides the kind, so the order of the tests matters when one listed
    // class derives from another.
    if (dynamic_cast<const EngGenSphere*>(&item)) return "sphere";
    if (dynamic_cast<const EngGenTorus*>(&item)) return "torus";
    if (dynamic_cast<const EngGenBox*>(&item)) return "box";
    if (dynamic_cast<const EngGenCone*>(&item)) return "cone";
    if (dynamic_cast<const EngGenCylinder*>(&item)) return "cylinder";
    if (dynamic_cast<const EngGenMesh*>(&item)) return "mesh";
    if (dynamic_cast<const EngGenSpotLight*>(&item)) return "spot_light";
    if (dynamic_cast<const EngGenPointLight*>(&item)) return "point_light";
    if (dynamic_cast<const EngGenCamera*>(&item)) return "camera";
    // Classes outside the list get no kind name.
    return nullptr;
}

json camera_json(engine::KCamera& camera) {
    return {{"position", vector_json(camera.position())},
            {"direction", vector_json(camera.direction())},
            {"up", vector_json(camera.up())},
            {"projection", camera.projection_kind()},
            {"field_of_view", camera.field_of_view()},
            {"aspect", camera.aspect()},
            {"near", camera.near_distance()},
            {"far", camera.far_distance()}};
}

// Every member is required when a camera record is read. These defaults are left only in an
// ItemData whose kind is not a camera.
struct CameraData {
    std::array<float, 3> position{}, direction{}, up{};
    int projection = 1;
    float field_of_view = 45, aspect = 1, near = 1, far = 1000;
};

CameraData camera_data(const json& in, const std::string& where) {
    CameraData data;
    data.position = floats_member<3>(in, "position", where);
    data.direction = floats_member<3>(in, "direction", where);
    data.up = floats_member<3>(in, "up", where);
    // The projection kind must be 0 or 1.
    data.projection = int(integer_member(in, "projection", where, 0, 1));
    data.field_of_view = float_member(in, "field_of_view", where);
    data.aspect = float_member(in, "aspect", where);
    data.near = float_member(in, "near", where);
    data.far = float_member(in, "far", where);
    return data;
}

// The checked values are written into the engine camera in this order: projection kind,
// projection, up, position, direction.
void apply_camera(const CameraData& data, engine::KCamera& camera) {
    camera.set_projection_kind(data.projection);
    camera.set_projection(data.field_of_view, data.aspect, data.near, data.far);
    camera.set_up(vector_of(data.up));
    camera.set_position(vector_of(data.position));
    camera.set_direction(vector_of(data.direction));
}

json stack_json(const engine::KTransformStack& stack) {
    json out = json::array();
    for (std::size_t i = 0; i < stack.count(); ++i) {
        const engine::KMatrix& m = stack.at(i);
        // Each matrix is written as a flat list of its 16 stored floats, in the order they are
        // stored.
        out.push_back(json(std::vector<float>(std::begin(m.m), std::end(m.m))));
    }
    return out;
}

std::vector<engine::KMatrix> stack_of(const json& in, const char* key, const std::string& where) {
    const json& stack = member(in, key, where);
    const std::string at = where + "." + key;
    if (!stack.is_array()) fail(at, "is not a list");
    std::vector<engine::KMatrix> matrices;
    for (const json& matrix : stack) {
        // Every matrix must be a list of exactly 16 finite numbers within float range.
        if (!matrix.is_array() || matrix.size() != 16) fail(at, "holds a matrix that is not 16 numbers");
        engine::KMatrix m;
        for (int i = 0; i < 16; ++i) m.m[i] = float(number_of(matrix[i], at));
        matrices.push_back(m);
    }
    return matrices;
}

// The engine stack is emptied first, then filled with the file's matrices in the order they were
// written.
void restore_stack(engine::KTransformStack& stack, const std::vector<engine::KMatrix>& matrices) {
    while (stack.count() > 0) stack.pop();
    for (const engine::KMatrix& m : matrices) stack.push(m);
}

json item_json(EngGenItem& item) {
    json out;
    out["kind"] = kind_name(item);
    engine::KEntity* entity = item.entity();
    out["name"] = entity->name();
    out["transforms"] = stack_json(entity->transforms());
    // The source and target box stacks are written only for glyph entities.
    if (auto* glyph = dynamic_cast<engine::KMeshGlyph*>(entity)) {
        out["source_transforms"] = stack_json(glyph->source_box().transforms());
        out["target_transforms"] = stack_json(glyph->target_box().transforms());
    }
    out["material_name"] = item.material_name;
    out["generate_caustics"] = item.generate_caustics;
    out["receive_caustics"] = item.receive_caustics;
    out["photon_reflection"] = item.photon_reflection;
    out["photon_refraction"] = item.photon_refraction;
    out["casts_shadow"] = item.casts_shadow;

    if (auto* torus = dynamic_cast<EngGenTorus*>(&item)) {
        out["major_radius"] = torus->torus().major_radius();
        out["minor_radius"] = torus->torus().minor_radius();
    }
    if (auto* mesh = dynamic_cast<EngGenMesh*>(&item)) {
        out["smooth"] = mesh->smooth;
        // The vertices, normals and indices are each written as base64 text of 32-bit values.
        out["vertices"] = encode_array(mesh->mesh().vertices());
        out["normals"] = encode_array(mesh->mesh().normals());
        out["indices"] = encode_array(mesh->mesh().indices());
    }
    if (auto* light = dynamic_cast<EngGenLight*>(&item)) {
        // The area block and the light block are written for every light item; the spot block is
        // added below only for spot lights.
        out["area"] = {{"enabled", light->area.enabled},
                       {"samples_1", light->area.samples_1},
                       {"samples_2", light->area.samples_2},
                       {"axis_1", light->area.axis_1},
                       {"axis_2", light->area.axis_2}};
        out["light"] = {{"media_interaction", light->light.media_interaction},
                        {"media_attenuation", light->light.media_attenuation},
                        {"colour", light->light.colour},
                        {"power", light->light.power}};
    }
    if (auto* spot = dynamic_cast<EngGenSpotLight*>(&item)) {
        out["spot"] = {{"hot_spot", spot->spot.hot_spot},
                       {"fall_off", spot->spot.fall_off},
                       {"tightness", spot->spot.tightness}};
    }
    if (auto* camera = dynamic_cast<EngGenCamera*>(&item)) {
        out["camera"] = camera_json(camera->camera());
        out["focal_blur"] = {{"aperture", camera->focal_blur.aperture},
                             {"blur_samples", camera->focal_blur.blur_samples},
                             {"confidence", camera->focal_blur.confidence},
                             {"variance", camera->focal_blur.variance},
                             {"focal_point", camera->focal_blur.focal_point}};
    }
    json panels = json::object();
    // Each panel of the item is stored under its key in the item's panel map, as the object built
    // from its field table.
    for (const auto& entry : item.panels()) panels[entry.key] = fields_to_json(entry.value->fields());
    out["panels"] = panels;
    return out;
}

// What a file says about one item, checked in full before anything is built from it.
struct ItemData {
    std::string kind;
    std::string name;
    std::vector<engine::KMatrix> transforms;
    std::vector<engine::KMatrix> source_transforms, target_transforms;  // glyphs' boxes
    std::string material_name;
    std::int32_t generate_caustics = 0, receive_caustics = 0, photon_reflection = 0, photon_refraction = 0;
    // casts_shadow defaults to 1, but every item record must hold it, so a value read from the
    // file always replaces the default.
    std::int32_t casts_shadow = 1;
    float major_radius = 0.5f, minor_radius = 0.3f;
    std::uint8_t smooth = 1;
    std::vector<float> vertices, normals;
    std::vector<std::uint32_t> indices;
    AreaLightBlock area;
    LightBlock light;
    SpotBlock spot;
    CameraData camera;
    FocalBlurBlock focal_blur;
    // The panel records are kept as raw JSON after being checked, and are written into the real
    // panels once the items exist.
    std::vector<std::pair<std::string, json>> panels;
};

// The panels an item of the kind gets, standing alone, to check a file's values against their
// tables.
std::vector<std::unique_ptr<ItemPanel>> blank_panels(const std::string& kind) {
    // CLightOptions and CAreaLightOptions need a block pointer. These statics give them one, and
    // the checking pass never calls apply, so the blocks are never written.
    static LightBlock light_block;
    static AreaLightBlock area_block;
    std::vector<std::unique_ptr<ItemPanel>> panels;
    if (kind == "camera") {
        panels.push_back(std::make_unique<CCameraOptions>());
    } else if (kind == "point_light" || kind == "spot_light") {
        panels.push_back(std::make_unique<CLightPhotons>());
        panels.push_back(std::make_unique<CLightOptions>(&light_block));
        panels.push_back(std::make_unique<CAreaLightOptions>(&area_block));
        if (kind == "spot_light") panels.push_back(std::make_unique<CSpotLightParams>());
    } else {
        panels.push_back(std::make_unique<CObjMaterialDlg>());
        panels.push_back(std::make_unique<CObjPhotonDlg>());
        panels.push_back(std::make_unique<CObjectOptions>());
        if (kind == "torus") panels.push_back(std::make_unique<CTorusOptions>());
    }
    return panels;
}

std::int32_t flag_member(const json& in, const char* key, const std::string& where) {
    // A flag must be 0 or 1.
    return std::int32_t(integer_member(in, key, where, 0, 1));
}

ItemData item_data(const json& in, const std::string& where, std::vector<std::string>& warnings) {
    ItemData data;
    data.kind = string_member(in, "kind", where);
    static const char* const kKinds[] = {"sphere",   "torus", "box",        "cone",       "cylinder",
                                         "mesh",     "point_light", "spot_light", "camera"};
    // The kind must be one of the nine names the writer produces; any other text is refused with
    // the kind quoted.
    if (std::find_if(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return data.kind == k; }) ==
        std::end(kKinds))
        fail(where + ".kind", "\"" + data.kind + "\" is not a kind of item");
    data.name = string_member(in, "name", where);
    // An empty name is refused; names are also checked for repeats across both lists in
    // read_scene.
    if (data.name.empty()) fail(where + ".name", "is empty");

    data.transforms = stack_of(in, "transforms", where);
    // The glyph box stacks are required, and read, only for spot lights and cameras.
    if (data.kind == "spot_light" || data.kind == "camera") {
        data.source_transforms = stack_of(in, "source_transforms", where);
        data.target_transforms = stack_of(in, "target_transforms", where);
    }
    data.material_name = string_member(in, "material_name", where);
    data.generate_caustics = flag_member(in, "generate_caustics", where);
    data.receive_caustics = flag_member(in, "receive_caustics", where);
    data.photon_reflection = flag_member(in, "photon_reflection", where);
    data.photon_refraction = flag_member(in, "photon_refraction", where);
    data.casts_shadow = flag_member(in, "casts_shadow", where);

    if (data.kind == "torus") {
        data.major_radius = float_member(in, "major_radius", where);
        data.minor_radius = float_member(in, "minor_radius", where);
        // Zero and negative radii are refused.
        if (!(data.major_radius > 0) || !(data.minor_radius > 0)) fail(where, "a torus radius is not positive");
    }
    if (data.kind == "mesh") {
        data.smooth = std::uint8_t(integer_member(in, "smooth", where, 0, 1));
        data.vertices = decode_array<float>(member(in, "vertices", where), where + ".vertices");
        data.normals = decode_array<float>(member(in, "normals", where), where + ".normals");
        data.indices = decode_array<std::uint32_t>(member(in, "indices", where), where + ".indices");
        // The same conditions the mesh sets for its arrays, so that building it cannot fail.
        if (data.vertices.size() % 3 != 0 || data.vertices.size() / 3 > kMaxMeshVertices)
            fail(where + ".vertices", "is not a whole number of points");
        if (data.normals.size() != data.vertices.size()) fail(where + ".normals", "do not match the vertices");
        if (data.indices.size() % 3 != 0 || data.indices.size() > std::size_t(std::numeric_limits<int>::max()))
            fail(where + ".indices", "are not whole triangles");
        // Decoded floats come from raw bits and can be NaN or infinite, which the JSON number
        // checks never see, so they are tested here.
        for (float v : data.vertices)
            if (!std::isfinite(v)) fail(where + ".vertices", "hold a value that is not a number");
        for (float v : data.normals)
            if (!std::isfinite(v)) fail(where + ".normals", "hold a value that is not a number");
        // Each index must name an existing vertex: with 4 vertices, an index of 4 is refused.
        for (std::uint32_t index : data.indices)
            if (index >= data.vertices.size() / 3) fail(where + ".indices", "refer past the last vertex");
    }
    if (data.kind == "point_light" || data.kind == "spot_light") {
        const std::string at = where + ".area";
        const json& area = member(in, "area", where);
        data.area.enabled = std::uint8_t(integer_member(area, "enabled", at, 0, 1));
        // The sample counts use the same 1 to 1000 bounds as the area light panel's controls.
        data.area.samples_1 = std::int32_t(integer_member(area, "samples_1", at, CAreaLightOptions::kMinSamples,
                                                          CAreaLightOptions::kMaxSamples));
        data.area.samples_2 = std::int32_t(integer_member(area, "samples_2", at, CAreaLightOptions::kMinSamples,
                                                          CAreaLightOptions::kMaxSamples));
        data.area.axis_1 = floats_member<3>(area, "axis_1", at);
        data.area.axis_2 = floats_member<3>(area, "axis_2", at);
        const std::string lat = where + ".light";
        const json& light = member(in, "light", where);
        data.light.media_interaction = std::uint8_t(integer_member(light, "media_interaction", lat, 0, 1));
        data.light.media_attenuation = std::uint8_t(integer_member(light, "media_attenuation", lat, 0, 1));
        // The colour uses the same 24-bit limit as a colour field.
        data.light.colour = std::uint32_t(integer_member(light, "colour", lat, 0, 0xFFFFFF));
        data.light.power = float_member(light, "power", lat);
    }
    if (data.kind == "spot_light") {
        const json& spot = member(in, "spot", where);
        data.spot.hot_spot = float_member(spot, "hot_spot", where + ".spot");
        data.spot.fall_off = float_member(spot, "fall_off", where + ".spot");
        data.spot.tightness = float_member(spot, "tightness", where + ".spot");
    }
    if (data.kind == "camera") {
        data.camera = camera_data(member(in, "camera", where), where + ".camera");
        const std::string at = where + ".focal_blur";
        const json& blur = member(in, "focal_blur", where);
        data.focal_blur.aperture = float_member(blur, "aperture", at);
        // The block keeps the sample count as a float, matching what CCameraOptions writes.
        data.focal_blur.blur_samples = float_member(blur, "blur_samples", at);
        data.focal_blur.confidence = float_member(blur, "confidence", at);
        data.focal_blur.variance = float_member(blur, "variance", at);
        data.focal_blur.focal_point = floats_member<3>(blur, "focal_point", at);
    }

    const json& panels = member(in, "panels", where);
    if (!panels.is_object()) fail(where + ".panels", "is not an object");
    // A fresh set of blank panels is made for each item, matching its kind.
    std::vector<std::unique_ptr<ItemPanel>> blanks = blank_panels(data.kind);
    for (auto it = panels.begin(); it != panels.end(); ++it) {
        auto blank = std::find_if(blanks.begin(), blanks.end(),
                                  [&](const auto& panel) { return it.key() == panel->class_name(); });
        // A panel that an item of this kind would not have is reported and skipped, not refused.
        if (blank == blanks.end()) {
            warnings.push_back(where + ": unknown panel \"" + it.key() + "\" ignored");
            continue;
        }
        // Values are only checked against the blank panel's table here. The raw record is kept so
        // that the write in read_scene happens after nothing can refuse the file any more.
        fields_from_json(it.value(), (*blank)->fields(), false, where + ".panels." + it.key(), warnings);
        data.panels.emplace_back(it.key(), it.value());
    }
    return data;
}

std::unique_ptr<EngGenItem> build_item(const ItemData& data) {
    engine::KEngine::require_current().names().claim_next(data.name);
    std::unique_ptr<EngGenItem> item;
    // Each kind except mesh is built through make_item; the kind has already been checked against
    // the nine names.
    if (data.kind == "sphere") item = make_item(ItemType::sphere);
    if (data.kind == "torus") item = make_item(ItemType::torus);
    if (data.kind == "box") item = make_item(ItemType::box);
    if (data.kind == "cone") item = make_item(ItemType::cone);
    if (data.kind == "cylinder") item = make_item(ItemType::cylinder);
    if (data.kind == "point_light") item = make_item(ItemType::point_light);
    if (data.kind == "spot_light") item = make_item(ItemType::spot_light);
    // A camera record builds a target camera.
    if (data.kind == "camera") item = make_item(ItemType::target_camera);
    if (data.kind == "mesh") {
        auto* mesh = new engine::KMesh;
        // The mesh arrays passed in have already met every condition checked in item_data.
        mesh->set_geometry(data.vertices, data.normals, data.indices);
        auto owned = std::make_unique<EngGenMesh>(mesh);
        owned->smooth = data.smooth;
        item = std::move(owned);
    }
    engine::KEngine::require_current().names().claim_next({});

    // The item's transform stack is replaced by the saved one; glyph entities also get their two
    // box stacks back.
    restore_stack(item->entity()->transforms(), data.transforms);
    if (auto* glyph = dynamic_cast<engine::KMeshGlyph*>(item->entity())) {
        restore_stack(glyph->source_box().transforms(), data.source_transforms);
        restore_stack(glyph->target_box().transforms(), data.target_transforms);
    }

    item->material_name = data.material_name;
    item->generate_caustics = data.generate_caustics;
    item->receive_caustics = data.receive_caustics;
    item->photon_reflection = data.photon_reflection;
    item->photon_refraction = data.photon_refraction;
    item->casts_shadow = data.casts_shadow;
    if (auto* torus = dynamic_cast<EngGenTorus*>(item.get())) {
        torus->torus().set_major_radius(data.major_radius);
        torus->torus().set_minor_radius(data.minor_radius);
        // The torus mesh is rebuilt after both radii are set, as CTorusOptions does after an edit.
        torus->torus().rebuild();
    }
    if (auto* light = dynamic_cast<EngGenLight*>(item.get())) {
        light->area = data.area;
        light->light = data.light;
    }
    if (auto* spot = dynamic_cast<EngGenSpotLight*>(item.get())) spot->spot = data.spot;
    if (auto* camera = dynamic_cast<EngGenCamera*>(item.get())) {
        apply_camera(data.camera, camera->camera());
        camera->focal_blur = data.focal_blur;
    }
    return item;
}

// ---- Material tree -----------------------------------------------------------------------------

json peg_json(const materials::CPeg& peg) {
    // A peg is written with its colour, filter, transmit and position.
    return {{"colour", peg.colour}, {"filter", peg.filter}, {"transmit", peg.transmit}, {"position", peg.position()}};
}

materials::CPeg peg_of(const json& in, const std::string& where) {
    materials::CPeg peg;
    // The colour is limited to 24 bits, filter and transmit to 0 through 10000, and the position
    // is set through set_position.
    peg.colour = std::uint32_t(integer_member(in, "colour", where, 0, 0xFFFFFF));
    peg.filter = std::int32_t(integer_member(in, "filter", where, 0, 10000));
    peg.transmit = std::int32_t(integer_member(in, "transmit", where, 0, 10000));
    peg.set_position(float_member(in, "position", where));
    return peg;
}

// A panel: its class, its field-table members, and what the tables do not hold (a colour's
// mode and ramp, a slope map's entries).
json panel_json(materials::MaterialPanel& panel) {
    // Every material panel stores its class and field members; the colour and slope-map extras are
    // added below.
    json out = {{"class", panel.class_name()}, {"fields", fields_to_json(panel.fields())}};
    if (auto* colour = dynamic_cast<materials::CSelectColor*>(&panel)) {
        const materials::CGradient& ramp = colour->ramp;
        json pegs = json::array();
        for (const materials::CPeg& peg : ramp.pegs) pegs.push_back(peg_json(peg));
        // The colour mode and the whole ramp are stored here, because the field table does not
        // hold them.
        out["colour_map_mode"] = colour->colour_map_mode;
        out["ramp"] = {{"start", peg_json(ramp.start_peg)},
                       {"end", peg_json(ramp.end_peg)},
                       {"background", peg_json(ramp.background_peg)},
                       {"use_background", ramp.use_background},
                       {"quantisation", ramp.quantisation},
                       {"interpolation", ramp.interpolation},
                       {"pegs", pegs}};
    }
    if (auto* slope = dynamic_cast<materials::CSlopeMap*>(&panel)) {
        json entries = json::array();
        for (const auto& entry : slope->entries)
            entries.push_back({{"number", entry->number}, {"height", entry->height}, {"slope", entry->slope}});
        out["entries"] = entries;
    }
    return out;
}

std::shared_ptr<materials::MaterialPanel> panel_of(const json& in, const std::string& where,
                                                   std::vector<std::string>& warnings) {
    const std::string class_name = string_member(in, "class", where);
    // The panel is made from its class name, and a name that makes no panel refuses the file.
    std::shared_ptr<materials::MaterialPanel> panel = materials::create_panel(class_name);
    if (!panel) fail(where + ".class", "\"" + class_name + "\" is not a material panel");
    // The first pass checks every field and reports unknown keys. The second pass writes the
    // members, so a bad value never leaves the panel half-written.
    fields_from_json(member(in, "fields", where), panel->fields(), false, where, warnings);
    fields_from_json(member(in, "fields", where), panel->fields(), true, where, warnings);
    if (auto* colour = dynamic_cast<materials::CSelectColor*>(panel.get())) {
        colour->colour_map_mode = std::int32_t(integer_member(in, "colour_map_mode", where, 0, 1));
        const std::string at = where + ".ramp";
        const json& ramp = member(in, "ramp", where);
        colour->ramp.start_peg = peg_of(member(ramp, "start", at), at + ".start");
        colour->ramp.end_peg = peg_of(member(ramp, "end", at), at + ".end");
        colour->ramp.background_peg = peg_of(member(ramp, "background", at), at + ".background");
        colour->ramp.use_background = std::int32_t(integer_member(ramp, "use_background", at, 0, 1));
        colour->ramp.quantisation =
            std::int32_t(integer_member(ramp, "quantisation", at, -1, std::numeric_limits<std::int32_t>::max()));
        colour->ramp.interpolation = std::int32_t(integer_member(ramp, "interpolation", at, 0, 9));
        const json& pegs = member(ramp, "pegs", at);
        if (!pegs.is_array()) fail(at + ".pegs", "is not a list");
        // The ramp's pegs are cleared first, so the panel ends up with exactly the file's pegs in
        // file order.
        colour->ramp.pegs.clear();
        for (const json& peg : pegs) colour->ramp.pegs.push_back(peg_of(peg, at + ".pegs"));
    }
    if (auto* slope = dynamic_cast<materials::CSlopeMap*>(panel.get())) {
        const json& entries = member(in, "entries", where);
        if (!entries.is_array()) fail(where + ".entries", "is not a list");
        for (const json& entry : entries) {
            const std::string at = where + ".entries";
            const float number = float_member(entry, "number", at);
            // A slope entry's number must lie in 0 to 1; height and slope only have to be finite
            // floats.
            if (number < 0 || number > 1) fail(at + ".number", "is out of range");
            slope->add(number, float_member(entry, "height", at), float_member(entry, "slope", at));
        }
    }
    return panel;
}

json tree_item_json(const materials::MaterialTreeItem& item) {
    json panels = json::array();
    // Each panel object also gets its key in the node's panel map, which read_tree_item uses to
    // rebuild the map.
    for (const auto& entry : item.node->panels) {
        json panel = panel_json(*entry.value);
        panel["key"] = entry.key;
        panels.push_back(panel);
    }
    json children = json::array();
    // Children are written recursively, in the same object form as the item itself.
    for (const auto& child : item.children) children.push_back(tree_item_json(*child));
    return {{"text", item.text},
            {"kind", item.node->kind},
            {"name", item.node->name},
            {"panels", panels},
            {"children", children}};
}

void read_tree_item(const json& in, const std::string& where, int depth, materials::MaterialTree& tree,
                    materials::MaterialTreeItem* parent, std::vector<std::string>& warnings) {
    // The roots are read at depth 0, so an item at depth 257, the 258th level, is refused.
    if (depth > kMaxTreeDepth) fail(where, "the material tree is too deep");
    // The kind must first fit 0 to 1000, and then is_node_kind must accept it.
    const std::int64_t kind = integer_member(in, "kind", where, 0, 1000);
    if (!materials::is_node_kind(int(kind))) fail(where + ".kind", std::to_string(kind) + " is not a kind of node");
    auto node = std::make_unique<materials::MaterialTreeNode>();
    node->kind = int(kind);
    node->name = string_member(in, "name", where);
    const json& panels = member(in, "panels", where);
    if (!panels.is_array()) fail(where + ".panels", "is not a list");
    std::vector<std::pair<std::string, std::shared_ptr<materials::MaterialPanel>>> read;
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const std::string at = where + ".panels[" + std::to_string(i) + "]";
        const std::string key = string_member(panels[i], "key", at);
        // Each panel key may appear only once in a node.
        for (const auto& earlier : read)
            if (earlier.first == key) fail(at + ".key", "\"" + key + "\" appears twice");
        read.emplace_back(key, panel_of(panels[i], at, warnings));
    }
    // The map lists the newest entry of a bucket first: entering them backwards gives the
    // order they were written in.
    for (auto it = read.rbegin(); it != read.rend(); ++it) node->panels.set(it->first, std::move(it->second));
    const std::string text = string_member(in, "text", where);
    // The item is added to the tree before its children are read, because they need it as their
    // parent. If a child fails later, the whole tree is a local in read_scene and is discarded.
    materials::MaterialTreeItem* item =
        parent ? tree.append_child(parent, text, std::move(node)) : tree.append_root(text, std::move(node));
    const json& children = member(in, "children", where);
    if (!children.is_array()) fail(where + ".children", "is not a list");
    for (std::size_t i = 0; i < children.size(); ++i)
        read_tree_item(children[i], where + ".children[" + std::to_string(i) + "]", depth + 1, tree, item, warnings);
}

// These names are both the keys written under view_cameras and the only keys accepted when the
// file is read.
constexpr const char* kViewCameraNames[] = {"Prespective", "Front", "Left", "Right", "Top"};

EngGenCamera* view_camera(SceneDocument& document, const std::string& name) {
    // Without an engine there are no view cameras, so none are written or applied.
    if (document.engine() == nullptr) return nullptr;
    return dynamic_cast<EngGenCamera*>(document.engine()->cameras().find(name));
}

void warn_unknown(const json& object, std::initializer_list<const char*> known, const std::string& where,
                  std::vector<std::string>& warnings) {
    // A key not in the list becomes a warning, with a "where: " prefix unless where is empty.
    for (auto it = object.begin(); it != object.end(); ++it)
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return it.key() == k; }) == known.end())
            warnings.push_back((where.empty() ? "" : where + ": ") + "unknown field \"" + it.key() + "\" ignored");
}

// ---- Settings ----------------------------------------------------------------------------------

json scene_settings_json(SceneSettings& settings) {
    // Every fog entry is written from its own field table, as a list.
    json fog = json::array();
    for (FogEntry& entry : settings.fog) fog.push_back(fields_to_json(fog_entry_fields(entry)));
    return {{"global", fields_to_json(global_settings_fields(settings.global))},
            {"fog", fog},
            {"radiosity", fields_to_json(radiosity_settings_fields(settings.radiosity))},
            {"photons", fields_to_json(photon_settings_fields(settings.photons))},
            {"atmospheric_media", fields_to_json(atmospheric_media_fields(settings.media))},
            {"environment", {{"rainbow", settings.environment.rainbow}, {"sky_sphere", settings.environment.sky_sphere}}}};
}

// The chosen rainbow and sky sphere; a scene written before the choice existed has none.
EnvironmentChoice environment_of(const json& in, const std::string& where, std::vector<std::string>& warnings) {
    EnvironmentChoice choice;
    if (!in.is_object()) fail(where, "is not an object");
    warn_unknown(in, {"rainbow", "sky_sphere"}, where, warnings);
    // Each key is optional; one that is present must be a text.
    for (auto [key, member] : {std::pair{"rainbow", &choice.rainbow}, std::pair{"sky_sphere", &choice.sky_sphere}}) {
        auto found = in.find(key);
        if (found == in.end()) continue;
        if (!found->is_string()) fail(where + "." + key, "is not a text");
        *member = found->get<std::string>();
    }
    return choice;
}

// Checks the values of in against the table, then writes them into its members.
void read_fields(const json& in, const framework::FieldTable& fields, const std::string& where,
                 std::vector<std::string>& warnings) {
    fields_from_json(in, fields, false, where, warnings);
    fields_from_json(in, fields, true, where, warnings);
}

// A record missing from the file keeps its defaults, as a missing field does.
SceneSettings scene_settings_of(const json& in, const std::string& where, std::vector<std::string>& warnings) {
    SceneSettings settings;
    if (!in.is_object()) fail(where, "is not an object");
    // Each record is optional, and unknown records are warned about rather than refused.
    warn_unknown(in, {"global", "fog", "radiosity", "photons", "atmospheric_media", "environment"}, where, warnings);
    if (auto found = in.find("global"); found != in.end())
        read_fields(*found, global_settings_fields(settings.global), where + ".global", warnings);
    if (auto found = in.find("fog"); found != in.end()) {
        if (!found->is_array()) fail(where + ".fog", "is not a list");
        // Each fog entry is read into a fresh FogEntry, checked, and appended.
        for (std::size_t i = 0; i < found->size(); ++i) {
            FogEntry entry;
            read_fields((*found)[i], fog_entry_fields(entry), where + ".fog[" + std::to_string(i) + "]", warnings);
            settings.fog.push_back(entry);
        }
    }
    if (auto found = in.find("radiosity"); found != in.end())
        read_fields(*found, radiosity_settings_fields(settings.radiosity), where + ".radiosity", warnings);
    if (auto found = in.find("photons"); found != in.end())
        read_fields(*found, photon_settings_fields(settings.photons), where + ".photons", warnings);
    if (auto found = in.find("atmospheric_media"); found != in.end())
        read_fields(*found, atmospheric_media_fields(settings.media), where + ".atmospheric_media", warnings);
    if (auto found = in.find("environment"); found != in.end())
        settings.environment = environment_of(*found, where + ".environment", warnings);
    return settings;
}

// The render dialog's values. The depth is 9 until the dialog has been shown and its combo's
// index afterwards, so 0 to 9 are all values a saved record can hold.
framework::FieldTable render_settings_file_fields(RenderSettings& settings) {
    framework::FieldTable fields = render_settings_fields(settings);
    for (framework::Field& field : fields) {
        if (field.control_id != kDepthCombo) continue;
        // The depth becomes a plain integer field limited to 0 through 9, so the test that a combo
        // index must name a choice no longer applies to it.
        field.kind = framework::FieldKind::int_value;
        field.choices.clear();
        field.has_range = true;
        field.minimum = 0;
        field.maximum = 9;
    }
    return fields;
}

}  // namespace

// The format name and both version numbers are written first, followed by every section.
std::string write_scene(SceneDocument& document, const materials::MaterialTree& materials) {
    json out;
    out["format"] = kSceneFormatName;
    out["version"] = kSceneFormatVersion;
    out["minor_version"] = kSceneFormatMinorVersion;
    json items = json::array();
    json cameras = json::array();
    // Without a current scene, the item and camera lists are written empty.
    if (EngGenScene* scene = document.current_scene()) {
        for (const auto& item : scene->items()) items.push_back(item_json(*item));
        for (const auto& camera : scene->cameras()) cameras.push_back(item_json(*camera));
    }
    out["items"] = items;
    out["cameras"] = cameras;
    json views = json::object();
    // View cameras that the engine does not have are left out of the object.
    for (const char* name : kViewCameraNames)
        if (EngGenCamera* camera = view_camera(document, name)) views[name] = camera_json(camera->camera());
    out["view_cameras"] = views;
    json tree = json::array();
    for (const auto& root : materials.roots()) tree.push_back(tree_item_json(*root));
    out["materials"] = tree;
    out["scene_settings"] = scene_settings_json(document.settings);
    out["render_settings"] = fields_to_json(render_settings_file_fields(document.render_settings));
    // The text is indented with one tab per level and ends with a newline.
    return out.dump(1, '\t') + "\n";
}

// Items, views, the tree and the settings are all read into locals first, and the document is
// touched only after every check has passed.
SceneReadResult read_scene(const std::string& text, SceneDocument& document, materials::MaterialTree& materials) {
    SceneReadResult result;
    std::vector<ItemData> items;
    std::vector<std::pair<std::string, CameraData>> views;
    materials::MaterialTree tree;
    try {
        json in;
        try {
            in = json::parse(text);
        } catch (const json::parse_error& error) {
            // The parser's byte offset says where the text stopped being JSON.
            fail("", "the file is not a scene (no readable JSON at byte " + std::to_string(error.byte) + ")");
        }
        // The text must be an object whose "format" equals kSceneFormatName; anything else is
        // refused as not a scene.
        if (!in.is_object() || !in.contains("format") || in["format"] != kSceneFormatName)
            fail("", "the file is not a Quorvane scene");
        // The version must be a whole number from 0 to the int32 maximum. It is then refused if it
        // is newer than kSceneFormatVersion or below 1.
        const std::int64_t version = integer_member(in, "version", "", 0, std::numeric_limits<std::int32_t>::max());
        if (version > kSceneFormatVersion)
            fail("", "the file was written by a newer Quorvane (scene version " + std::to_string(version) +
                         "; this version reads up to " + std::to_string(kSceneFormatVersion) + ")");
        if (version < 1) fail("", "the scene version " + std::to_string(version) + " is unknown");
        // The minor version is accepted as a known key but not read.
        warn_unknown(in,
                     {"format", "version", "minor_version", "items", "cameras", "view_cameras", "materials",
                      "scene_settings", "render_settings"},
                     "", result.warnings);

        // Both lists feed the one items vector, so a name must be unique across items and cameras
        // together.
        for (const char* list : {"items", "cameras"}) {
            const json& entries = member(in, list, "");
            if (!entries.is_array()) fail(list, "is not a list");
            for (std::size_t i = 0; i < entries.size(); ++i) {
                const std::string where = std::string(list) + "[" + std::to_string(i) + "]";
                ItemData data = item_data(entries[i], where, result.warnings);
                // A camera must be in "cameras" and anything else in "items"; a sphere listed
                // under "cameras" is refused.
                if ((data.kind == "camera") != (std::string(list) == "cameras"))
                    fail(where, data.kind == "camera" ? "a camera is listed among the items"
                                                      : "an item that is not a camera is listed among the cameras");
                // For example, an item "Ball" and a camera "Ball" are refused at the second one.
                for (const ItemData& earlier : items)
                    if (earlier.name == data.name) fail(where + ".name", "\"" + data.name + "\" is used twice");
                items.push_back(std::move(data));
            }
        }
        const json& view_list = member(in, "view_cameras", "");
        if (!view_list.is_object()) fail("view_cameras", "is not an object");
        for (auto it = view_list.begin(); it != view_list.end(); ++it) {
            if (std::find_if(std::begin(kViewCameraNames), std::end(kViewCameraNames),
                             [&](const char* n) { return it.key() == n; }) == std::end(kViewCameraNames)) {
                result.warnings.push_back("view_cameras: unknown camera \"" + it.key() + "\" ignored");
                continue;
            }
            // View cameras are checked now and applied only after the document has been rebuilt.
            views.emplace_back(it.key(), camera_data(it.value(), "view_cameras." + it.key()));
        }
        const json& roots = member(in, "materials", "");
        if (!roots.is_array()) fail("materials", "is not a list");
        for (std::size_t i = 0; i < roots.size(); ++i)
            read_tree_item(roots[i], "materials[" + std::to_string(i) + "]", 0, tree, nullptr, result.warnings);

        std::optional<SceneSettings> scene_settings;
        if (auto found = in.find("scene_settings"); found != in.end())
            scene_settings = scene_settings_of(*found, "scene_settings", result.warnings);
        // A copy of the current render settings is read into, so fields missing from the file keep
        // the values the document already has.
        RenderSettings render = document.render_settings;
        if (auto found = in.find("render_settings"); found != in.end())
            read_fields(*found, render_settings_file_fields(render), "render_settings", result.warnings);

        // Every value has been checked: from here on nothing can refuse the file.
        document.new_document();
        // Without a scene_settings record, the document keeps whatever settings new_document
        // leaves.
        if (scene_settings) document.settings = std::move(*scene_settings);
        document.render_settings = render;
        for (const ItemData& data : items) {
            // Each item is built from its checked record and added to the document.
            EngGenItem* item = document.add_item(build_item(data), false);
            for (const auto& [class_name, fields] : data.panels) {
                // A panel record whose class this item has no panel for is skipped.
                ItemPanel* panel = item->panel(class_name);
                if (panel == nullptr) continue;
                std::vector<std::string> ignored;
                // Only the panel's members are written, and apply is not called, so the item keeps
                // the values from its own record. The checking pass has already reported any
                // warnings.
                fields_from_json(fields, panel->fields(), true, "", ignored);
                // Only a panel that already has a window is refreshed.
                if (panel->window() != nullptr) panel->show_values();
            }
        }
        for (const auto& [name, data] : views)
            if (EngGenCamera* camera = view_camera(document, name)) apply_camera(data, camera->camera());
        // The caller's material tree is replaced only here, after every check has passed.
        materials = std::move(tree);
        result.ok = true;
    } catch (const SceneError& error) {
        result.error = error.what();
    } catch (const json::exception& error) {
        result.error = std::string("the file holds a value of the wrong type (") + error.what() + ")";
    }
    return result;
}

std::string scene_open_failure(const std::string& path, const std::string& what) {
    return "Cannot open the scene \"" + path + "\": " + what + ".";
}

// The whole text is built before any file is touched, so a failure at any step leaves the target
// file unchanged.
bool save_scene_file(const std::string& path, SceneDocument& document, const materials::MaterialTree& materials) {
    const std::string text = write_scene(document, materials);
    const auto failure = [&](int error) {
        framework::show_message("Cannot save the scene \"" + path + "\": " + std::strerror(error) +
                                ". The file on disk was not changed.");
        return false;
    };
    // A unique name beside the target: the rename stays on one file system, and two saves at
    // once do not write into the same temporary file.
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the six X's and creates the file with owner-only access, which the fchmod
    // below widens.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return failure(errno);
    std::size_t written = 0;
    // write may write less than asked or be interrupted, so it is repeated from where it stopped
    // until every byte is written.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close and unlink, which can overwrite it.
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return failure(error);
        }
        written += std::size_t(n);
    }
    // The new file is on disk before it replaces the old one; its mode follows the usual umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    // fsync comes first so the data is on disk before the rename makes it the scene. For example,
    // with a umask of 022 the file ends up with mode 0644.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure(error);
    }
    // The rename replaces the target in one step, so a reader sees either the old scene or the new
    // one, never a partial file.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return failure(error);
    }
    return true;
}

bool open_scene_file(const std::string& path, SceneDocument& document, materials::MaterialTree& materials) {
    std::error_code error;
    // A missing path, a folder or any other non-regular file is refused before its size is read.
    if (!std::filesystem::is_regular_file(path, error)) {
        framework::show_message(scene_open_failure(path, "the file cannot be opened"));
        return false;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Files over 2^30 bytes (1073741824) are refused before any of the text is read.
    if (error || size > kMaxSceneBytes) {
        framework::show_message(scene_open_failure(path, error ? "the file cannot be opened" : "the file is too large"));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    // The string is sized to the file, so one read fills it.
    std::string text(static_cast<std::size_t>(size), '\0');
    // An empty file skips the read, and its empty text is then refused by read_scene as not being
    // JSON.
    if (!in || (size > 0 && !in.read(text.data(), std::streamsize(size)))) {
        framework::show_message(scene_open_failure(path, "the file cannot be read"));
        return false;
    }
    const SceneReadResult result = read_scene(text, document, materials);
    if (!result.ok) {
        framework::show_message(scene_open_failure(path, result.error));
        return false;
    }
    if (!result.warnings.empty()) {
        std::string message = "The scene \"" + path + "\" was opened; some of it was not understood:";
        // At most 10 warnings are listed: with 13, the message shows 10 and ends "(and 3 more)".
        const std::size_t shown = std::min<std::size_t>(result.warnings.size(), 10);
        for (std::size_t i = 0; i < shown; ++i) message += "\n" + result.warnings[i];
        if (shown < result.warnings.size())
            message += "\n(and " + std::to_string(result.warnings.size() - shown) + " more)";
        framework::show_message(message);
    }
    return true;
}

}  // namespace scene
