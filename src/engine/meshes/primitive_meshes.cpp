/*
 * Builds each primitive entity. Its constructor tessellates a unit shape into the entity's vertex
 * buffer and sets the flags and primitive type; most constructors also set the local box, add a
 * selection box and attach a named built-in material. The torus and the imported mesh can replace
 * their geometry later and then recompute the local box from their vertices, and a box
 * re-tessellates through set_corners. The collect overrides decide whether an entity joins the
 * opaque or the transparent list, some only when in view and some with no test.
 */
#include "engine/meshes/primitive_meshes.h"

#include <limits>
#include <numbers>
#include <stdexcept>

#include "engine/meshes/tessellation.h"
#include "engine/scene/material.h"
#include "engine/view/camera.h"

namespace engine {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Corners of the unit cube centred on the origin, the local box of most primitives here.
const KVector kUnitMin{-0.5f, -0.5f, -0.5f};
const KVector kUnitMax{0.5f, 0.5f, 0.5f};

// Shared by cone and cylinder: 10 segments along y from −0.5 to 0.5 with base radius 0.5; a top
// radius of 0 closes it to an apex, while 0.5 makes a cylinder.
void fill_cone(KVertexBuffer& buffer, float top_radius) {
    buffer.vertex_count = tessellate_cone({0, -0.5f, 0}, {0, 0.5f, 0}, 0.5f, top_radius, 10,
                                          buffer.vertices, nullptr, &buffer.normals);
    buffer.flags = kHasNormals;
    buffer.primitive = kPrimitiveTriangleStrip;
}

}  // namespace

KMeshSphere::KMeshSphere() : KMeshEntity("MeshSphere") {
    KVertexBuffer& b = buffer();
    // Longitude runs the full 0 to 2π and latitude −π/2 to π/2, so the strip covers the whole
    // sphere.
    b.vertex_count = tessellate_sphere({0, 0, 0}, 0.5f, 20, 0.0f, 2.0f * kPi, -kPi / 2, kPi / 2,
                                       b.vertices, nullptr, &b.normals);
    b.flags = kHasNormals;
    b.primitive = kPrimitiveTriangleStrip;
    transforms().set_box(kUnitMin, kUnitMax);
    create_selection_box();
    attach_material("Sphere_Material1");
}

void KMeshSphere::collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) {
    collect_when_in_view(camera, opaque, transparent);
}

KMeshTorus::KMeshTorus() : KMeshEntity("MeshTorus") {
    KVertexBuffer& b = buffer();
    b.vertex_count = tessellate_torus(minor_radius_, major_radius_, kTubeSteps, kRingSteps,
                                      b.vertices, &b.normals);
    b.flags = kHasNormals;
    b.primitive = kPrimitiveTriangles;
    // Must come before fit_box_to_mesh so the fit can reshape the brackets; in the other order,
    // selection_box() would still be null and the brackets would stay the unit cube.
    create_selection_box();
    fit_box_to_mesh();
    attach_material("Torus_Material1");
}

void KMeshTorus::collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) {
    collect_when_in_view(camera, opaque, transparent);
}

void KMeshTorus::rebuild() {
    KVertexBuffer& b = buffer();
    // The buffer is released and referenced again around the new tessellation; the flags and
    // primitive set by the constructor stay as they are.
    b.release();
    b.vertex_count = tessellate_torus(minor_radius_, major_radius_, kTubeSteps, kRingSteps,
                                      b.vertices, &b.normals);
    b.add_reference();
    fit_box_to_mesh();
}

void KMeshTorus::fit_box_to_mesh() {
    const KVertexBuffer& b = buffer();
    // Both bounds are seeded from the first vertex; with no vertices, both stay at the origin.
    KVector low{0, 0, 0}, high{0, 0, 0};
    for (int i = 0; i < b.vertex_count; ++i) {
        const KVector p{b.x(i), b.y(i), b.z(i)};
        low = i == 0 ? p : component_min(low, p);
        high = i == 0 ? p : component_max(high, p);
    }
    transforms().set_box(low, high);
    // Only a selection box that is a KMeshBox is reshaped, to the same corners as the local box.
    if (auto* brackets = dynamic_cast<KMeshBox*>(selection_box())) brackets->set_corners(low, high);
}

// Delegates so that the base name follows the form: "Boundingbox" for brackets, "Meshbox" for a
// visible box.
KMeshBox::KMeshBox(bool selection_form) : KMeshBox(selection_form, selection_form ? "Boundingbox" : "Meshbox") {}

KMeshBox::KMeshBox(bool selection_form, std::string_view base_name)
    : KMeshEntity(base_name), selection_form_(selection_form) {
    // selection_form_ is already set by the initialiser list, and set_corners reads it to choose
    // brackets or solid faces.
    set_corners(kUnitMin, kUnitMax);
    // A selection-form box gets no selection box of its own, which keeps create_selection_box from
    // making boxes without end.
    if (!selection_form_) create_selection_box();
    attach_material(selection_form_ ? "Selection_Box" : "Box_Material1");
}

void KMeshBox::set_corners(const KVector& minimum, const KVector& maximum) {
    KVertexBuffer& b = buffer();
    if (selection_form_) {
        b.vertex_count = tessellate_bracket_box(minimum, maximum, b.vertices);
        b.flags = 0;
        b.primitive = kPrimitiveLines;
    } else {
        b.vertex_count = tessellate_box(minimum, maximum, b.vertices, nullptr, &b.normals);
        b.flags = kHasNormals;
        b.primitive = kPrimitiveTriangles;
    }
    transforms().set_box(minimum, maximum);
}

void KMeshBox::collect(const KCamera&, KEntityList& opaque, KEntityList&) {
    // Joins the opaque list with no view or visibility test.
    opaque.push_back(this);
}

KMeshCone::KMeshCone() : KMeshEntity("ConeMesh") {
    fill_cone(buffer(), 0.0f);
    transforms().set_box(kUnitMin, kUnitMax);
    create_selection_box();
    attach_material("Cone_Material1");
}

void KMeshCone::collect(const KCamera&, KEntityList& opaque, KEntityList&) {
    // Always opaque with no view test, like the box.
    opaque.push_back(this);
}

KMeshCylinder::KMeshCylinder() : KMeshEntity("CylinderMesh") {
    fill_cone(buffer(), 0.5f);
    transforms().set_box(kUnitMin, kUnitMax);
    create_selection_box();
    attach_material("Cylinder_Material1");
}

void KMeshCylinder::collect(const KCamera&, KEntityList& opaque, KEntityList&) {
    opaque.push_back(this);
}

KMeshLight::KMeshLight() : KMeshEntity("LightMesh") {
    // Whatever mode the pane uses, the light glyph is drawn at most as wireframe.
    set_display_mode_limit(kDisplayWireframe);
    // Its first transform is a unit scale (the identity) in place of the default one.
    transforms().pop();
    transforms().push(KMatrix::scale(1, 1, 1));
    KVertexBuffer& b = buffer();
    b.vertex_count = tessellate_octahedron({0, 0, 0}, 0.5f, b.vertices, &b.normals);
    b.flags = kHasNormals;
    b.primitive = kPrimitiveTriangles;
    transforms().set_box(kUnitMin, kUnitMax);
    create_selection_box();
    attach_material("Light_Material1");
}

void KMeshLight::collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) {
    // Unlike the other primitives, the light calls update() before its view test.
    update();
    collect_when_in_view(camera, opaque, transparent);
}

KMeshLine::KMeshLine() : KMeshEntity("MeshLine") {
    KVertexBuffer& b = buffer();
    // No local box, selection box or material is set, unlike the other primitives here.
    b.vertex_count = tessellate_segment({0, 0, 0}, {1, 0, 0}, b.vertices, nullptr, nullptr);
    b.flags = 0;
    b.primitive = kPrimitiveLines;
}

void KMeshLine::collect(const KCamera&, KEntityList& opaque, KEntityList&) {
    opaque.push_back(this);
}

KMesh::KMesh() : KMeshEntity("Mesh") {
    KVertexBuffer& b = buffer();
    // Indexed and still empty: the local box is a point at the origin until set_geometry supplies
    // arrays.
    b.indexed = 1;
    b.flags = kHasNormals;
    b.primitive = kPrimitiveTriangles;
    transforms().set_box({0, 0, 0}, {0, 0, 0});
    create_selection_box();
    attach_material("Sphere_Material1");
}

void KMesh::set_geometry(std::vector<float> vertices, std::vector<float> normals,
                         std::vector<std::uint32_t> indices) {
    // Every check runs before anything is moved in, so a throw leaves the buffer and the local box
    // as they were.
    if (vertices.size() % 3 != 0 || normals.size() != vertices.size() || indices.size() % 3 != 0) {
        throw std::invalid_argument("mesh arrays of mismatched sizes");
    }
    const std::size_t count = vertices.size() / 3;
    // Counts are stored as int, so sizes above the int maximum are refused before the casts below.
    if (count > std::size_t(std::numeric_limits<int>::max()) ||
        indices.size() > std::size_t(std::numeric_limits<int>::max())) {
        throw std::invalid_argument("mesh too large for one vertex buffer");
    }
    for (std::uint32_t index : indices) {
        if (index >= count) throw std::invalid_argument("mesh index beyond its vertices");
    }
    KVector low{0, 0, 0}, high{0, 0, 0};
    // E.g. the vertices (1, 0, 2) and (−1, 3, 0) give the local box (−1, 0, 0) to (1, 3, 2).
    for (std::size_t i = 0; i < count; ++i) {
        const KVector p{vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]};
        low = i == 0 ? p : component_min(low, p);
        high = i == 0 ? p : component_max(high, p);
    }
    KVertexBuffer& b = buffer();
    b.vertex_count = static_cast<int>(count);
    b.vertices = std::move(vertices);
    b.normals = std::move(normals);
    b.index_count = static_cast<int>(indices.size());
    b.indices = std::move(indices);
    b.touch();
    transforms().set_box(low, high);
}

void KMesh::collect(const KCamera& camera, KEntityList& opaque, KEntityList& transparent) {
    // An invisible mesh adds neither itself nor its children.
    if (!visible()) return;
    const KMaterial* m = material();
    (m && m->transparent() ? transparent : opaque).push_back(this);
    // Children are collected after the mesh itself, so the mesh comes before them in the list it
    // joined.
    collect_children(camera, opaque, transparent);
}

}  // namespace engine
