// The light items' tracer lights: position from the entity (or, for a spot light, from the
// glyph's source and target boxes), colour times power, shadow, photon and area settings.

#include <cmath>
#include <numbers>

#include "engine/scene/entity.h"
#include "scene/conversion/tracer_placement.h"
#include "scene/items/light_items.h"
#include "tracer/core/memory.h"
#include "tracer/lights/light_source.h"

namespace scene {

namespace {

double cos_degrees(float degrees) { return std::cos(double(degrees) * std::numbers::pi / 180.0); }

tracer::LightSource* held_light(tracer::SceneObject*& held) {
    if (held == nullptr) held = tracer::create_light_source();
    return static_cast<tracer::LightSource*>(held);
}

// A rebuilt light may have a grid of an earlier size.
void free_light_grid(tracer::LightSource& light) {
    if (light.light_grid == nullptr) return;
    for (int i = 0; i < light.area_size1; ++i) tracer::tracer_free(light.light_grid[i]);
    tracer::tracer_free(light.light_grid);
    light.light_grid = nullptr;
}

// Everything but the position and the type, which differ between point and spot lights.
void fill_light(const EngGenLight& item, tracer::LightSource& light) {
    const std::uint32_t packed = item.light.colour;
    const float power = item.light.power;
    light.colour = {float(packed & 0xFF) / 255.0f * power, float((packed >> 8) & 0xFF) / 255.0f * power,
                    float((packed >> 16) & 0xFF) / 255.0f * power, 0.0f, 0.0f};
    if (item.casts_shadow == 0) light.light_type = tracer::kShadowlessLight;

    const tracer::Vector3 direction = light.points_at - light.centre;
    if (tracer::length(direction) > 1e-10) light.direction = tracer::normalize(direction);

    light.media_interaction = item.light.media_interaction;
    light.media_attenuation = item.light.media_attenuation;

    // A light always says one thing or the other about each kind of photon.
    light.flags &= ~(tracer::kPhotonRefractionOnFlag | tracer::kPhotonRefractionOffFlag |
                     tracer::kPhotonReflectionOnFlag | tracer::kPhotonReflectionOffFlag);
    light.flags |= item.photon_refraction != 0 ? tracer::kPhotonRefractionOnFlag : tracer::kPhotonRefractionOffFlag;
    light.flags |= item.photon_reflection != 0 ? tracer::kPhotonReflectionOnFlag : tracer::kPhotonReflectionOffFlag;

    light.area_light = item.area.enabled;
    if (item.area.enabled != 0) {
        const auto& a1 = item.area.axis_1;
        const auto& a2 = item.area.axis_2;
        light.axis1 = {double(a1[0]), double(a1[1]), double(a1[2])};
        light.axis2 = {double(a2[0]), double(a2[1]), double(a2[2])};
        free_light_grid(light);
        light.area_size1 = item.area.samples_1;
        light.area_size2 = item.area.samples_2;
        light.light_grid = tracer::create_light_grid(light.area_size1, light.area_size2);
    }
}

}  // namespace

void EngGenPointLight::BuildTracerObject() {
    tracer::LightSource* light = held_light(tracer_object);
    light->light_type = tracer::kPointLight;
    light->centre = to_tracer(entity()->transforms().local().translation_part());
    fill_light(*this, *light);
}

void EngGenSpotLight::BuildTracerObject() {
    tracer::LightSource* light = held_light(tracer_object);
    light->light_type = tracer::kSpotLight;
    light->tightness = double(spot.tightness);
    light->radius = cos_degrees(spot.hot_spot);
    light->falloff = cos_degrees(spot.fall_off);
    // The two boxes keep their own transform stacks; each position is read by itself.
    light->centre = to_tracer(glyph().source_box().transforms().local().translation_part());
    light->points_at = to_tracer(glyph().target_box().transforms().local().translation_part());
    fill_light(*this, *light);
}

}  // namespace scene
