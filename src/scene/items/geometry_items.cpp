/*
 * Each primitive constructor allocates its engine mesh and passes it to EngGenItem as a geometry
 * item. Each accessor static_casts entity() back to the type its constructor stored, so the casts
 * hold only for items built by these constructors.
 */
#include "scene/items/geometry_items.h"

namespace scene {

EngGenSphere::EngGenSphere() : EngGenItem(new engine::KMeshSphere, kItemGeometry) {}
engine::KMeshSphere& EngGenSphere::sphere() const {
    return static_cast<engine::KMeshSphere&>(*entity());
}

EngGenTorus::EngGenTorus() : EngGenItem(new engine::KMeshTorus, kItemGeometry) {}
engine::KMeshTorus& EngGenTorus::torus() const {
    return static_cast<engine::KMeshTorus&>(*entity());
}

EngGenBox::EngGenBox() : EngGenItem(new engine::KMeshBox(false), kItemGeometry) {}
engine::KMeshBox& EngGenBox::box() const {
    return static_cast<engine::KMeshBox&>(*entity());
}

EngGenCone::EngGenCone() : EngGenItem(new engine::KMeshCone, kItemGeometry) {}
engine::KMeshCone& EngGenCone::cone() const {
    return static_cast<engine::KMeshCone&>(*entity());
}

EngGenCylinder::EngGenCylinder() : EngGenItem(new engine::KMeshCylinder, kItemGeometry) {}
engine::KMeshCylinder& EngGenCylinder::cylinder() const {
    return static_cast<engine::KMeshCylinder&>(*entity());
}

// The mesh is taken as given; mesh() dereferences it, so it must not be null.
EngGenMesh::EngGenMesh(engine::KMesh* mesh) : EngGenItem(mesh, kItemGeometry) {}
engine::KMesh& EngGenMesh::mesh() const {
    return static_cast<engine::KMesh&>(*entity());
}

}  // namespace scene
