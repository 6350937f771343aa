// Geometry items become unit-size tracer primitives placed by their entity, and take their
// material, shadow and photon settings when they are finished.

#include <gtest/gtest.h>

#include <memory>

#include "conversion/conversion_fixture.h"
#include "engine/scene/entity.h"
#include "scene/items/geometry_items.h"
#include "tracer/interior/interior.h"
#include "tracer/materials/texture.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/sphere.h"
#include "tracer/shapes/torus.h"

namespace scene {
namespace {

using tracer::Vector3;

// Owns what a finished item handed over.
struct Finished {
    // Finished is the sole owner of what FinishTracerObject returned, and that pointer may be
    // null. It must not be copied, because an implicit copy would destroy the same object twice.
    // build_and_finish returns it as a prvalue, so no copy is ever made.
    explicit Finished(tracer::SceneObject* object) : object(object) {}
    ~Finished() {
        if (object != nullptr) tracer::destroy_object(object);
    }
    tracer::SceneObject* object;
};

// Goes through the object's method table, so the same probe works for every shape kind without a
// cast.
bool inside(tracer::SceneObject* object, const Vector3& point) { return object->methods->inside(object, point); }

class GeometryConversionTest : public ConversionFixture {
protected:
    // BuildTracerObject must run before FinishTracerObject. A finish without a build hands over
    // null, as the last test shows. After a finish, the item's tracer_object is null and the
    // returned object belongs to the caller.
    Finished build_and_finish(EngGenItem& item, const MaterialSource& materials) {
        item.BuildTracerObject();
        return Finished(item.FinishTracerObject(materials));
    }
    // Overload for items that name no material; it finishes against the fixture's no_materials
    // source.
    Finished build_and_finish(EngGenItem& item) { return build_and_finish(item, no_materials); }
};

// A material source that knows one name, handing out a reference per request.
class OneMaterial : public MaterialSource {
public:
    // The flag decides whether "Gold" also yields an interior. A texture is given for "Gold"
    // either way.
    explicit OneMaterial(bool with_interior) : with_interior_(with_interior) {}
    // Each "Gold" request creates a fresh texture and counts it, so a test can check that
    // conversion asks exactly once. Any other name returns null, as an unknown material would.
    tracer::Texture* GetTexture(const std::string& name) const override {
        if (name != "Gold") return nullptr;
        ++textures_given;
        return tracer::create_texture();
    }
    tracer::Interior* GetInterior(const std::string& name) const override {
        if (name != "Gold" || !with_interior_) return nullptr;
        return tracer::create_interior();
    }
    // Mutable because the const GetTexture override must still count.
    mutable int textures_given = 0;

private:
    bool with_interior_;
};

// With no transforms pushed, the box keeps its unit size. The corner at -0.5 with lengths of 1
// puts the faces at ±0.5, so probes at 0.49 fall inside and probes at 0.51 fall outside.
TEST_F(GeometryConversionTest, BoxAtIdentitySpansMinusHalfToHalf) {
    auto& box = create<EngGenBox>(ItemType::box);
    Finished done = build_and_finish(box);
    auto* shape = static_cast<tracer::Box*>(done.object);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_FLOAT_EQ(shape->bounding_box.corner[axis], -0.5f) << axis;
        EXPECT_FLOAT_EQ(shape->bounding_box.lengths[axis], 1.0f) << axis;
    }
    EXPECT_TRUE(inside(shape, {0.49, -0.49, 0.49}));
    EXPECT_FALSE(inside(shape, {0.51, 0.0, 0.0}));
    EXPECT_FALSE(inside(shape, {0.0, 0.0, -0.51}));
    EXPECT_EQ(box.tracer_object, nullptr) << "the item forgets what it handed over";
}

TEST_F(GeometryConversionTest, ConeNarrowsFromBaseRadiusHalfToApexRadiusZero) {
    auto& cone = create<EngGenCone>(ItemType::cone);
    Finished done = build_and_finish(cone);
    // Along y from the base (y = -0.5, radius 0.5) to the apex (y = 0.5, radius 0): the radius at
    // height y is 0.5 × (0.5 − y).
    struct Case {
        double y, radius;
    };
    // Worked from the formula: y = -0.4 gives 0.5 × 0.9 = 0.45, y = 0 gives 0.25, and y = 0.4
    // gives 0.05. Each height is probed 0.01 inside and outside along x, and outside along z, to
    // check that the cross-section is round.
    for (const Case c : {Case{-0.4, 0.45}, Case{0.0, 0.25}, Case{0.4, 0.05}}) {
        EXPECT_TRUE(inside(done.object, {c.radius - 0.01, c.y, 0.0})) << c.y;
        EXPECT_FALSE(inside(done.object, {c.radius + 0.01, c.y, 0.0})) << c.y;
        EXPECT_FALSE(inside(done.object, {0.0, c.y, c.radius + 0.01})) << c.y;
    }
    // Points just past the apex and just below the base cap lie outside, so the cone is closed at
    // both ends of the y range ±0.5.
    EXPECT_FALSE(inside(done.object, {0.0, 0.51, 0.0}));
    EXPECT_FALSE(inside(done.object, {0.0, -0.51, 0.0}));
}

TEST_F(GeometryConversionTest, CylinderHasRadiusHalfAlongY) {
    auto& cylinder = create<EngGenCylinder>(ItemType::cylinder);
    Finished done = build_and_finish(cylinder);
    // Heights stay within the caps at ±0.5, where the radius is 0.5 throughout.
    for (double y : {-0.45, 0.0, 0.45}) {
        EXPECT_TRUE(inside(done.object, {0.49, y, 0.0})) << y;
        EXPECT_FALSE(inside(done.object, {0.51, y, 0.0})) << y;
    }
    // 0.55 is above the top cap at 0.5.
    EXPECT_FALSE(inside(done.object, {0.0, 0.55, 0.0}));
}

TEST_F(GeometryConversionTest, SphereFollowsTheEntitysMatrix) {
    auto& sphere = create<EngGenSphere>(ItemType::sphere);
    // The scale is pushed last, so it acts first. The sphere grows to radius 1 about the origin
    // and is then moved, which keeps its centre at (3, -1, 2).
    sphere.entity()->transforms().push(engine::KMatrix::translation(3, -1, 2));
    sphere.entity()->transforms().push(engine::KMatrix::scale(2, 2, 2));
    Finished done = build_and_finish(sphere);
    // Radius 0.5 scaled by 2, centred at (3, -1, 2).
    EXPECT_TRUE(inside(done.object, {3.0 + 0.99, -1.0, 2.0}));
    EXPECT_FALSE(inside(done.object, {3.0 + 1.01, -1.0, 2.0}));
    EXPECT_FALSE(inside(done.object, {0.0, 0.0, 0.0}));
    // corner[0] is 3 − 1 = 2, and lengths[2] is the diameter 2 × 1.
    EXPECT_FLOAT_EQ(done.object->bounding_box.corner[0], 2.0f);
    EXPECT_FLOAT_EQ(done.object->bounding_box.lengths[2], 2.0f);
}

TEST_F(GeometryConversionTest, TorusRingLiesAroundTheZAxisAsThePanesShowIt) {
    auto& torus = create<EngGenTorus>(ItemType::torus);
    // 1.0f and 0.25f are exact in double, so the exact double comparisons below hold.
    torus.torus().set_major_radius(1.0f);
    torus.torus().set_minor_radius(0.25f);
    Finished done = build_and_finish(torus);
    auto* shape = static_cast<tracer::Torus*>(done.object);
    EXPECT_DOUBLE_EQ(shape->major_radius, 1.0);
    EXPECT_DOUBLE_EQ(shape->minor_radius, 0.25);
    // The ring passes through (±1, 0, 0) and (0, ±1, 0); its hole is at the origin.
    for (const Vector3 p : {Vector3{1, 0, 0}, Vector3{-1, 0, 0}, Vector3{0, 1, 0}, Vector3{0, -1, 0}})
        EXPECT_TRUE(inside(shape, p)) << p.x << " " << p.y << " " << p.z;
    // (0, 0, 1) lies on the axis, √2 from the nearest ring point, which is far beyond the minor
    // radius of 0.25. The origin is 1 from the ring.
    EXPECT_FALSE(inside(shape, {0.0, 0.0, 1.0}));
    EXPECT_FALSE(inside(shape, {0.0, 0.0, 0.0}));
}

TEST_F(GeometryConversionTest, RebuildingReplacesThePlacement) {
    auto& box = create<EngGenBox>(ItemType::box);
    // The second build, before any finish, reuses the same tracer object and gives it the new
    // placement. Finishing then hands over that one object, so a single Finished owns it.
    box.BuildTracerObject();
    tracer::SceneObject* first = box.tracer_object;
    box.entity()->transforms().push(engine::KMatrix::translation(10, 0, 0));
    box.BuildTracerObject();
    EXPECT_EQ(box.tracer_object, first) << "the object is made once and refreshed";
    Finished done(box.FinishTracerObject(no_materials));
    // The unit box now centres on (10, 0, 0). The origin is 10 away from that centre, well past
    // the half-size of 0.5.
    EXPECT_TRUE(inside(done.object, {10.0, 0.0, 0.0}));
    EXPECT_FALSE(inside(done.object, {0.0, 0.0, 0.0}));
}

TEST_F(GeometryConversionTest, MissingMaterialLeavesTheDefaultTexture) {
    auto& sphere = create<EngGenSphere>(ItemType::sphere);
    // The source does not know this name, so GetTexture returns null. The object keeps a null
    // texture and its material type bit stays clear.
    sphere.material_name = "Nowhere";
    OneMaterial materials(false);
    Finished done = build_and_finish(sphere, materials);
    EXPECT_EQ(done.object->texture, nullptr);
    EXPECT_EQ(done.object->type & tracer::kTypeHasMaterial, 0u);
}

TEST_F(GeometryConversionTest, NamedMaterialBringsItsTextureAndInterior) {
    struct Case {
        bool with_interior;
        std::uint32_t hollow_flags;
    };
    // The hollow flag and the 0x1000 bit are both expected exactly when the material also supplies
    // an interior.
    for (const Case c : {Case{false, 0u}, Case{true, tracer::kHollowFlag | 0x1000u}}) {
        // Each pass creates a new sphere item in the same fixture document.
        auto& sphere = create<EngGenSphere>(ItemType::sphere);
        sphere.material_name = "Gold";
        OneMaterial materials(c.with_interior);
        Finished done = build_and_finish(sphere, materials);
        // One texture request per conversion.
        EXPECT_EQ(materials.textures_given, 1);
        EXPECT_NE(done.object->texture, nullptr);
        EXPECT_NE(done.object->type & tracer::kTypeHasMaterial, 0u);
        EXPECT_EQ(done.object->interior != nullptr, c.with_interior);
        EXPECT_EQ(done.object->flags & (tracer::kHollowFlag | 0x1000u), c.hollow_flags);
    }
}

TEST_F(GeometryConversionTest, ShadowAndPhotonSettingsBecomeObjectFlags) {
    using namespace tracer;
    struct Case {
        int casts_shadow, caustics, refraction, reflection;
        std::uint32_t set, clear;
    };
    // Each case lists bits that must be set and bits that must be clear, and leaves the other bits
    // unchecked. In cases 1 and 2, caustics are off, and all four photon on/off flags stay clear
    // whatever refraction and reflection say. In cases 3 and 4, caustics are on, and each pair
    // gets exactly one of its flags.
    const Case cases[] = {
        {1, 0, 1, 1, 0u,
         kNoShadowFlag | kPhotonTargetFlag | kPhotonRefractionOnFlag | kPhotonRefractionOffFlag |
             kPhotonReflectionOnFlag | kPhotonReflectionOffFlag},
        {0, 0, 0, 0, kNoShadowFlag, kPhotonTargetFlag | kPhotonRefractionOffFlag | kPhotonReflectionOffFlag},
        {1, 1, 1, 0, kPhotonTargetFlag | kPhotonRefractionOnFlag | kPhotonReflectionOffFlag,
         kNoShadowFlag | kPhotonRefractionOffFlag | kPhotonReflectionOnFlag},
        {1, 1, 0, 1, kPhotonTargetFlag | kPhotonRefractionOffFlag | kPhotonReflectionOnFlag,
         kPhotonRefractionOnFlag | kPhotonReflectionOffFlag},
    };
    for (const Case& c : cases) {
        auto& box = create<EngGenBox>(ItemType::box);
        box.casts_shadow = c.casts_shadow;
        box.generate_caustics = c.caustics;
        box.photon_refraction = c.refraction;
        box.photon_reflection = c.reflection;
        Finished done = build_and_finish(box);
        EXPECT_EQ(done.object->flags & c.set, c.set) << std::hex << done.object->flags;
        EXPECT_EQ(done.object->flags & c.clear, 0u) << std::hex << done.object->flags;
        // Only checked when caustics are on, where the multiplier is expected to be 1.
        if (c.caustics != 0) EXPECT_FLOAT_EQ(done.object->photon_spacing_multiplier, 1.0f);
    }
}

TEST_F(GeometryConversionTest, FinishingWithoutABuildHandsOverNothing) {
    auto& box = create<EngGenBox>(ItemType::box);
    // Nothing was built, so there is nothing to hand over and nothing for the test to destroy.
    EXPECT_EQ(box.FinishTracerObject(no_materials), nullptr);
}

}  // namespace
}  // namespace scene
