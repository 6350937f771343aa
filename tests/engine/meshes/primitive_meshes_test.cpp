/*
 * Tests the built-in mesh kinds and the imported KMesh. Each constructor must build its vertex
 * buffer, take a name and a shared material from the fixture's current engine, and frame a local
 * box with a bracket-form selection box. Further tests cover set_geometry's validation, torus
 * rebuilding from stored radii with brackets and picking that follow, and which kinds collection
 * culls by the view volume.
 */
#include "engine/meshes/primitive_meshes.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/scene/material.h"
#include "engine/view/camera.h"
#include "engine_fixture.h"

namespace engine {
namespace {

using PrimitiveMeshTest = EngineTest;

// One row per kind. A null material means the entity must have none, and display_limit is compared
// with display_mode_limit.
struct KindCase {
    const char* name;
    std::function<KEntity*()> make;
    int primitive;
    int flags;
    int vertices;
    const char* material;  // null: none
    KVector box_min, box_max;
    bool selection_box;
    int display_limit;
};

const KVector kHalfMin{-0.5f, -0.5f, -0.5f}, kHalfMax{0.5f, 0.5f, 0.5f};
const float kSin72 = 0.95105652f;
const KVector kTorusMax{0.8f, 0.8f * kSin72, 0.3f * kSin72};
// The torus is symmetric about the origin, so its minimum is the negated maximum.
const KVector kTorusMin{-kTorusMax.x, -kTorusMax.y, -kTorusMax.z};

TEST_F(PrimitiveMeshTest, EveryKindHasItsNameMeshMaterialBoxAndSelectionBox) {
    const KindCase cases[] = {
        {"MeshSphere_1", [] { return new KMeshSphere(); }, kPrimitiveTriangleStrip, kHasNormals,
         420, "Sphere_Material1", kHalfMin, kHalfMax, true, 3},
        // The torus is framed by its mesh: rings of 0.5 + 0.3 reach x = ±0.8 at φ = 0 and π and
        // y = ±0.8·sin 72° on the ring steps nearest ±y; the tube reaches z = ±0.3·sin 72°.
        {"MeshTorus_1", [] { return new KMeshTorus(); }, kPrimitiveTriangles, kHasNormals, 300,
         "Torus_Material1", kTorusMin, kTorusMax, true, 3},
        {"Meshbox_1", [] { return new KMeshBox(); }, kPrimitiveTriangles, kHasNormals, 36,
         "Box_Material1", kHalfMin, kHalfMax, true, 3},
        {"Boundingbox_4", [] { return new KMeshBox(true); }, kPrimitiveLines, 0, 48,
         "Selection_Box", kHalfMin, kHalfMax, false, 3},
        {"ConeMesh_1", [] { return new KMeshCone(); }, kPrimitiveTriangleStrip, kHasNormals, 22,
         "Cone_Material1", kHalfMin, kHalfMax, true, 3},
        {"CylinderMesh_1", [] { return new KMeshCylinder(); }, kPrimitiveTriangleStrip, kHasNormals,
         22, "Cylinder_Material1", kHalfMin, kHalfMax, true, 3},
        {"LightMesh_1", [] { return new KMeshLight(); }, kPrimitiveTriangles, kHasNormals, 24,
         "Light_Material1", kHalfMin, kHalfMax, true, 2},
        {"MeshLine_1",
         [] { return new KMeshLine(); },
         kPrimitiveLines,
         0,
         2,
         nullptr,
         {0, 0, 0},
         {1, 1, 1},
         false,
         3},
        {"Mesh_1",
         [] { return new KMesh(); },
         kPrimitiveTriangles,
         kHasNormals,
         0,
         "Sphere_Material1",
         {0, 0, 0},
         {0, 0, 0},
         true,
         3},
    };
    for (const KindCase& c : cases) {
        // The unique_ptr deletes each entity at the end of its iteration, before the next row is
        // built.
        std::unique_ptr<KEntity> entity(c.make());
        EXPECT_EQ(entity->name(), c.name);
        KVertexBuffer* buffer = entity->vertex_buffer();
        ASSERT_NE(buffer, nullptr) << c.name;
        EXPECT_EQ(buffer->primitive, c.primitive) << c.name;
        EXPECT_EQ(buffer->flags, c.flags) << c.name;
        EXPECT_EQ(buffer->vertex_count, c.vertices) << c.name;
        EXPECT_EQ(buffer->vertices.size(), 3u * c.vertices) << c.name;
        // Positions hold three floats per vertex. Normals are expected only when kHasNormals is
        // set and are otherwise empty.
        EXPECT_EQ(buffer->normals.size(), c.flags & kHasNormals ? 3u * c.vertices : 0u) << c.name;
        if (c.material) {
            ASSERT_NE(entity->material(), nullptr) << c.name;
            EXPECT_EQ(entity->material()->name, c.material) << c.name;
            // The entity's material must be the very object the engine's registry holds under that
            // name.
            EXPECT_EQ(engine.materials().find(c.material), entity->material()) << c.name;
        } else {
            EXPECT_EQ(entity->material(), nullptr) << c.name;
        }
        EXPECT_TRUE(near_vector(entity->transforms().local_min(), c.box_min)) << c.name;
        EXPECT_TRUE(near_vector(entity->transforms().local_max(), c.box_max)) << c.name;
        EXPECT_EQ(entity->selection_box() != nullptr, c.selection_box) << c.name;
        if (entity->selection_box()) {
            // The selection box must be a bracket-form KMeshBox without a selection box of its
            // own, so selection boxes never nest.
            auto* box = dynamic_cast<KMeshBox*>(entity->selection_box());
            ASSERT_NE(box, nullptr) << c.name;
            EXPECT_TRUE(box->selection_form()) << c.name;
            EXPECT_EQ(box->selection_box(), nullptr) << c.name;
        }
        EXPECT_EQ(entity->display_mode_limit(), c.display_limit) << c.name;
        // Every kind starts with exactly one transform, equal to the identity.
        EXPECT_EQ(entity->transforms().count(), 1u) << c.name;
        EXPECT_EQ(entity->transforms().local(), KMatrix()) << c.name;
    }
}

TEST_F(PrimitiveMeshTest, BuiltInMaterialsGetTheirSetUpOnCreation) {
    // Constructing one of each kind creates and sets up its material. The checks below read the
    // registry, not the entities.
    KMeshSphere sphere;
    KMeshCylinder cylinder;
    KMeshLight light;
    for (const char* name : {"Sphere_Material1", "Cylinder_Material1"}) {
        const KMaterial* m = engine.materials().find(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->ambient, (KColour{1, 1, 0, 1})) << name;
        EXPECT_EQ(m->diffuse, (KColour{1, 1, 1, 1})) << name;
        EXPECT_EQ(m->lighting, 1) << name;
    }
    EXPECT_EQ(engine.materials().find("Selection_Box")->lighting, 0);
    const KMaterial* light_material = engine.materials().find("Light_Material1");
    EXPECT_EQ(light_material->lighting, 0);
    EXPECT_EQ(light_material->ambient, (KColour{1, 1, 1, 1}));
}

TEST_F(PrimitiveMeshTest, ImportedMeshCreatingTheSphereMaterialMakesItYellowToo) {
    // Here the plain mesh is the first to create Sphere_Material1, and it is still expected to get
    // the yellow set-up. The sphere made afterwards reuses that same material.
    KMesh mesh;
    EXPECT_EQ(mesh.material()->ambient, (KColour{1, 1, 0, 1}));
    KMeshSphere sphere;
    EXPECT_EQ(sphere.material(), mesh.material());
}

TEST_F(PrimitiveMeshTest, MeshGeometrySetsIndexedArraysAndVertexBounds) {
    KMesh mesh;
    // The bounds come from the vertex extents. Over (0, 0, 0), (2, -1, 0) and (0, 3, 5) the
    // minimum is (0, -1, 0) and the maximum is (2, 3, 5).
    mesh.set_geometry({0, 0, 0, 2, -1, 0, 0, 3, 5}, {0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 1, 2});
    EXPECT_EQ(mesh.vertex_count(), 3);
    EXPECT_EQ(mesh.index_count(), 3);
    EXPECT_EQ(mesh.vertex_buffer()->indexed, 1);
    EXPECT_TRUE(near_vector(mesh.transforms().local_min(), {0, -1, 0}));
    EXPECT_TRUE(near_vector(mesh.transforms().local_max(), {2, 3, 5}));
}

TEST_F(PrimitiveMeshTest, MeshGeometryThatDoesNotFitTogetherIsRefused) {
    KMesh mesh;
    // Each call breaks one rule. The first lacks normals. The second has arrays that are not a
    // multiple of three. The third has an index of 1 into a single vertex. The fourth has an index
    // count that is not a multiple of three.
    EXPECT_THROW(mesh.set_geometry({0, 0, 0}, {}, {}), std::invalid_argument);
    EXPECT_THROW(mesh.set_geometry({0, 0, 0, 1}, {0, 0, 0, 1}, {}), std::invalid_argument);
    EXPECT_THROW(mesh.set_geometry({0, 0, 0}, {0, 0, 1}, {0, 0, 1}), std::invalid_argument);
    EXPECT_THROW(mesh.set_geometry({0, 0, 0}, {0, 0, 1}, {0, 0}), std::invalid_argument);
    // After all four refusals the mesh still has no vertices.
    EXPECT_EQ(mesh.vertex_count(), 0);
}

TEST_F(PrimitiveMeshTest, MeshBeyondSixteenBitIndicesKeepsFullIndices) {
    KMesh mesh;
    // 70001 vertices force index 70000, past what 16 bits hold. Vertex 1 gets x = 1 and vertex
    // 70000 gets z = 4, so the local maximum is (1, 0, 4).
    std::vector<float> points(3 * 70001, 0.0f);
    points[3 * 70000 + 2] = 4.0f;
    points[3 * 1] = 1.0f;
    const std::vector<float> normals(points.size(), 0.0f);
    const std::uint64_t before = mesh.vertex_buffer()->revision;
    mesh.set_geometry(points, normals, {0, 1, 70000});
    EXPECT_EQ(mesh.vertex_count(), 70001);
    EXPECT_EQ(mesh.indices(), (std::vector<std::uint32_t>{0, 1, 70000}));
    EXPECT_TRUE(near_vector(mesh.transforms().local_max(), {1, 0, 4}));
    // A device holding copies of the arrays sees that they changed.
    EXPECT_NE(mesh.vertex_buffer()->revision, before);
    // The refused call leaves the three earlier indices in place.
    EXPECT_THROW(mesh.set_geometry(points, normals, {0, 1, 70001}), std::invalid_argument);
    EXPECT_EQ(mesh.index_count(), 3);
}

TEST_F(PrimitiveMeshTest, TorusRebuildUsesTheStoredRadii) {
    KMeshTorus torus;
    EXPECT_EQ(torus.major_radius(), 0.5f);
    EXPECT_EQ(torus.minor_radius(), 0.3f);
    torus.set_major_radius(1.0f);
    torus.set_minor_radius(0.1f);
    // The radii are set first and rebuild is called afterwards. The first vertex shows the new
    // radii were used: ring angle 0, tube angle 2π/5, giving (1 + 0.1·cos θ, 0, 0.1·sin θ).
    torus.rebuild();
    KVertexBuffer* b = torus.vertex_buffer();
    EXPECT_EQ(b->vertex_count, 300);
    EXPECT_EQ(b->references, 1);
    const float theta = 2 * std::numbers::pi_v<float> / 5;
    EXPECT_TRUE(near_vector(vertex_at(b->vertices, 0),
                            {1.0f + 0.1f * std::cos(theta), 0, 0.1f * std::sin(theta)}));
}

// The brackets' 48 line vertices between the corners low and high, each segment 0.3 of its
// edge, as the bracket box of those corners has them.
void expect_brackets_between(const KEntity& box, const KVector& low, const KVector& high) {
    const KVertexBuffer& b = *const_cast<KEntity&>(box).vertex_buffer();
    ASSERT_EQ(b.vertex_count, 48);
    // The running minimum and maximum start at the first vertex and fold in each segment's start
    // point. Those starts are the box corners, so together they span low to high.
    KVector seen_low = vertex_at(b.vertices, 0), seen_high = seen_low;
    for (int i = 0; i < 48; i += 2) {
        const KVector from = vertex_at(b.vertices, i), to = vertex_at(b.vertices, i + 1);
        seen_low = component_min(seen_low, from);
        seen_high = component_max(seen_high, from);
        const KVector step = to - from;
        // Along exactly one axis, 0.3 of that edge.
        int axis = -1;
        for (int a = 0; a < 3; ++a) {
            if (step[a] != 0.0f) axis = a;
        }
        ASSERT_GE(axis, 0) << i;
        // For example, the default torus's x edge of 1.6 gives x segments of 0.48.
        EXPECT_NEAR(std::fabs(step[axis]), 0.3f * (high[axis] - low[axis]), 1e-5f) << i;
    }
    EXPECT_TRUE(near_vector(seen_low, low));
    EXPECT_TRUE(near_vector(seen_high, high));
}

TEST_F(PrimitiveMeshTest, TorusBoxAndBracketsFollowItsRadii) {
    KMeshTorus torus;
    // The brackets are checked again after each rebuild, so they must follow the current radii
    // rather than those at construction.
    expect_brackets_between(*torus.selection_box(), kTorusMin, kTorusMax);
    // Radii 2 and 0.25: x reaches 2.25, y 2.25·sin 72°, z 0.25·sin 72°.
    torus.set_major_radius(2.0f);
    torus.set_minor_radius(0.25f);
    torus.rebuild();
    const KVector high{2.25f, 2.25f * kSin72, 0.25f * kSin72};
    const KVector low{-high.x, -high.y, -high.z};
    EXPECT_TRUE(near_vector(torus.transforms().local_min(), low));
    EXPECT_TRUE(near_vector(torus.transforms().local_max(), high));
    expect_brackets_between(*torus.selection_box(), low, high);
    // Picking goes by the new box: a ray down z through the ring at x = 2 finds the torus.
    KCamera top("Top");
    top.look_at({0, 0, 20}, {0, 0, 0});
    top.set_projection(45, 1, 1, 1000);
    KEntityList picked;
    // A ray at x = 2 going down z passes through the tube, which spans x 1.75 to 2.25 at that
    // ring, and lies inside the enlarged box.
    torus.pick(top, {{2, 0, 20}, {0, 0, -1}}, picked);
    EXPECT_EQ(picked, KEntityList{&torus});
    // Shrunk again, the brackets shrink with it.
    torus.set_major_radius(0.2f);
    torus.set_minor_radius(0.1f);
    torus.rebuild();
    expect_brackets_between(*torus.selection_box(), {-0.3f, -0.3f * kSin72, -0.1f * kSin72},
                            {0.3f, 0.3f * kSin72, 0.1f * kSin72});
    picked.clear();
    // After shrinking, the box reaches only x = 0.3, so the ray at x = 0.45 misses. Picking uses
    // the current box.
    torus.pick(top, {{0.45f, 0, 20}, {0, 0, -1}}, picked);
    EXPECT_TRUE(picked.empty());
}

TEST_F(PrimitiveMeshTest, LightGlyphsFirstTransformIsAUnitScale) {
    KMeshLight light;
    EXPECT_EQ(light.transforms().count(), 1u);
    // The single transform must equal scale(1, 1, 1), which in value is the identity.
    EXPECT_EQ(light.transforms().at(0), KMatrix::scale(1, 1, 1));
}

class CollectionTest : public EngineTest {
protected:
    CollectionTest() {
        // The camera sits 20 units up the z axis and looks down at the origin.
        camera.look_at({0, 0, 20}, {0, 0, 0});
        camera.set_projection(45, 1, 1, 1000);
    }
    // Whether entity lands in the opaque list, the transparent list or neither.
    std::string collected(KEntity& entity) {
        KEntityList opaque, transparent;
        entity.collect(camera, opaque, transparent);
        if (!opaque.empty()) return "opaque";
        return transparent.empty() ? "none" : "transparent";
    }
    KCamera camera{"Top"};
};

TEST_F(CollectionTest, EachKindFollowsItsCollectionRule) {
    // Moving 50 up z puts an entity behind the eye at z = 20.
    const KMatrix out_of_view = KMatrix::translation(0, 0, 50);
    KMeshSphere sphere;
    KMeshTorus torus;
    KMeshLight light;
    KMeshBox box;
    KMeshCone cone;
    KMeshCylinder cylinder;
    KMeshLine line;
    for (KEntity* e :
         std::initializer_list<KEntity*>{&sphere, &torus, &light, &box, &cone, &cylinder, &line}) {
        EXPECT_EQ(collected(*e), "opaque") << e->name();
        // The pushed transform stays on each entity for the loops below.
        e->transforms().push(out_of_view);
    }
    // Spheres, tori and point lights are culled by the view volume; the others are not.
    for (KEntity* e : std::initializer_list<KEntity*>{&sphere, &torus, &light}) {
        EXPECT_EQ(collected(*e), "none") << e->name();
    }
    for (KEntity* e : std::initializer_list<KEntity*>{&box, &cone, &cylinder, &line}) {
        EXPECT_EQ(collected(*e), "opaque") << e->name();
    }
}

TEST_F(CollectionTest, ImportedMeshSkipsWhenHiddenAndSortsByMaterial) {
    KMesh mesh;
    EXPECT_EQ(collected(mesh), "opaque");
    // The mesh's material is shared through the registry. Setting an alpha blend source on it
    // moves the mesh to the transparent list, and hiding the mesh drops it from both lists.
    mesh.material()->blend_source = kBlendSourceAlpha;
    EXPECT_EQ(collected(mesh), "transparent");
    mesh.set_visible(false);
    EXPECT_EQ(collected(mesh), "none");
}

}  // namespace
}  // namespace engine
