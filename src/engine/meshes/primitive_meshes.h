#pragma once
// The entity kinds of the modeller's objects, each a unit-sized primitive centred on its origin
// with its base name, primitive, material, local box and collection rule.

#include <cstdint>
#include <vector>

#include "engine/meshes/mesh_entity.h"

namespace engine {

// "MeshSphere": 20 segments, radius 0.5, 420 vertices as a triangle strip; "Sphere_Material1".
class KMeshSphere : public KMeshEntity {
public:
    KMeshSphere();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "MeshTorus": around the z axis, major radius 0.5, tube radius 0.3, 300 triangle vertices;
// "Torus_Material1". The radii are kept so that an edited radius can rebuild the mesh. Its
// local box, and so its brackets and what a click picks, are the bounds of the mesh as it
// stands: a torus whose radii grow is framed and picked where it is drawn.
class KMeshTorus : public KMeshEntity {
public:
    static constexpr int kTubeSteps = 5;
    static constexpr int kRingSteps = 10;

    KMeshTorus();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;

    float major_radius() const { return major_radius_; }
    float minor_radius() const { return minor_radius_; }
    void set_major_radius(float radius) { major_radius_ = radius; }
    void set_minor_radius(float radius) { minor_radius_ = radius; }
    // Tessellates again with the stored radii and fits the box and the brackets to the mesh.
    virtual void rebuild();

private:
    void fit_box_to_mesh();

    float major_radius_ = 0.5f;
    float minor_radius_ = 0.3f;
};

// "Meshbox": 36 triangle vertices with normals, "Box_Material1". In selection-box form
// ("Boundingbox") the corner brackets as 48 line vertices, "Selection_Box", no selection box.
class KMeshBox : public KMeshEntity {
public:
    explicit KMeshBox(bool selection_form = false);
    // A box named after another base name, for boxes the user never sees in the scene (tool
    // handles), so they take no name from the user's boxes.
    KMeshBox(bool selection_form, std::string_view base_name);
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
    bool selection_form() const { return selection_form_; }
    // Tessellates the box (or its brackets) again between these corners, which become its
    // local box.
    void set_corners(const KVector& minimum, const KVector& maximum);

private:
    bool selection_form_;
};

// "ConeMesh": base (0, −0.5, 0) radius 0.5, apex (0, 0.5, 0), 10 segments, 22 strip vertices.
class KMeshCone : public KMeshEntity {
public:
    KMeshCone();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "CylinderMesh": the cone's call with a top radius of 0.5.
class KMeshCylinder : public KMeshEntity {
public:
    KMeshCylinder();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "LightMesh": the point-light glyph, an octahedron of radius 0.5, unlit, at most wireframe.
class KMeshLight : public KMeshEntity {
public:
    KMeshLight();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "MeshLine": one segment from the origin to (1, 0, 0), no material; the shaft of tool handles.
class KMeshLine : public KMeshEntity {
public:
    KMeshLine();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;
};

// "Mesh": an imported indexed triangle mesh with per-vertex normals, "Sphere_Material1", and
// the bounds of its vertices as local box. Indices are 32-bit.
class KMesh : public KMeshEntity {
public:
    KMesh();
    void collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) override;

    // Takes the arrays (3 floats per vertex, as many normals as vertices, three indices per
    // triangle, each below the vertex count) and sets the local box to their bounds.
    // std::invalid_argument for arrays that do not fit together; the mesh is then unchanged.
    void set_geometry(std::vector<float> vertices, std::vector<float> normals,
                      std::vector<std::uint32_t> indices);

    int vertex_count() { return buffer().vertex_count; }
    const std::vector<float>& vertices() { return buffer().vertices; }
    const std::vector<float>& normals() { return buffer().normals; }
    const std::vector<std::uint32_t>& indices() { return buffer().indices; }
    int index_count() { return buffer().index_count; }
};

}  // namespace engine
