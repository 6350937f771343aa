// Scene documents: what is saved opens as the same scene and saves as the same bytes; a file
// that cannot be taken is refused with a message and changes nothing; a failed save keeps the
// old file.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <functional>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/meshes/glyphs.h"
#include "engine/meshes/primitive_meshes.h"
#include "framework/messages.h"
#include "materials/colour_panel.h"
#include "materials/material_library.h"
#include "materials/material_tree.h"
#include "scene/gen_scene.h"
#include "scene/items/camera_item.h"
#include "scene/items/geometry_items.h"
#include "scene/items/light_items.h"
#include "scene/panels/camera_options.h"
#include "scene/panels/light_panels.h"
#include "scene/panels/object_panels.h"
#include "scene/scene_file.h"
#include "scene_fixture.h"
#include "temp_dir.h"

namespace scene {
namespace {

// Reads the file in binary mode, so no newline translation happens and the text can be compared
// byte for byte with write_scene's output.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when every member of the two tables (of the same record type) holds the same value.
bool same_values(const framework::FieldTable& a, const framework::FieldTable& b) {
    // Tables of one record type list the same members in the same order, so pairing by index is
    // sound. std::get throws if b's member at i holds a different pointer type.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool same = std::visit(
            [&](auto* left) {
                using T = std::remove_pointer_t<decltype(left)>;
                return *left == *std::get<T*>(b[i].member);
            },
            a[i].member);
        if (!same) return false;
    }
    return true;
}

// Sets every member of the table to a value that is not its default and lies in its range.
void set_unusual_values(const framework::FieldTable& fields, int seed) {
    for (const framework::Field& field : fields) {
        // A ranged field lands 37.5% of the way from its minimum to its maximum; for example, 0 to
        // 10 gives 3.75 before conversion. An unranged number gets seed + 0.625, which an integer
        // member truncates to the seed itself.
        const double pick = field.has_range ? field.minimum + (field.maximum - field.minimum) * 0.375 : 0.625 + seed;
        std::visit(
            [&](auto* member) {
                using T = std::remove_pointer_t<decltype(member)>;
                // Strings get embedded quotes, so writing must escape them and reading must undo
                // that. Checks flip, combos take their last choice, and colours get a fixed value
                // offset by the seed so that different tables differ.
                if constexpr (std::is_same_v<T, std::string>) {
                    *member = "value \"" + std::to_string(seed) + "\"";
                } else if (field.kind == framework::FieldKind::check) {
                    *member = T(*member == 0 ? 1 : 0);
                } else if (field.kind == framework::FieldKind::combo_index) {
                    *member = T(field.choices.empty() ? 0 : field.choices.size() - 1);
                } else if (field.kind == framework::FieldKind::colour) {
                    *member = T(0x123456 + seed);
                } else {
                    *member = T(pick);
                }
            },
            field.member);
    }
}

// Builds scenes through the document's ordinary commands. Results are compared through
// write_scene, the material library writer and the field tables, so a saved file is checked both
// byte for byte and against the values that were set.
class SceneFileTest : public DocumentFixture {
protected:
    // One item of every kind with changed placements and values, a deleted sphere (so that names
    // have a gap), and a material tree with several kinds of node.
    void build_full_scene() {
        // Three spheres are made and the second is deleted. The kept sphere's name carries 3, and
        // a sphere created after reopening must take 4 rather than filling the gap.
        create(ItemType::sphere);
        EngGenItem* doomed = create(ItemType::sphere);
        sphere = create(ItemType::sphere);
        // The selection is cleared first so delete_selection removes only the doomed sphere.
        document.selection()->clear();
        document.selection()->add(doomed->entity());
        document.delete_selection();

        // The sphere already carries one transform of its own. These two pushes make three, and
        // the read-back test looks for this translation at index 1.
        sphere->entity()->transforms().push(engine::KMatrix::translation(1.5f, -2.25f, 0.125f));
        sphere->entity()->transforms().push(engine::KMatrix::rotation_x(0.3f));
        sphere->material_name = "Glass";
        sphere->generate_caustics = 1;
        sphere->casts_shadow = 0;

        // The options panel keeps its own copy of the radii, so both the mesh and the panel are
        // set, and the file must carry each.
        torus = static_cast<EngGenTorus*>(create(ItemType::torus));
        torus->torus().set_major_radius(1.75f);
        torus->torus().set_minor_radius(0.2f);
        torus->torus().rebuild();
        auto& torus_panel = panel_of<CTorusOptions>(*torus, "CTorusOptions");
        torus_panel.big_radius = 1.75f;
        torus_panel.small_radius = 0.2f;

        create(ItemType::box)->entity()->transforms().push(engine::KMatrix::scale(2, 3, 4));
        create(ItemType::cone);
        create(ItemType::cylinder)->receive_caustics = 1;

        // In the written file this point light is items[6], counting the surviving spheres at 0
        // and 1 and the torus at 2. The damaged-file cases rely on that order for its light, area
        // and panel fields.
        auto* point = static_cast<EngGenPointLight*>(create(ItemType::point_light));
        point->light.colour = pack_rgb(10, 200, 30);
        point->light.power = 2.5f;
        point->area.enabled = 1;
        point->area.samples_1 = 3;
        point->area.axis_2 = {0, 0, 2};
        point->entity()->transforms().push(engine::KMatrix::translation(3, 4, 5));

        spot = static_cast<EngGenSpotLight*>(create(ItemType::spot_light));
        spot->spot = {30, 45, 0.5f};
        spot->glyph().target_box().transforms().push(engine::KMatrix::translation(-1, 0, 0.5f));
        // The spot panel keeps its own hot spot and fall off, set here to match the light.
        auto& spot_panel = panel_of<CSpotLightParams>(*spot, "CSpotLightParams");
        spot_panel.hot_spot = 30;
        spot_panel.fall_off = 45;

        camera = static_cast<EngGenCamera*>(create(ItemType::target_camera));
        // The source box is moved to the same point the camera then looks from.
        camera->glyph()->source_box().transforms().push(engine::KMatrix::translation(0, 5, 1));
        camera->camera().set_projection(60, 1.5f, 0.25f, 500);
        camera->camera().look_at({0, 5, 1}, {0, 0, 0});
        camera->focal_blur.aperture = 0.75f;
        // The camera options panel is filled with seed 3 values so its fields go through the file
        // too.
        set_unusual_values(panel_of<CCameraOptions>(*camera, "CCameraOptions").fields(), 3);

        // Four vertices of three floats each, a second list of the same length, and three
        // triangles of indices. The read-back test checks the indices and element 11, the z of
        // vertex 3.
        auto* mesh_entity = new engine::KMesh;
        mesh_entity->set_geometry({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0},
                                  {0, 1, 2, 0, 2, 3, 1, 3, 2});
        auto owned_mesh = std::make_unique<EngGenMesh>(mesh_entity);
        owned_mesh->smooth = 0;
        mesh = static_cast<EngGenMesh*>(document.add_item(std::move(owned_mesh)));
        mesh->entity()->transforms().push(engine::KMatrix::rotation_z(std::numbers::pi_v<float> / 3));

        // Glass gets a standard texture with a pigment under it, each added through the parent's
        // own menu command.
        auto* material = tree.add_material(materials::kMaterialNode, "Glass");
        auto* texture = tree.run_add_command(material, command_creating(material->node->kind,
                                                                       materials::kStandardTextureNode));
        // A null node stops the setup here, since the next step dereferences it.
        ASSERT_NE(texture, nullptr);
        auto* pigment = tree.run_add_command(texture, command_creating(texture->node->kind, materials::kPigmentNode));
        ASSERT_NE(pigment, nullptr);
        for (auto* item : {material, texture, pigment}) {
            // The seed restarts for each node, so panels within one node get different values.
            int seed = 0;
            for (const auto& entry : item->node->panels) set_unusual_values(entry.value->fields(), ++seed);
        }
        // The colour ramp gets two extra pegs, one with a changed filter, so variable-length ramp
        // data is written too. If the pigment has no colour panel, this step is skipped.
        if (auto* colour = pigment->node->panel<materials::CSelectColor>()) {
            colour->ramp.pegs.emplace_back(0x00FF00u, 0.25f);
            colour->ramp.pegs.emplace_back(0x0000FFu, 0.75f);
            colour->ramp.pegs.back().filter = 500;
        }
        tree.add_material(materials::kSkySphereNode, "Sky");

        // Every settings page and the render dialog away from their defaults, with two fogs.
        SceneSettings& settings = document.settings;
        // Two fog entries, so the list is written with more than one element. The second one's
        // octaves are then fixed at 2 and checked on their own after reopening.
        settings.fog.resize(2);
        set_unusual_values(global_settings_fields(settings.global), 4);
        set_unusual_values(fog_entry_fields(settings.fog[0]), 5);
        set_unusual_values(fog_entry_fields(settings.fog[1]), 6);
        settings.fog[1].octaves = 2;
        set_unusual_values(radiosity_settings_fields(settings.radiosity), 7);
        set_unusual_values(photon_settings_fields(settings.photons), 8);
        set_unusual_values(atmospheric_media_fields(settings.media), 9);
        set_unusual_values(render_settings_fields(document.render_settings), 10);
    }

    // The id of a command in the parent's menu that creates kind.
    static int command_creating(int parent_kind, int kind) {
        // Scans the parent kind's command list for the first command that creates kind. If none
        // does, a failure is recorded and 0 is returned.
        for (const materials::NodeCommand& command : materials::node_kind_info(parent_kind)->commands)
            if (command.creates == kind) return command.id;
        ADD_FAILURE() << "no command creates kind " << kind;
        return 0;
    }

    EngGenItem* create(ItemType type) { return document.create_item(type); }

    materials::MaterialTree tree;
    EngGenItem* sphere = nullptr;
    EngGenTorus* torus = nullptr;
    EngGenSpotLight* spot = nullptr;
    EngGenCamera* camera = nullptr;
    EngGenMesh* mesh = nullptr;
};

// Returns null when no entry of the current scene has that name; the callers assert against that.
EngGenItem* item_named(SceneDocument& document, const std::string& name) {
    ItemTreeEntry* entry = document.current_scene()->find_entry(name);
    return entry ? entry->item : nullptr;
}

TEST_F(SceneFileTest, SaveOpenSaveGivesTheSameBytesAndTheSameScene) {
    build_full_scene();
    const std::string sphere_name = sphere->entity()->name();
    const std::string camera_name = camera->entity()->name();
    const std::string mesh_name = mesh->entity()->name();
    const std::string spot_name = spot->entity()->name();
    // The library bytes are taken before any write or read, so the reopened tree is compared with
    // the tree as it was built.
    const std::vector<std::uint8_t> library = materials::write_library(tree);

    // Copies are kept because the live settings are reset below and then refilled from the file.
    SceneSettings settings = document.settings;
    RenderSettings render = document.render_settings;

    const std::string first = write_scene(document, tree);
    // The file's settings replace what the document has.
    document.settings = SceneSettings{};
    document.render_settings = RenderSettings{};
    materials::MaterialTree reopened;
    // After this, items are found again by name or position rather than through the pointers kept
    // by build_full_scene.
    const SceneReadResult read = read_scene(first, document, reopened);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.warnings.empty());
    // Writing the reopened scene must give the first text byte for byte. That holds only if every
    // written value is read back and writing is deterministic.
    EXPECT_EQ(write_scene(document, reopened), first);

    // The same scene, checked against the values set above rather than against the file.
    EngGenScene& scene = *document.current_scene();
    EXPECT_EQ(scene.items().size(), 9u);  // two spheres, four solids, two lights, the mesh
    EXPECT_EQ(scene.cameras().size(), 1u);
    EngGenItem* sphere_again = item_named(document, sphere_name);
    ASSERT_NE(sphere_again, nullptr);
    EXPECT_EQ(sphere_name, "MeshSphere_3");
    ASSERT_EQ(sphere_again->entity()->transforms().count(), 3u);
    EXPECT_EQ(sphere_again->entity()->transforms().at(1).m[12], 1.5f);
    EXPECT_EQ(sphere_again->entity()->transforms().at(1).m[13], -2.25f);
    EXPECT_EQ(sphere_again->material_name, "Glass");
    EXPECT_EQ(sphere_again->casts_shadow, 0);
    // Position 2 is the torus, following build_full_scene's order with the deleted sphere gone.
    auto* torus_again = dynamic_cast<EngGenTorus*>(scene.items()[2].get());
    ASSERT_NE(torus_again, nullptr);
    EXPECT_EQ(torus_again->torus().major_radius(), 1.75f);
    // The panel's own copy of the radius is restored as well, not only the mesh.
    EXPECT_EQ(dynamic_cast<CTorusOptions*>(torus_again->panel("CTorusOptions"))->big_radius, 1.75f);
    auto* spot_again = dynamic_cast<EngGenSpotLight*>(item_named(document, spot_name));
    ASSERT_NE(spot_again, nullptr);
    EXPECT_EQ(spot_again->spot.fall_off, 45.0f);
    EXPECT_EQ(spot_again->glyph().target_box().transforms().count(), 4u);  // two made with the box, one moved
    auto* camera_again = dynamic_cast<EngGenCamera*>(item_named(document, camera_name));
    ASSERT_NE(camera_again, nullptr);
    EXPECT_EQ(camera_again->camera().field_of_view(), 60.0f);
    // The y of 5 is the eye point passed to look_at.
    EXPECT_EQ(camera_again->camera().position().y, 5.0f);
    EXPECT_EQ(camera_again->camera().name(), camera_name);
    EXPECT_EQ(camera_again->focal_blur.aperture, 0.75f);
    auto* mesh_again = dynamic_cast<EngGenMesh*>(item_named(document, mesh_name));
    ASSERT_NE(mesh_again, nullptr);
    EXPECT_EQ(mesh_again->smooth, 0);
    EXPECT_EQ(mesh_again->mesh().indices(), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 1, 3, 2}));
    EXPECT_EQ(mesh_again->mesh().vertices()[9 + 2], 1.0f);
    // Every panel of every node, in the library format, which is written by its own code.
    EXPECT_EQ(materials::write_library(reopened), library);
    // The settings pages and the render dialog's values.
    SceneSettings& again = document.settings;
    EXPECT_TRUE(same_values(global_settings_fields(again.global), global_settings_fields(settings.global)));
    ASSERT_EQ(again.fog.size(), 2u);
    EXPECT_EQ(again.fog[1].octaves, 2);
    for (std::size_t i = 0; i < 2; ++i)
        EXPECT_TRUE(same_values(fog_entry_fields(again.fog[i]), fog_entry_fields(settings.fog[i]))) << i;
    EXPECT_TRUE(same_values(radiosity_settings_fields(again.radiosity), radiosity_settings_fields(settings.radiosity)));
    EXPECT_TRUE(same_values(photon_settings_fields(again.photons), photon_settings_fields(settings.photons)));
    // The seed 8 text with its embedded quotes shows that escaping survived the round trip.
    EXPECT_EQ(again.photons.file_name, "value \"8\"");
    EXPECT_TRUE(same_values(atmospheric_media_fields(again.media), atmospheric_media_fields(settings.media)));
    EXPECT_TRUE(same_values(render_settings_fields(document.render_settings), render_settings_fields(render)));
    EXPECT_EQ(document.render_settings.width, 6144);  // 1 + (16384 − 1) × 0.375, truncated
    EXPECT_NE(document.render_settings.antialiasing, RenderSettings{}.antialiasing);
    // A new item after opening takes a name no item has.
    EXPECT_EQ(create(ItemType::sphere)->entity()->name(), "MeshSphere_4");
}

TEST_F(SceneFileTest, EveryMaterialPanelKeepsItsValuesThroughAScene) {
    int seed = 0;
    // Walks every kind number up to the rainbow node, skipping numbers that are not node kinds.
    // Each node's panels get their own seed.
    for (int kind = 0; kind <= materials::kRainbowNode; ++kind) {
        if (!materials::is_node_kind(kind)) continue;
        auto node = materials::create_node(kind, "m" + std::to_string(kind));
        for (const auto& entry : node->panels) set_unusual_values(entry.value->fields(), ++seed);
        // The slope map also gets one entry, so its list is written with content.
        if (auto* slope = node->panel<materials::CSlopeMap>()) slope->add(0.5f, 2, -1);
        // Each node becomes a separate root, named after its kind number.
        tree.append_root("item " + std::to_string(kind), std::move(node));
    }
    const std::vector<std::uint8_t> library = materials::write_library(tree);
    materials::MaterialTree reopened;
    // Only the material tree is compared here; the document is just carried through the write and
    // read.
    const SceneReadResult read = read_scene(write_scene(document, tree), document, reopened);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(materials::write_library(reopened), library);
}

TEST_F(SceneFileTest, SavedFileOpensFromDiskAndAnUnknownFieldOnlyWarns) {
    build_full_scene();
    test_files::TempDir dir;
    const std::string path = (std::filesystem::path(dir.file("")) / "scene.qvs").string();
    ASSERT_TRUE(save_scene_file(path, document, tree));
    const std::string saved = read_text(path);
    EXPECT_EQ(saved, write_scene(document, tree));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(dir.file(""))), {}), 1);  // no temporary left

    std::string extended = saved;
    // The unknown key goes right after the first '{', so it is a member of the top-level object.
    extended.insert(extended.find('{') + 1, "\"added_later\": 7,");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << extended;
    framework::ScopedMessageCapture messages;
    materials::MaterialTree reopened;
    // Opening still succeeds. The unknown key gives one message naming it, and the rest of the
    // file is read as before.
    ASSERT_TRUE(open_scene_file(path, document, reopened));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].find("added_later"), std::string::npos);
    // The unknown key is not kept: writing again gives the saved text without it.
    EXPECT_EQ(write_scene(document, reopened), saved);
}

// A file that cannot be taken: a message naming the file, the open scene and tree as they were.
class DamagedSceneTest : public SceneFileTest {
protected:
    // Writes text to a fresh file and snapshots the scene and library. It then checks that opening
    // fails with exactly one message, holding the path and expected_words, and that both snapshots
    // come out unchanged. Empty expected_words match any message.
    void expect_refused(const std::string& text, const std::string& expected_words) {
        // Only the first 200 characters are traced, so huge inputs do not flood the failure
        // output.
        SCOPED_TRACE(text.substr(0, 200));
        test_files::TempDir dir;
        const std::string path = (std::filesystem::path(dir.file("")) / "damaged.qvs").string();
        std::ofstream(path, std::ios::binary) << text;
        // The snapshots use the same writers as the checks below, so anything a failed open
        // changed shows up as different bytes.
        const std::string before = write_scene(document, tree);
        const std::vector<std::uint8_t> library_before = materials::write_library(tree);
        framework::ScopedMessageCapture messages;
        EXPECT_FALSE(open_scene_file(path, document, tree));
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_NE(messages.messages()[0].find(path), std::string::npos) << messages.messages()[0];
        EXPECT_NE(messages.messages()[0].find(expected_words), std::string::npos) << messages.messages()[0];
        EXPECT_EQ(write_scene(document, tree), before);
        EXPECT_EQ(materials::write_library(tree), library_before);
    }

    // Each damaged case starts from the full scene's good file, so it differs from a readable file
    // in just one place.
    void SetUp() override {
        build_full_scene();
        good = write_scene(document, tree);
        parsed = nlohmann::json::parse(good);
    }

    // The edit is made on a copy, so parsed stays the good file for the next case.
    std::string changed(const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json copy = parsed;
        change(copy);
        return copy.dump();
    }

    std::string good;
    nlohmann::json parsed;
};

TEST_F(DamagedSceneTest, TruncatedAtManyOffsets) {
    // Lengths run from empty to two bytes short of the end. Every prefix must be refused as a
    // whole rather than read in part.
    for (std::size_t length : {std::size_t(0), std::size_t(1), std::size_t(10), good.size() / 7, good.size() / 3,
                               good.size() / 2, good.size() - 3, good.size() - 2})
        expect_refused(good.substr(0, length), "not a scene");
}

TEST_F(DamagedSceneTest, ForeignAndNewerFiles) {
    // The explicit length keeps the embedded zero bytes, which a plain C string would cut off.
    expect_refused(std::string("BM\x36\x00\x00\x00\x00\x00", 8), "not a scene");
    // Both this object and the array below parse as JSON but are refused by their content.
    expect_refused("{\"format\": \"Other\", \"version\": 1}", "not a Quorvane scene");
    expect_refused("[1, 2, 3]", "not a Quorvane scene");
    // A larger version number is reported as newer, while the same version written as text is
    // refused as not a whole number.
    expect_refused(changed([](auto& j) { j["version"] = 2; }), "newer Quorvane");
    expect_refused(changed([](auto& j) { j["version"] = "1"; }), "whole number");
}

TEST_F(DamagedSceneTest, WrongTypesMissingFieldsAndBadValues) {
    // Each case names itself for the trace, edits one spot of the good file, and gives words the
    // refusal must contain.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&)> change;
        const char* words;
    };
    // Item indices follow build_full_scene's order: 0 and 1 spheres, 2 the torus, 6 the point
    // light, 8 the mesh. materials[0] is Glass.
    const Case cases[] = {
        {"items not a list", [](auto& j) { j["items"] = 5; }, "items: is not a list"},
        {"missing cameras", [](auto& j) { j.erase("cameras"); }, "\"cameras\" is missing"},
        {"missing kind", [](auto& j) { j["items"][0].erase("kind"); }, "\"kind\" is missing"},
        {"unknown kind", [](auto& j) { j["items"][0]["kind"] = "teapot"; }, "not a kind of item"},
        {"name a number", [](auto& j) { j["items"][0]["name"] = 3; }, "is not a text"},
        {"duplicate name", [](auto& j) { j["items"][1]["name"] = j["items"][0]["name"]; }, "used twice"},
        {"short matrix", [](auto& j) { j["items"][0]["transforms"][0] = {1, 2}; }, "not 16 numbers"},
        {"matrix of text", [](auto& j) { j["items"][0]["transforms"][0][3] = "x"; }, "is not a number"},
        {"huge number", [](auto& j) { j["items"][0]["transforms"][0][3] = 1e300; }, "out of range"},
        {"flag 2", [](auto& j) { j["items"][0]["casts_shadow"] = 2; }, "out of range"},
        {"negative radius", [](auto& j) { j["items"][2]["minor_radius"] = -1; }, "not positive"},
        {"samples 0", [](auto& j) { j["items"][6]["area"]["samples_1"] = 0; }, "out of range"},
        {"colour too big", [](auto& j) { j["items"][6]["light"]["colour"] = 1u << 30; }, "out of range"},
        {"panel value out of range",
         [](auto& j) { j["items"][6]["panels"]["CAreaLightOptions"]["u"] = 100000; },
         "out of range"},
        {"panel text a number", [](auto& j) { j["items"][0]["panels"]["CObjMaterialDlg"]["material_name"] = 1; },
         "is not a text"},
        {"camera among items", [](auto& j) { j["items"].push_back(j["cameras"][0]); }, "camera is listed"},
        {"index past the vertices", [](auto& j) { j["items"][8]["indices"] = "AAAAAAEAAAD/////"; },
         "past the last vertex"},
        {"normals short", [](auto& j) { j["items"][8]["normals"] = "AAAAAA=="; }, "do not match"},
        {"bad base64", [](auto& j) { j["items"][8]["vertices"] = "A*AA"; }, "base64"},
        {"node kind 12", [](auto& j) { j["materials"][0]["kind"] = 12; }, "not a kind of node"},
        {"huge node kind", [](auto& j) { j["materials"][0]["kind"] = 1LL << 40; }, "out of range"},
        {"unknown panel class", [](auto& j) { j["materials"][0]["children"][0]["panels"][0]["class"] = "CRocket"; },
         "not a material panel"},
        {"combo past its choices",
         [](auto& j) {
             // materials[0]'s first child is the texture and that one's first child the pigment.
             // The panel is found by class so the edit does not depend on its position.
             for (auto& panel : j["materials"][0]["children"][0]["children"][0]["panels"])
                 if (panel["class"] == "CNoiseModifier") panel["fields"]["wavetype"] = 99;
         },
         "names no choice"},
        {"view camera projection", [](auto& j) { j["view_cameras"]["Top"]["projection"] = 9; }, "out of range"},
        {"settings not an object", [](auto& j) { j["scene_settings"] = 1; }, "scene_settings: is not an object"},
        {"fog not a list", [](auto& j) { j["scene_settings"]["fog"] = 1; }, "scene_settings.fog: is not a list"},
        {"fog octaves 11", [](auto& j) { j["scene_settings"]["fog"][1]["octaves"] = 11; },
         "scene_settings.fog[1]: field \"octaves\": is out of range"},
        {"fog type 2", [](auto& j) { j["scene_settings"]["fog"][0]["type"] = 2; }, "names no choice"},
        {"radiosity recursion 3", [](auto& j) { j["scene_settings"]["radiosity"]["recursion_limit"] = 3; },
         "out of range"},
        {"chosen rainbow a number", [](auto& j) { j["scene_settings"]["environment"]["rainbow"] = 5; },
         "scene_settings.environment.rainbow: is not a text"},
        {"photon file a number", [](auto& j) { j["scene_settings"]["photons"]["file_name"] = 5; }, "is not a text"},
        {"render width 0", [](auto& j) { j["render_settings"]["width"] = 0; },
         "render_settings: field \"width\": is out of range"},
        {"render depth 10", [](auto& j) { j["render_settings"]["depth"] = 10; }, "out of range"},
        {"render threshold text", [](auto& j) { j["render_settings"]["threshold"] = "x"; }, "is not a number"},
    };
    // Every case starts again from parsed, so no edit carries into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(changed(c.change), c.words);
    }
}

// A file without the settings records (as written before they were saved) opens with the
// scene settings' defaults and leaves the render settings, which live for the whole run, alone.
TEST_F(SceneFileTest, AFileWithoutSettingsKeepsTheRunsRenderSettings) {
    build_full_scene();
    nlohmann::json file = nlohmann::json::parse(write_scene(document, tree));
    // Both settings records are removed, so the file reads as one written without them.
    file.erase("scene_settings");
    file.erase("render_settings");
    // Neither the default nor the built value, so finding it after the read shows the render
    // settings were left alone.
    document.render_settings.width = 77;
    materials::MaterialTree reopened;
    const SceneReadResult read = read_scene(file.dump(), document, reopened);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.warnings.empty());
    EXPECT_EQ(document.render_settings.width, 77);
    // Scene settings return to their defaults, so the two fogs from build_full_scene are gone.
    EXPECT_TRUE(document.settings.fog.empty());
    // The default depth (9, before the dialog has shown) is a value the file takes.
    document.render_settings = RenderSettings{};
    ASSERT_EQ(document.render_settings.antialias_depth, 9);
    const std::string text = write_scene(document, reopened);
    EXPECT_EQ(nlohmann::json::parse(text)["render_settings"]["depth"], 9);
    // A changed value in the document is replaced by the file's 9. This shows the default is
    // written and read rather than skipped.
    document.render_settings.antialias_depth = 3;
    ASSERT_TRUE(read_scene(text, document, reopened).ok);
    EXPECT_EQ(document.render_settings.antialias_depth, 9);
}

// The rainbow and sky sphere chosen in the texture editor go with the scene; a scene written
// before the choice existed opens with none chosen, and New forgets it.
TEST_F(SceneFileTest, ChosenRainbowAndSkySphereGoWithTheScene) {
    build_full_scene();
    // The rainbow name comes first and the sky sphere name second, as the JSON check below shows.
    document.settings.environment = {"Halo", "Dome"};
    const std::string text = write_scene(document, tree);
    EXPECT_EQ(nlohmann::json::parse(text)["scene_settings"]["environment"],
              (nlohmann::json{{"rainbow", "Halo"}, {"sky_sphere", "Dome"}}));
    // Cleared so that only the read can bring the choice back.
    document.settings.environment = {};
    materials::MaterialTree reopened;
    ASSERT_TRUE(read_scene(text, document, reopened).ok);
    EXPECT_EQ(document.settings.environment, (EnvironmentChoice{"Halo", "Dome"}));

    nlohmann::json older = nlohmann::json::parse(text);
    // Only the environment member is removed; the rest of scene_settings stays.
    older["scene_settings"].erase("environment");
    const SceneReadResult read = read_scene(older.dump(), document, reopened);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.warnings.empty());
    // The choice restored by the earlier read is cleared rather than kept.
    EXPECT_EQ(document.settings.environment, EnvironmentChoice{});

    document.settings.environment = {"Halo", "Dome"};
    // new_document resets the choice as well.
    document.new_document();
    EXPECT_EQ(document.settings.environment, EnvironmentChoice{});
}

TEST_F(DamagedSceneTest, DeepTreeAndHugeIndexListAreRefusedWithoutCrashing) {
    std::string deep = R"({"format":"Quorvane Scene","version":1,"items":[],"cameras":[],"view_cameras":{},"materials":[)";
    // Four hundred material nodes, each opening a children list inside the one before, closed in
    // reverse below. The reader must refuse the file as too deep.
    for (int i = 0; i < 400; ++i) deep += R"({"kind":0,"name":"","text":"","panels":[],"children":[)";
    for (int i = 0; i < 400; ++i) deep += "]}";
    deep += "]}";
    expect_refused(deep, "too deep");
    // A base64 list of 3 million indices that all point past a 4-vertex mesh.
    const std::string huge(4'000'000, 'A');
    // The mesh's index list is replaced. Any refusal with one message naming the file is accepted,
    // since the expected words are empty.
    expect_refused(changed([&](auto& j) { j["items"][8]["indices"] = std::string(huge.size() - 4, '/') + "AAA="; }),
                   "");
}

TEST_F(SceneFileTest, AFailedSaveKeepsTheOldFileAndSaysWhy) {
    build_full_scene();
    test_files::TempDir dir;
    // The target is a directory: the new file cannot replace it.
    const std::filesystem::path target = std::filesystem::path(dir.file("")) / "taken.qvs";
    // A file inside keeps the directory non-empty, and its content is checked afterwards.
    std::filesystem::create_directory(target);
    std::ofstream(target / "inside.txt") << "keep";
    framework::ScopedMessageCapture messages;
    EXPECT_FALSE(save_scene_file(target.string(), document, tree));
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_NE(messages.messages()[0].find(target.string()), std::string::npos);
    EXPECT_EQ(read_text(target / "inside.txt"), "keep");
    // Only the taken directory remains beside it, so no temporary was left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(std::filesystem::path(dir.file(""))), {}), 1);

    // A folder that does not exist.
    EXPECT_FALSE(save_scene_file((std::filesystem::path(dir.file("")) / "missing" / "a.qvs").string(), document, tree));
    // A save into a missing folder fails and adds one more message.
    EXPECT_EQ(messages.messages().size(), 2u);

    // A read-only folder. The superuser writes there anyway, so as the superuser the save is
    // tried by a child process that has become an ordinary user.
    const std::filesystem::path locked = std::filesystem::path(dir.file("")) / "locked";
    std::filesystem::create_directory(locked);
    // This older file in the locked folder is what must survive the refused save.
    std::ofstream(locked / "old.qvs") << "old scene";
    ::chmod(dir.file("").c_str(), 0755);
    ::chmod(locked.c_str(), 0555);
    const std::string old_path = (locked / "old.qvs").string();
    // True only if the save fails, adds exactly one message, and that message names the path and
    // says the file on disk was unchanged.
    auto refused = [&] {
        const std::size_t shown = messages.messages().size();
        return !save_scene_file(old_path, document, tree) && messages.messages().size() == shown + 1 &&
               messages.messages().back().find(old_path) != std::string::npos &&
               messages.messages().back().find("The file on disk was not changed.") != std::string::npos;
    };
    // geteuid() is 0 only for the superuser. Any other user tries the save directly.
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        const pid_t child = ::fork();
        // The group is changed before the user, since after setuid the process could no longer
        // change it. _exit skips the test framework's exit handling in the child, so only the
        // parent reports, and status 0 means every step held.
        if (child == 0) _exit(::setgid(65534) == 0 && ::setuid(65534) == 0 && refused() ? 0 : 1);
        int status = -1;
        // The parent waits for that child and requires a normal exit with status 0.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // The old file must be unchanged whichever branch ran.
    EXPECT_EQ(read_text(locked / "old.qvs"), "old scene");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1);  // no temporary left
    ::chmod(locked.c_str(), 0755);
}

}  // namespace
}  // namespace scene
