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
    void BuildTracerObject() override;
    engine::KMeshSphere& sphere() const;
};

// The radii live in the entity.
class EngGenTorus : public EngGenItem {
public:
    EngGenTorus();
    void BuildTracerObject() override;
    engine::KMeshTorus& torus() const;
};

class EngGenBox : public EngGenItem {
public:
    EngGenBox();
    void BuildTracerObject() override;
    engine::KMeshBox& box() const;
};

class EngGenCone : public EngGenItem {
public:
    EngGenCone();
    void BuildTracerObject() override;
    engine::KMeshCone& cone() const;
};

class EngGenCylinder : public EngGenItem {
public:
    EngGenCylinder();
    void BuildTracerObject() override;
    engine::KMeshCylinder& cylinder() const;
};

// An imported mesh: the importer supplies the entity.
class EngGenMesh : public EngGenItem {
public:
    explicit EngGenMesh(engine::KMesh* mesh);
    engine::KMesh& mesh() const;
    void BuildTracerObject() override;

    std::uint8_t smooth = 1;  // imported meshes carry vertex normals
};

}  // namespace scene
