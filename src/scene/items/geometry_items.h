#pragma once
// The geometry items: sphere, torus, box, cone, cylinder and an imported triangle mesh. Each
// constructor (but the mesh's) creates its entity, which names itself uniquely through the
// current engine.

#include <cstdint>

#include "engine/meshes/primitive_meshes.h"
#include "scene/items/item.h"

namespace scene {

class EngGenSphere : public EngGenItem {
public:
    EngGenSphere();
    engine::KMeshSphere& sphere() const;
};

// The radii live in the entity.
class EngGenTorus : public EngGenItem {
public:
    EngGenTorus();
    engine::KMeshTorus& torus() const;
};

class EngGenBox : public EngGenItem {
public:
    EngGenBox();
    engine::KMeshBox& box() const;
};

class EngGenCone : public EngGenItem {
public:
    EngGenCone();
    engine::KMeshCone& cone() const;
};

class EngGenCylinder : public EngGenItem {
public:
    EngGenCylinder();
    engine::KMeshCylinder& cylinder() const;
};

// An imported mesh: the importer supplies the entity.
class EngGenMesh : public EngGenItem {
public:
    explicit EngGenMesh(engine::KMesh* mesh);
    engine::KMesh& mesh() const;

    std::uint8_t smooth = 1;  // imported meshes carry vertex normals
};

}  // namespace scene
