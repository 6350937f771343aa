// The render's scene: settings into options, the ground plane, the global settings, and whole
// renders of document scenes through run_render.

#include <gtest/gtest.h>

#include <cmath>

#include "conversion/conversion_fixture.h"
#include "engine/scene/entity.h"
#include "scene/items/geometry_items.h"
#include "scene/items/light_items.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/texture.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"

namespace scene {
namespace {

// Unpacks 0xRRGGBB.
int red(std::uint32_t p) { return int(p >> 16 & 0xFF); }
int green(std::uint32_t p) { return int(p >> 8 & 0xFF); }
int blue(std::uint32_t p) { return int(p & 0xFF); }

// The byte a channel value reaches the picture with under the default gamma rule (assumed
// gamma 1.9 over the display's 2.2).
int expected_byte(double value) {
    // Worked: 0.1 ^ 0.8636 ≈ 0.137, times 255 ≈ 34.9, which gives 34. Values above 1 are capped,
    // which gives 255.
    const double corrected = std::pow(std::min(value, 1.0), double(1.9f / 2.2f));
    // The int conversion truncates, so the tests allow a difference of one.
    return int(float(corrected) * 255.0);
}

// Plain colours for the materials named "Red" and "Grey" (ambient 0.1, diffuse 0.6).
class PlainMaterials : public MaterialSource {
public:
    // Each known name gets a new texture with a plain pigment and a fresh finish. Any other name
    // returns null.
    tracer::Texture* GetTexture(const std::string& name) const override {
        tracer::Colour colour;
        if (name == "Red")
            colour = {1.0f, 0.2f, 0.2f, 0.0f, 0.0f};
        else if (name == "Grey")
            colour = {0.5f, 0.5f, 0.5f, 0.0f, 0.0f};
        else
            return nullptr;
        tracer::Texture* texture = tracer::create_texture();
        texture->pigment = tracer::create_pigment();
        texture->pigment->type = tracer::kPlainPattern;
        texture->pigment->colour = colour;
        texture->finish = tracer::create_finish();
        return texture;
    }
    tracer::Interior* GetInterior(const std::string&) const override { return nullptr; }
};

class SceneBuilderTest : public ConversionFixture {
protected:
    // The options and scene are globals, so each test resets them first.
    void SetUp() override { tracer::reset_render_options(); }
};

TEST_F(SceneBuilderTest, RenderSettingsBecomeOptions) {
    RenderSettings s;
    s.antialiasing = 1;
    s.sampling_method = 1;
    s.antialias_depth = 8;  // the combo's "9"
    s.antialias_threshold = 0.25f;
    s.jitter = 0.5f;
    // With mosaic on, the start and stop sizes become the preview sizes.
    s.mosaic = 1;
    s.mosaic_start = 32;
    s.mosaic_stop = 4;
    s.width = 160;
    s.height = 120;
    apply_render_settings(s);
    const tracer::RenderOptions& o = tracer::g_options;
    EXPECT_TRUE(o.antialias);
    EXPECT_EQ(o.antialias_method, 1);
    EXPECT_EQ(o.antialias_depth, 8);
    EXPECT_DOUBLE_EQ(o.antialias_threshold, 0.25);
    EXPECT_EQ(o.quality, 9);
    EXPECT_TRUE(o.jitter);
    EXPECT_DOUBLE_EQ(o.jitter_scale, 0.5);
    EXPECT_EQ(o.preview_start_size, 32);
    EXPECT_EQ(o.preview_end_size, 4);
    EXPECT_EQ(tracer::g_scene.width, 160);
    EXPECT_EQ(tracer::g_scene.height, 120);
}

TEST_F(SceneBuilderTest, DefaultRenderSettingsLeaveAntialiasingAndMosaicOff) {
    const tracer::RenderOptions before = tracer::g_options;
    apply_render_settings(RenderSettings{});
    EXPECT_FALSE(tracer::g_options.antialias);
    EXPECT_EQ(tracer::g_options.antialias_depth, 9) << "the depth before the dialog was ever shown";
    // Mosaic is off by default, so the preview start size stays as it was before.
    EXPECT_EQ(tracer::g_options.preview_start_size, before.preview_start_size);
    EXPECT_EQ(tracer::g_scene.width, 320);
    EXPECT_EQ(tracer::g_scene.height, 240);
}

TEST_F(SceneBuilderTest, GammaCorrectsOnlyWhenAssumedAndDisplayGammaDiffer) {
    struct Case {
        float assumed;
        bool corrected;
        float factor;
    };
    // 2.2 and 2.15 are both left uncorrected, so an assumed gamma 0.05 from the display's 2.2
    // counts as equal. When corrected, the factor is assumed / 2.2, for example 2.4 / 2.2 ≈ 1.09.
    for (const Case c : {Case{1.9f, true, 1.9f / 2.2f}, Case{2.2f, false, 1.0f}, Case{2.15f, false, 1.0f},
                         Case{2.4f, true, 2.4f / 2.2f}, Case{1.0f, true, 1.0f / 2.2f}}) {
        tracer::reset_render_options();
        SceneSettings settings;
        settings.global.assumed_gamma = c.assumed;
        apply_scene_settings(settings, RenderSettings{});
        EXPECT_EQ(tracer::g_options.gamma_correction, c.corrected) << c.assumed;
        EXPECT_FLOAT_EQ(tracer::g_options.gamma_factor, c.factor) << c.assumed;
    }
}

TEST_F(SceneBuilderTest, GlobalSettingsReachTheTracer) {
    SceneSettings settings;
    settings.global.adc_bailout = 0.125f;
    settings.global.max_trace_level = 7;
    settings.global.max_intersections = 99;
    settings.global.wave_sources = 4;
    // Red sits in the low byte here, the reverse of the red() helper above. 51/255 = 0.2 and
    // 102/255 = 0.4.
    settings.global.ambient_light = 51u | (102u << 8) | (255u << 16);
    // 255 in the low byte gives a red background.
    settings.global.background = 255u;
    RenderSettings render;
    render.radiosity = 1;
    apply_scene_settings(settings, render);
    const tracer::RenderOptions& o = tracer::g_options;
    // The float setting is widened to double.
    EXPECT_DOUBLE_EQ(o.adc_bailout, double(0.125f));
    EXPECT_EQ(o.max_trace_level, 7);
    EXPECT_EQ(o.max_intersections, 99);
    EXPECT_EQ(o.Number_Of_Waves, 4);
    EXPECT_TRUE(o.radiosity);
    EXPECT_TRUE(o.photons) << "photon mapping is on by default";
    EXPECT_FLOAT_EQ(tracer::g_scene.ambient_light.red, 0.2f);
    EXPECT_FLOAT_EQ(tracer::g_scene.ambient_light.green, 0.4f);
    EXPECT_FLOAT_EQ(tracer::g_scene.ambient_light.blue, 1.0f);
    EXPECT_FLOAT_EQ(tracer::g_scene.background.red, 1.0f);
    EXPECT_FLOAT_EQ(tracer::g_scene.background.green, 0.0f);
    // Iridescence keeps the panel's default (63, 45, 35).
    EXPECT_FLOAT_EQ(tracer::g_scene.iridescence_wavelengths.red, 63.0f / 255.0f);
}

TEST_F(SceneBuilderTest, SwitchesStayOffWhenNotAskedFor) {
    SceneSettings settings;
    settings.photons.use_photon_mapping = 0;
    apply_scene_settings(settings, RenderSettings{});
    // Radiosity comes from RenderSettings, whose default leaves it off.
    EXPECT_FALSE(tracer::g_options.radiosity);
    // The photon switch comes from the scene's photon panel.
    EXPECT_FALSE(tracer::g_options.photons);
}

TEST_F(SceneBuilderTest, EmptySceneRendersTheCheckeredGroundPlane) {
    // An empty document, rendered with the fixture's own camera and no materials.
    const RenderResult result = render("Prespective", 40, 30);
    ASSERT_FALSE(result.aborted);
    // The top centre looks just above the horizon: the black background.
    EXPECT_EQ(result.at(20, 0), 0u);
    // The bottom rows see the floor: white squares grey (lit only by the ambient light), green
    // squares with more green than red and blue. Both kinds show.
    int white = 0, green_squares = 0;
    for (int y = 20; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const std::uint32_t p = result.at(x, y);
            ASSERT_NE(p, 0xFF000000u) << x << "," << y;
            if (red(p) == green(p) && green(p) == blue(p)) {
                ++white;
                // White ambient light 1 × the finish's ambient 0.1 × white.
                EXPECT_NEAR(red(p), expected_byte(0.1), 1);
            } else if (green(p) > red(p) && red(p) == blue(p)) {
                ++green_squares;
                EXPECT_NEAR(green(p), expected_byte(0.1), 1);
                // 0.02 ^ 0.8636 ≈ 0.034, which becomes byte 8. These squares have a fifth as much
                // red as green.
                EXPECT_NEAR(red(p), expected_byte(0.02), 1);
            } else
                ADD_FAILURE() << "not a floor colour at " << x << "," << y << ": " << std::hex << p;
        }
    EXPECT_GT(white, 0);
    EXPECT_GT(green_squares, 0);
}

TEST_F(SceneBuilderTest, LitSphereFacingItsLightHasDiffusePlusAmbient) {
    PlainMaterials materials;
    auto& sphere = create<EngGenSphere>(ItemType::sphere);
    sphere.material_name = "Red";
    auto& light = create<EngGenPointLight>(ItemType::point_light);
    light.light.colour = pack_rgb(255, 255, 255);
    // On the line from the sphere's centre through the camera at (2, 2, 2): the visible centre
    // of the sphere faces the light squarely.
    light.entity()->transforms().push(engine::KMatrix::translation(4, 4, 4));

    // The scene is prepared before the ObjectPass is made over it.
    prepare_scene_for_render(scene());
    render_settings.width = 80;
    render_settings.height = 60;
    // The fixture's render uses no materials; this one the plain colours.
    ObjectPass pass(scene(), materials);
    RenderResult result;
    result.width = 80;
    result.height = 60;
    // Pixels start as 0xFF000000, and the plot callback below overwrites them without a top byte.
    result.pixels.assign(80 * 60, 0xFF000000u);
    ConversionHost host(&pass, camera("Prespective"));
    host.settings = &document.settings;
    host.render = &render_settings;
    host.result = &result;
    // The callbacks capture nothing. They reach the test's settings and result through the host
    // pointer they are passed.
    host.setup_options = [](tracer::RenderHost* h) {
        apply_render_settings(*static_cast<ConversionHost*>(h)->render);
        // No file is written; only plot_pixel receives the picture.
        tracer::g_options.output_to_file = false;
    };
    host.build_scene = [](tracer::RenderHost* h) {
        auto* self = static_cast<ConversionHost*>(h);
        build_tracer_scene(*self, *self->settings, *self->render);
    };
    host.plot_pixel = [](tracer::RenderHost* h, int x, int y, int r, int g, int b, int) {
        RenderResult& out = *static_cast<ConversionHost*>(h)->result;
        // The trailing argument is ignored.
        out.pixels[std::size_t(y * out.width + x)] = std::uint32_t(r << 16 | g << 8 | b);
    };
    host.run_render();

    // Ambient 0.1 × white + diffuse 0.6 × cos 1 × white light, times the pigment (1, 0.2, 0.2).
    const std::uint32_t centre = result.at(40, 30);
    // 0.1 + 0.6 = 0.7 gives about byte 187, and 0.14 gives about byte 46.
    EXPECT_NEAR(red(centre), expected_byte(0.7), 3);
    EXPECT_NEAR(green(centre), expected_byte(0.7 * 0.2), 3);
    EXPECT_NEAR(blue(centre), expected_byte(0.7 * 0.2), 3);
    // Far from the sphere the floor shows as before.
    const std::uint32_t corner = result.at(2, 58);
    // Green ≥ red also accepts white squares, whose channels are equal.
    EXPECT_TRUE(green(corner) >= red(corner) && red(corner) == blue(corner)) << std::hex << corner;
}

TEST_F(SceneBuilderTest, ItemsOfTheSceneAreLinkedLightsIncluded) {
    create<EngGenSphere>(ItemType::sphere);
    create<EngGenBox>(ItemType::box);
    create<EngGenPointLight>(ItemType::point_light);
    // A camera item turns into no tracer object.
    create<EngGenCamera>(ItemType::target_camera);  // renders as nothing
    // The counts start at -1, so a build callback that never ran shows up as a failure.
    int objects = -1, lights = -1;
    struct Counts {
        int* objects;
        int* lights;
    } counts{&objects, &lights};
    prepare_scene_for_render(scene());
    ObjectPass pass(scene(), no_materials);
    ConversionHost host(&pass, camera("Prespective"));
    host.settings = &document.settings;
    host.render = &render_settings;
    // host_context carries pointers to the test's locals into the capture-free callback.
    host.host_context = &counts;
    host.setup_options = [](tracer::RenderHost*) {
        // A 2 × 2 image keeps the render short; only the built scene matters.
        tracer::g_scene.width = 2;
        tracer::g_scene.height = 2;
        tracer::g_options.output_to_file = false;
    };
    host.build_scene = [](tracer::RenderHost* h) {
        auto* self = static_cast<ConversionHost*>(h);
        build_tracer_scene(*self, *self->settings, *self->render);
        auto* c = static_cast<Counts*>(h->host_context);
        *c->objects = 0;
        for (tracer::SceneObject* o = tracer::g_scene.object_list; o != nullptr; o = o->next) ++*c->objects;
        *c->lights = tracer::g_scene.light_count;
    };
    host.run_render();
    EXPECT_EQ(objects, 4) << "ground plane, sphere, box and light";
    EXPECT_EQ(lights, 1);
    // After the render, every item has handed its tracer object over.
    for (const auto& item : scene().items()) EXPECT_EQ(item->tracer_object, nullptr);
}

TEST_F(SceneBuilderTest, PhotonPanelReachesThePhotonOptions) {
    struct Case {
        const char* what;
        PhotonSettings panel;
        bool on;
        double spacing;
        int count;
        std::string file;
        bool load;
        int media_steps;
    };
    // The spacing, jitter, trace level and bailout set here are carried into every later case by
    // copying.
    PhotonSettings spacing;
    spacing.spacing = 0.05f;
    spacing.jitter = 0.7f;
    spacing.max_trace_level = 6.9f;
    spacing.adc_bailout = 0.01f;
    PhotonSettings count = spacing;
    count.use_spacing = 0;
    count.count = 20000;
    PhotonSettings loads = spacing;
    loads.use_files = 1;
    loads.file_name = "maps.ph";
    PhotonSettings saves = loads;
    saves.save_load = 1;
    PhotonSettings media = spacing;
    media.media_interaction = 1;
    PhotonSettings off = spacing;
    off.use_photon_mapping = 0;
    off.use_files = 1;
    off.file_name = "ignored.ph";
    // Worked from the cases: the count case leaves surface_spacing at 1.0 and uses 20000 photons.
    // The file name is kept with either state of the box. Media interaction sets 100 media steps.
    // With photon mapping off, the file name is not used and spacing stays at 1.0.
    const Case cases[] = {
        {"spacing", spacing, true, double(0.05f), 0, "", false, 0},
        {"count", count, true, 1.0, 20000, "", false, 0},
        // "Save/Load" unchecked loads the file, checked saves it.
        {"files, box unchecked", loads, true, double(0.05f), 0, "maps.ph", true, 0},
        {"files, box checked", saves, true, double(0.05f), 0, "maps.ph", false, 0},
        {"media interaction", media, true, double(0.05f), 0, "", false, 100},
        {"photon mapping off", off, false, 1.0, 0, "", false, 0},
    };
    for (const Case& c : cases) {
        tracer::reset_render_options();
        SceneSettings settings;
        settings.photons = c.panel;
        apply_scene_settings(settings, RenderSettings{});
        const tracer::RenderOptions& o = tracer::g_options;
        EXPECT_EQ(o.photons, c.on) << c.what;
        EXPECT_DOUBLE_EQ(o.photon.surface_spacing, c.spacing) << c.what;
        EXPECT_EQ(o.photon.surface_count, c.count) << c.what;
        EXPECT_EQ(o.photon.file_name, c.file) << c.what;
        EXPECT_EQ(o.photon.load, c.load) << c.what;
        EXPECT_EQ(o.photon.media_steps, c.media_steps) << c.what;
        if (c.on) {
            EXPECT_DOUBLE_EQ(o.photon.jitter, double(0.7f)) << c.what;
            // 6.9 becomes 6.
            EXPECT_EQ(o.photon.max_trace_level, 6) << c.what;
            EXPECT_DOUBLE_EQ(o.photon.bailout, double(0.01f)) << c.what;
        }
        // The gather counts keep their defaults.
        EXPECT_EQ(o.photon.min_gather_count, 20);
        EXPECT_EQ(o.photon.max_gather_count, 100);
    }
}

// "Glass": clear and refracting.
class GlassMaterials : public MaterialSource {
public:
    // Each call for "Glass" creates a new texture; any other name returns null.
    tracer::Texture* GetTexture(const std::string& name) const override {
        if (name != "Glass") return nullptr;
        tracer::Texture* texture = tracer::create_texture();
        texture->pigment = tracer::create_pigment();
        texture->pigment->type = tracer::kPlainPattern;
        texture->pigment->colour = {1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        texture->finish = tracer::create_finish();
        return texture;
    }
    // An index of refraction of 1.5 makes the light bend through the ball.
    tracer::Interior* GetInterior(const std::string& name) const override {
        if (name != "Glass") return nullptr;
        tracer::Interior* interior = tracer::create_interior();
        interior->ior = 1.5f;
        return interior;
    }
};

TEST_F(SceneBuilderTest, CausticFlagsOfItemsAndLightsShootPhotons) {
    GlassMaterials glass;
    // The fixture's render uses this material source in place of no_materials.
    materials = &glass;
    document.settings.photons.spacing = 0.02f;
    auto& ball = create<EngGenSphere>(ItemType::sphere);
    ball.material_name = "Glass";
    ball.entity()->transforms().push(engine::KMatrix::translation(0, 0, 1));
    auto& light = create<EngGenPointLight>(ItemType::point_light);
    light.entity()->transforms().push(engine::KMatrix::translation(0, 0, 6));
    struct Case {
        const char* what;
        int generate, object_refraction, light_refraction;
        bool shoots;
    };
    const Case cases[] = {
        {"target refracting for a refracting light", 1, 1, 1, true},
        {"not a target", 0, 1, 1, false},
        {"the light sends no refraction photons", 1, 1, 0, false},
    };
    // The same two items are reused, and only their flags change between renders.
    for (const Case& c : cases) {
        ball.generate_caustics = c.generate;
        ball.photon_refraction = c.object_refraction;
        light.photon_refraction = c.light_refraction;
        TracerTexts texts;
        const RenderResult result = render("Prespective", 8, 6);
        ASSERT_FALSE(result.aborted) << c.what;
        std::string all;
        // Text of every kind is joined before searching, whichever stream the summary went to.
        for (const auto& [kind, text] : texts.entries) all += text;
        long shot = -1;
        int stored = -1;
        const auto at = all.find("Photon maps: ");
        ASSERT_NE(at, std::string::npos) << c.what;
        // Both numbers must be read for the test to go on.
        ASSERT_EQ(std::sscanf(all.c_str() + at, "Photon maps: %ld photons shot, %d surface photons", &shot, &stored), 2);
        if (c.shoots) {
            EXPECT_GT(shot, 1000) << c.what;
            // Through the glass onto the ground plane.
            EXPECT_GT(stored, 100) << c.what;
        } else {
            // Photons stored are not checked when none are shot.
            EXPECT_EQ(shot, 0) << c.what;
        }
    }
}

}  // namespace
}  // namespace scene
