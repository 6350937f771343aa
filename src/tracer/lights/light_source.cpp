/*
 * Gives a light source the scene-object method table. A light never reports a hit or contains a
 * point, translation and transforms move its centre and target, and copying or destroying handles
 * the area light's sample grid. create_light_grid allocates that grid, copy_grid duplicates it,
 * and destroy_light frees it row by row using area_size1, which must still match the row count.
 */
#include "tracer/lights/light_source.h"

#include "tracer/core/memory.h"

namespace tracer {

namespace {

void destroy_light(SceneObject* object) {
    auto* light = static_cast<LightSource*>(object);
    if (light->light_grid != nullptr) {
        for (int i = 0; i < light->area_size1; ++i) tracer_free(light->light_grid[i]);
        tracer_free(light->light_grid);
        light->light_grid = nullptr;
    }
}

Colour** copy_grid(const LightSource& light) {
    // With no grid or a non-positive size, the copy is left without a grid.
    if (light.light_grid == nullptr || light.area_size1 <= 0 || light.area_size2 <= 0) return nullptr;
    Colour** grid = create_light_grid(light.area_size1, light.area_size2);
    for (int i = 0; i < light.area_size1; ++i)
        for (int j = 0; j < light.area_size2; ++j) grid[i][j] = light.light_grid[i][j];
    return grid;
}

SceneObject* copy_light(const SceneObject* object) {
    const auto* source = static_cast<const LightSource*>(object);
    LightSource* light = tracer_new<LightSource>("light_source");
    *light = *source;
    // The field copy shares the source's grid pointer, so the copy gets its own grid and each can
    // be destroyed without freeing the other's. Clearing next_light keeps the copy out of the
    // source's light list.
    light->light_grid = copy_grid(*source);
    light->next_light = nullptr;
    return light;
}

// Lights never report a hit and never contain a point, so ray searches and inside tests pass them
// by.
bool light_all_intersections(SceneObject*, Ray*, IntersectionStack*) { return false; }
bool light_inside(SceneObject*, const Vector3&) { return false; }
void light_normal(Vector3& result, SceneObject*, Intersection*) { result = {}; }

void light_translate(SceneObject* object, const Vector3& vector, Transform*) {
    auto* light = static_cast<LightSource*>(object);
    // Translation changes no direction, so only the two positions move.
    light->centre += vector;
    light->points_at += vector;
}

void light_transform(SceneObject* object, Transform* transform) {
    auto* light = static_cast<LightSource*>(object);
    light->centre = transform_point(*transform, light->centre);
    light->points_at = transform_point(*transform, light->points_at);
    light->direction = transform_direction(*transform, light->direction);
    const double len = length(light->direction);
    // The direction is renormalised unless its length is at most kEpsilon; in that case it stays
    // as transformed.
    if (len > kEpsilon) light->direction *= 1.0 / len;
}

// Rotation and scaling both apply the whole transform; the vector is not used.
void light_rotate_or_scale(SceneObject* object, const Vector3&, Transform* transform) {
    light_transform(object, transform);
}

void light_invert(SceneObject*) {}

// Entries are matched to ObjectMethods by position, so their order must follow it;
// light_rotate_or_scale fills two slots.
const ObjectMethods kLightMethods = {
    destroy_light, copy_light,      light_all_intersections, light_inside,
    light_normal,  uv_from_intersection, light_translate,    light_rotate_or_scale,
    light_rotate_or_scale, light_transform, light_invert,
};

}  // namespace

Colour** create_light_grid(int size1, int size2) {
    auto** grid = static_cast<Colour**>(tracer_alloc(sizeof(Colour*) * std::size_t(size1), "area light"));
    for (int i = 0; i < size1; ++i)
        grid[i] = static_cast<Colour*>(tracer_calloc(std::size_t(size2), sizeof(Colour), "area light"));
    return grid;
}

LightSource* create_light_source() {
    LightSource* light = allocate_object<LightSource>(&kLightMethods, "light_source");
    light->type = 0x25;
    light->kind = kKindLightSource;
    // kNoShadowFlag keeps the light itself out of shadow searches, whose filters skip objects with
    // that flag.
    light->flags = kNoShadowFlag;
    return light;
}

}  // namespace tracer
