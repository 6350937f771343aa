// The geometry items' tracer objects: unit-size primitives placed by the entity's local matrix,
// and the finishing step every item shares.

#include "engine/scene/entity.h"
#include "scene/conversion/material_source.h"
#include "scene/conversion/tracer_placement.h"
#include "scene/items/geometry_items.h"
#include "tracer/math/transform.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/sphere.h"
#include "tracer/shapes/torus.h"

namespace scene {

namespace {

// Marks an object whose interior came with its material; nothing in the tracer reads it.
constexpr std::uint32_t kMaterialInteriorFlag = 0x1000;

template <class Shape>
Shape* held_or_new(tracer::SceneObject*& held, Shape* (*create)()) {
    if (held == nullptr) held = create();
    return static_cast<Shape*>(held);
}

const engine::KMatrix& local_matrix(const EngGenItem& item) {
    return item.entity()->transforms().local();
}

void apply_photon_settings(const EngGenItem& item, tracer::SceneObject& object) {
    if (item.generate_caustics == 0) return;
    object.flags |= tracer::kPhotonTargetFlag;
    object.photon_spacing_multiplier = 1.0f;
    if (item.photon_refraction != 0) {
        object.flags |= tracer::kPhotonRefractionOnFlag;
        object.flags &= ~tracer::kPhotonRefractionOffFlag;
    } else {
        object.flags |= tracer::kPhotonRefractionOffFlag;
        object.flags &= ~tracer::kPhotonRefractionOnFlag;
    }
    if (item.photon_reflection != 0) {
        object.flags |= tracer::kPhotonReflectionOnFlag;
        object.flags &= ~tracer::kPhotonReflectionOffFlag;
    } else {
        object.flags |= tracer::kPhotonReflectionOffFlag;
        object.flags &= ~tracer::kPhotonReflectionOnFlag;
    }
}

void apply_material(const EngGenItem& item, tracer::SceneObject& object, const MaterialSource& materials) {
    tracer::Texture* texture = materials.GetTexture(item.material_name);
    // No such material: the object keeps no texture and the tracer's default one shows.
    if (texture == nullptr) return;
    object.type |= tracer::kTypeHasMaterial;
    if (tracer::Interior* interior = materials.GetInterior(item.material_name)) {
        object.interior = interior;
        object.flags |= tracer::kHollowFlag | kMaterialInteriorFlag;
    }
    tracer::add_texture_layer(object.texture, texture);
}

}  // namespace

tracer::SceneObject* EngGenItem::FinishTracerObject(const MaterialSource& materials) {
    tracer::SceneObject* object = tracer_object;
    if (object == nullptr) return nullptr;
    tracer_object = nullptr;
    if (is_light()) return object;
    apply_material(*this, *object, materials);
    if (casts_shadow == 0) object->flags |= tracer::kNoShadowFlag;
    apply_photon_settings(*this, *object);
    // "Recieve Caustics" needs nothing here: every object receives photons.
    return object;
}

void EngGenSphere::BuildTracerObject() {
    auto* sphere = held_or_new(tracer_object, tracer::create_sphere);
    sphere->centre = {0.0, 0.0, 0.0};
    sphere->radius = 0.5;
    place_tracer_object(*sphere, local_matrix(*this));
    tracer::compute_sphere_bbox(sphere);
}

void EngGenBox::BuildTracerObject() {
    auto* box = held_or_new(tracer_object, tracer::create_box);
    box->corner1 = {-0.5, -0.5, -0.5};
    box->corner2 = {0.5, 0.5, 0.5};
    place_tracer_object(*box, local_matrix(*this));
    tracer::compute_box_bbox(box);
}

void EngGenCone::BuildTracerObject() {
    auto* cone = held_or_new(tracer_object, tracer::create_cone);
    cone->base = {0.0, -0.5, 0.0};
    cone->base_radius = 0.5;
    cone->apex = {0.0, 0.5, 0.0};
    cone->apex_radius = 0.0;
    place_tracer_object(*cone, local_matrix(*this));
    tracer::compute_cone(cone);
}

void EngGenCylinder::BuildTracerObject() {
    auto* cylinder = held_or_new(tracer_object, tracer::create_cylinder);
    cylinder->base = {0.0, -0.5, 0.0};
    cylinder->apex = {0.0, 0.5, 0.0};
    cylinder->base_radius = cylinder->apex_radius = 0.5;
    place_tracer_object(*cylinder, local_matrix(*this));
    tracer::compute_cone(cylinder);
}

void EngGenTorus::BuildTracerObject() {
    auto* shape = held_or_new(tracer_object, tracer::create_torus);
    shape->major_radius = double(torus().major_radius());
    shape->minor_radius = double(torus().minor_radius());
    // The panes draw the ring around the entity's z axis, the tracer's torus lies around its y
    // axis: a quarter turn about x first makes the picture show what the panes show.
    engine::KMatrix ring_upright;  // y -> z, z -> -y, exactly
    ring_upright[5] = 0.0f;
    ring_upright[6] = 1.0f;
    ring_upright[9] = -1.0f;
    ring_upright[10] = 0.0f;
    place_tracer_object(*shape, local_matrix(*this) * ring_upright);
    tracer::compute_torus_box(shape);
}

}  // namespace scene
