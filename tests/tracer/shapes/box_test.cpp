/*
 * Checks the box shape against the shared shape test helpers: ray hits with their depths and face
 * codes, the per-face normal and UV, the inside test, and the bounding box both at identity and
 * under `placement()`. Each test gets a fresh default box from the fixture, which destroys it
 * before the base teardown. `expect_hits` compares each hit's depth and face, and rebuilds the
 * point from origin + direction × depth, so depths are in units of the direction's own length.
 */
#include "tracer/shapes/box.h"

#include <cmath>

#include "shapes/shape_test_support.h"

namespace {

using namespace shapes_test;
using tracer::Box;

struct SideHit {
    double depth;
    int side;
};

struct RayCase {
    const char* name;
    Vector3 origin, direction;
    std::vector<SideHit> hits;
};

class BoxTest : public ShapeTest {
protected:
    void TearDown() override {
        tracer::destroy_object(box);
        // The box is destroyed before the base teardown runs, in case that teardown checks for
        // leaked objects.
        ShapeTest::TearDown();
    }
    void expect_hits(const RayCase& c) {
        const auto hits = hits_of(box, c.origin, c.direction);
        ASSERT_EQ(hits.size(), c.hits.size()) << c.name;
        for (std::size_t i = 0; i < hits.size(); ++i) {
            EXPECT_NEAR(hits[i].depth, c.hits[i].depth, 1e-9) << c.name;
            EXPECT_EQ(hits[i].class_data, c.hits[i].side) << c.name;
            // The point is rebuilt from the unnormalised direction, so the "long direction" case,
            // with direction length 2, expects depths 2 and 3 rather than 4 and 6.
            EXPECT_VECTOR_NEAR(hits[i].point, c.origin + c.direction * c.hits[i].depth, 1e-9);
        }
    }
    Box* box = tracer::create_box();
};

Vector3 unit(Vector3 v) {
    return tracer::normalize(v);
}

TEST_F(BoxTest, ConstructorGivesTheTwoByTwoCube) {
    EXPECT_EQ(box->kind, tracer::kKindBasic);
    EXPECT_EQ(box->own_transform, nullptr);
    EXPECT_VECTOR_NEAR(box->corner1, Vector3(-1, -1, -1), 0);
    EXPECT_VECTOR_NEAR(box->corner2, Vector3(1, 1, 1), 0);
    expect_box(box->bounding_box, {-1, -1, -1}, {2, 2, 2});
}

TEST_F(BoxTest, EachFaceReportsItsSide) {
    const RayCase cases[] = {
        {"+x", {-5, 0, 0}, {1, 0, 0}, {{4, tracer::kBoxMinX}, {6, tracer::kBoxMaxX}}},
        {"-x", {5, 0, 0}, {-1, 0, 0}, {{4, tracer::kBoxMaxX}, {6, tracer::kBoxMinX}}},
        {"+y", {0, -5, 0}, {0, 1, 0}, {{4, tracer::kBoxMinY}, {6, tracer::kBoxMaxY}}},
        {"-y", {0, 5, 0}, {0, -1, 0}, {{4, tracer::kBoxMaxY}, {6, tracer::kBoxMinY}}},
        {"+z", {0, 0, -5}, {0, 0, 1}, {{4, tracer::kBoxMinZ}, {6, tracer::kBoxMaxZ}}},
        {"-z", {0, 0, 5}, {0, 0, -1}, {{4, tracer::kBoxMaxZ}, {6, tracer::kBoxMinZ}}},
        {"slanted through two faces",
         {-3, -1, 0},
         {0.8, 0.6, 0},
         {{2.5, tracer::kBoxMinX}, {10.0 / 3.0, tracer::kBoxMaxY}}},
    };
    // For the slanted ray, x = −1 is reached at t = 2.5 with y = 0.5, which is on the face; y = 1
    // is reached at t = 10/3 with x ≈ −0.33, also on the face.
    for (const RayCase& c : cases) expect_hits(c);
}

TEST_F(BoxTest, MissesAndRaysFromInside) {
    const RayCase cases[] = {
        {"beside the box", {-5, 2, 0}, {1, 0, 0}, {}},
        {"parallel outside the slab", {-5, 0, 5}, {1, 0, 0}, {}},
        {"pointing away", {-5, 0, 0}, {-1, 0, 0}, {}},
        {"from the centre: exit only", {0, 0, 0}, {1, 0, 0}, {{1, tracer::kBoxMaxX}}},
        {"from the centre along -z", {0, 0, 0}, {0, 0, -1}, {{1, tracer::kBoxMinZ}}},
        {"starting on a face: exit only", {-1, 0, 0}, {1, 0, 0}, {{2, tracer::kBoxMaxX}}},
        {"long direction keeps its units",
         {-5, 0, 0},
         {2, 0, 0},
         {{2, tracer::kBoxMinX}, {3, tracer::kBoxMaxX}}},
    };
    // A ray that starts inside the box or on a face reports only its exit hit; the entry lies
    // behind it.
    for (const RayCase& c : cases) expect_hits(c);
}

// At an edge or corner several faces are crossed at the same depth: the face of the axis the
// ray runs along most steeply wins, and the normal is that face's.
TEST_F(BoxTest, EdgeAndCornerHitsTakeTheSteepestAxis) {
    const double s13 = std::sqrt(13.0);
    const RayCase cases[] = {
        {"edge, steeper in y",
         {-3, -4, 0},
         unit({2, 3, 0}),
         {{s13, tracer::kBoxMinY}, {s13 * 5.0 / 3.0, tracer::kBoxMaxY}}},
        {"edge, steeper in x",
         {-4, -3, 0},
         unit({3, 2, 0}),
         {{s13, tracer::kBoxMinX}, {s13 * 5.0 / 3.0, tracer::kBoxMaxX}}},
        {"corner, steepest in z",
         {-3, -3, -4},
         unit({2, 2, 3}),
         {{std::sqrt(17.0), tracer::kBoxMinZ}, {std::sqrt(17.0) * 5.0 / 3.0, tracer::kBoxMaxZ}}},
        {"exit edge from inside, steeper in x",
         {-0.5, 0, 0},
         unit({3, 2, 0}),
         {{0.5 * s13, tracer::kBoxMaxX}}},
        {"exit edge from inside, steeper in y",
         {0, -0.5, 0},
         unit({2, 3, 0}),
         {{0.5 * s13, tracer::kBoxMaxY}}},
    };
    // For the y-steep edge ray, x reaches −1 after 2 units of x, which is t = √13, where y is also
    // exactly −1. It leaves at y = 1 after 5 units of y, t = 5√13 / 3, where x = 1/3.
    for (const RayCase& c : cases) expect_hits(c);
    const auto hits = hits_of(box, {-3, -4, 0}, unit({2, 3, 0}));
    ASSERT_FALSE(hits.empty());
    // At that shared edge the normal belongs to the winning −y face only, not to a blend of the
    // two faces.
    EXPECT_VECTOR_NEAR(hits[0].normal, Vector3(0, -1, 0), 0);
}

TEST_F(BoxTest, NormalAndUVOfEachFace) {
    struct Case {
        int side;
        Vector3 point, normal;
        double u, v;
    };
    const Case cases[] = {
        {tracer::kBoxMinX, {-1, 0, 0}, {-1, 0, 0}, 0.125, 0.5},
        {tracer::kBoxMaxX, {1, 0, 0}, {1, 0, 0}, 0.625, 0.5},
        {tracer::kBoxMinY, {0, -1, 0}, {0, -1, 0}, 0.375, 1.0 / 6.0},
        {tracer::kBoxMaxY, {0, 1, 0}, {0, 1, 0}, 0.375, 5.0 / 6.0},
        {tracer::kBoxMinZ, {0, 0, -1}, {0, 0, -1}, 0.875, 0.5},
        {tracer::kBoxMaxZ, {0, 0, 1}, {0, 0, 1}, 0.375, 0.5},
        {tracer::kBoxMinX, {-1, 1, 1}, {-1, 0, 0}, 0.25, 2.0 / 3.0},
    };
    for (const Case& c : cases) {
        tracer::Intersection hit;
        hit.object = box;
        hit.point = c.point;
        hit.class_data = c.side;
        Vector3 normal;
        tracer::UVVector uv;
        box->methods->normal(normal, box, &hit);
        box->methods->uv_coordinates(uv, box, &hit);
        EXPECT_VECTOR_NEAR(normal, c.normal, 0);
        EXPECT_NEAR(uv.u, c.u, 1e-12) << "side " << c.side;
        EXPECT_NEAR(uv.v, c.v, 1e-12) << "side " << c.side;
    }
}

TEST_F(BoxTest, UnknownSideIsFatal) {
    // Both 0 and 7 abort the render, through `normal` and through `uv_coordinates`, and the
    // message expected after both calls names the normal routine.
    for (const int side : {0, 7}) {
        MessageCapture capture;
        tracer::Intersection hit;
        hit.object = box;
        hit.class_data = side;
        Vector3 normal;
        tracer::UVVector uv;
        EXPECT_THROW(box->methods->normal(normal, box, &hit), tracer::RenderAbort);
        EXPECT_THROW(box->methods->uv_coordinates(uv, box, &hit), tracer::RenderAbort);
        EXPECT_NE(capture.text.find("Unknown box side in Box_Normal()."), std::string::npos)
            << capture.text;
    }
}

TEST_F(BoxTest, PlacedBoxHitsTurnedFacesWithWorldNormals) {
    set_own_transform(box, placement());
    tracer::compute_box_bbox(box);
    // The placed box spans x 0.5–1.5, y 0–4 and z 2–4. The ray depths below cross these ranges:
    // along world y, from −10 to 0 and then 4 gives 10 and 14.
    expect_box(box->bounding_box, {0.5, 0, 2}, {1, 4, 2});
    // World x runs along the object's −y, world y along its x.
    const RayCase cases[] = {
        {"along world x",
         {-10, 2, 3},
         {1, 0, 0},
         {{10.5, tracer::kBoxMaxY}, {11.5, tracer::kBoxMinY}}},
        {"along world y", {1, -10, 3}, {0, 1, 0}, {{10, tracer::kBoxMinX}, {14, tracer::kBoxMaxX}}},
        {"along world z", {1, 2, -10}, {0, 0, 1}, {{12, tracer::kBoxMinZ}, {14, tracer::kBoxMaxZ}}},
        {"beside the thin side", {0.4, 2, -10}, {0, 0, 1}, {}},
    };
    for (const RayCase& c : cases) expect_hits(c);
    const struct {
        Vector3 origin, direction, normal;
    } normals[] = {
        {{-10, 2, 3}, {1, 0, 0}, {-1, 0, 0}},
        {{1, -10, 3}, {0, 1, 0}, {0, -1, 0}},
        {{1, 2, -10}, {0, 0, 1}, {0, 0, -1}},
    };
    for (const auto& n : normals) {
        const auto hits = hits_of(box, n.origin, n.direction);
        ASSERT_FALSE(hits.empty());
        // Each entry normal is in world space and points back against the incoming world ray, even
        // though the faces themselves are turned.
        EXPECT_VECTOR_NEAR(hits[0].normal, n.normal, 1e-9);
    }
}

TEST_F(BoxTest, InsideIncludesTheFaces) {
    struct Case {
        Vector3 point;
        bool identity, placed;
    };
    const Case cases[] = {
        {{0, 0, 0}, true, false}, {{1, 1, 1}, true, false},      {{1.01, 0, 0}, false, false},
        {{1, 2, 3}, false, true}, {{1.25, 3, 3.5}, false, true}, {{1.6, 2, 3}, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(inside(box, c.point), c.identity) << text(c.point);
    set_own_transform(box, placement());
    // Once placed, (1.6, 2, 3) falls outside because the turned box spans only 0.5–1.5 in x.
    for (const Case& c : cases)
        EXPECT_EQ(inside(box, c.point), c.placed) << "placed " << text(c.point);
}

TEST_F(BoxTest, TransformSlotRecomputesTheBox) {
    tracer::Transform t = placement();
    // Going through the `transform` method slot must also refresh the bounding box, giving the
    // same box as `set_own_transform` followed by `compute_box_bbox`.
    box->methods->transform(box, &t);
    expect_box(box->bounding_box, {0.5, 0, 2}, {1, 4, 2});
}

}  // namespace
