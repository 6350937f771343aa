/*
 * Exercises the generic scene-object layer through HitList, a test object whose all_intersections
 * pushes a fixed number of hits onto an intersection stack. The tests cover the stack pool's
 * capacity, overflow count, reuse and cache-line layout; nearest_intersection; what
 * post_process_object fills in (the default texture, an interior built from finish overrides, the
 * opaque and infinite flags); how lights and objects are linked into the scene; and deep copies of
 * an object chain. The ObjectModel fixture resets the global scene and options before each test
 * and frees the linked objects and the stack pool afterwards.
 */
#include "tracer/objects/object.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "test_support.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"

namespace tracer {
namespace {

// A test class that reports a fixed list of hits along any ray.
struct HitList : SceneObject {
    // Number of hits each all_intersections call pushes; zero makes the call report no hit.
    int hits = 0;
    double first_depth = 1.0;
};

// Pushes depths in descending order, so the nearest hit goes on last: hits 5 with first_depth 2
// pushes 7, 6, 5, 4, 3.
bool hitlist_all(SceneObject* object, Ray*, IntersectionStack* stack) {
    auto* self = static_cast<HitList*>(object);
    for (int i = 0; i < self->hits; ++i) {
        stack->entries[stack->top].depth = self->first_depth + (self->hits - i);
        stack->entries[stack->top].object = object;
        push_intersection(stack);
    }
    return self->hits > 0;
}
// Inside means below the z = 0 plane; the normal is always −z, whatever the hit.
bool hitlist_inside(SceneObject*, const Vector3& p) { return p.z < 0; }
void hitlist_normal(Vector3& r, SceneObject*, Intersection*) { r = {0, 0, -1}; }
void hitlist_destroy(SceneObject*) {}
// Copies every HitList field by plain assignment into a fresh block allocated with tracer_new.
SceneObject* hitlist_copy(const SceneObject* o) {
    HitList* copy = tracer_new<HitList>("hitlist");
    *copy = *static_cast<const HitList*>(o);
    return copy;
}
void hitlist_move(SceneObject*, const Vector3&, Transform*) {}
void hitlist_transform(SceneObject*, Transform*) {}
void hitlist_invert(SceneObject*) {}

// Slot order follows ObjectMethods; hitlist_move fills three consecutive slots, and
// uv_from_intersection is the library's shared function, not a HitList one.
const ObjectMethods kHitListMethods = {hitlist_destroy, hitlist_copy,  hitlist_all,      hitlist_inside,
                                       hitlist_normal,  uv_from_intersection, hitlist_move, hitlist_move,
                                       hitlist_move,    hitlist_transform, hitlist_invert};

HitList* make_hitlist(int hits, double first_depth = 1.0) {
    HitList* o = allocate_object<HitList>(&kHitListMethods, "hitlist");
    o->hits = hits;
    o->first_depth = first_depth;
    // Corner −1 and lengths 2 give the finite cube from −1 to 1 on each axis, so post processing
    // does not mark the object infinite.
    o->bounding_box.corner[0] = o->bounding_box.corner[1] = o->bounding_box.corner[2] = -1;
    o->bounding_box.lengths[0] = o->bounding_box.lengths[1] = o->bounding_box.lengths[2] = 2;
    return o;
}

class ObjectModel : public ::testing::Test {
protected:
    // Each test starts from a default scene and default options, since the code under test reads
    // the globals g_scene and g_options.
    void SetUp() override {
        g_scene = TracerScene{};
        g_options = RenderOptions{};
    }
    void TearDown() override {
        // Frees whatever the test linked into the object list before the scene is reset, then
        // empties the stack pool so that every test begins with fresh stacks.
        destroy_object_chain(g_scene.object_list);
        g_scene = TracerScene{};
        free_istack_pool();
    }
};

// 70 hits into a stack of capacity 64: top stops at 63, one slot short of capacity, and the 70 −
// 63 = 7 hits that did not fit are only counted as overflows.
TEST_F(ObjectModel, StackKeepsCapacityMinusOneHitsAndCountsTheRest) {
    HitList* mesh = make_hitlist(70);
    IntersectionStack* stack = take_istack();
    const long before = istack_overflow_count();
    Ray ray;
    EXPECT_TRUE(mesh->methods->all_intersections(mesh, &ray, stack));
    EXPECT_EQ(stack->capacity, 64);
    EXPECT_EQ(stack->top, 63);
    EXPECT_EQ(istack_overflow_count() - before, 7);
    return_istack(stack);
    // The pool hands the same stack back, emptied.
    IntersectionStack* again = take_istack();
    EXPECT_EQ(again, stack);
    EXPECT_EQ(again->top, 0);
    return_istack(again);
    destroy_object(mesh);
}

// A thread writes its stacks on every hit: a stack and its entries start on cache lines of
// their own, so that no other thread's data shares a line with them.
TEST_F(ObjectModel, StacksSitOnCacheLinesOfTheirOwn) {
    // Three stacks held at once are distinct pool entries, so each one's alignment is checked on
    // its own; the entries must start at or after the end of the stack header and begin empty.
    IntersectionStack* stacks[3];
    for (IntersectionStack*& s : stacks) s = take_istack();
    for (IntersectionStack* s : stacks) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % tracer::kCacheLineSize, 0u);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s->entries) % tracer::kCacheLineSize, 0u);
        EXPECT_GE(reinterpret_cast<const char*>(s->entries), reinterpret_cast<const char*>(s + 1));
        for (int i = 0; i < s->capacity; ++i) EXPECT_EQ(s->entries[i].object, nullptr);
    }
    for (IntersectionStack* s : stacks) return_istack(s);
}

// The smallest depth is first_depth + 1 = 3, the last hit pushed; with no hits
// nearest_intersection returns false.
TEST_F(ObjectModel, NearestIntersectionPicksTheSmallestDepth) {
    HitList* object = make_hitlist(5, 2.0);
    Ray ray;
    Intersection hit;
    ASSERT_TRUE(nearest_intersection(hit, object, &ray));
    EXPECT_EQ(hit.depth, 3.0);
    object->hits = 0;
    EXPECT_FALSE(nearest_intersection(hit, object, &ray));
    destroy_object(object);
}

// With no material, post processing gives the object a default plain texture and an interior whose
// ior matches the atmosphere's 1.0.
TEST_F(ObjectModel, ObjectWithoutMaterialGetsTheDefaultTexture) {
    HitList* object = make_hitlist(1);
    post_process_object(object);
    ASSERT_NE(object->texture, nullptr);
    EXPECT_EQ(object->texture->type, kPlainPattern);
    ASSERT_NE(object->texture->pigment, nullptr);
    EXPECT_EQ(object->texture->pigment->colour, Colour{});
    ASSERT_NE(object->texture->finish, nullptr);
    EXPECT_FLOAT_EQ(object->texture->finish->diffuse, 0.6f);
    EXPECT_FLOAT_EQ(object->texture->finish->ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(object->texture->finish->phong_size, 40.0f);
    EXPECT_TRUE(object->flags & kOpaqueFlag);
    ASSERT_NE(object->interior, nullptr);
    EXPECT_FLOAT_EQ(object->interior->ior, 1.0f);  // the atmosphere's
    destroy_object(object);
}

// A negative override counts as unset: ior −1 falls back to the atmosphere's 1.0 and caustics −1
// to 0, while set values are copied into the interior; the hollow flag becomes interior->hollow.
TEST_F(ObjectModel, MaterialFinishOverridesTheInterior) {
    struct Case {
        float ior_override, caustics_override;
        float expected_ior, expected_caustics;
    };
    const Case cases[] = {{1.5f, -1.0f, 1.5f, 0.0f}, {-1.0f, 0.8f, 1.0f, 0.8f}};
    g_scene.atmosphere_ior = 1.0;
    for (const Case& c : cases) {
        HitList* object = make_hitlist(1);
        object->type |= kTypeHasMaterial;
        Texture* texture = tracer_test::plain_texture({1, 0, 0, 0, 0});
        texture->finish->ior_override = c.ior_override;
        texture->finish->caustics_override = c.caustics_override;
        texture->finish->refraction_override = 0.5f;
        add_texture_layer(object->texture, texture);
        object->flags |= kHollowFlag;
        post_process_object(object);
        EXPECT_EQ(object->texture, texture);  // keeps its own
        EXPECT_FLOAT_EQ(object->interior->ior, c.expected_ior);
        EXPECT_FLOAT_EQ(object->interior->caustics, c.expected_caustics);
        EXPECT_FLOAT_EQ(object->interior->refraction_scale, 0.5f);
        EXPECT_EQ(object->interior->hollow, 1);
        destroy_object(object);
    }
}

// A transmit of 0.5 in the pigment clears the opaque flag, and an unbounded bounding box sets the
// infinite flag.
TEST_F(ObjectModel, TransparentPigmentIsNotOpaqueAndHugeBoxIsInfinite) {
    HitList* object = make_hitlist(1);
    object->type |= kTypeHasMaterial;
    add_texture_layer(object->texture, tracer_test::plain_texture({1, 1, 1, 0.5f, 0}));
    object->bounding_box = unbounded_box();
    post_process_object(object);
    EXPECT_FALSE(object->flags & kOpaqueFlag);
    EXPECT_TRUE(object->flags & kInfiniteFlag);
    destroy_object(object);
}

// A light goes onto the light list and raises the light count, gets neither texture nor interior,
// and is flagged as casting no shadow.
TEST_F(ObjectModel, LightsJoinTheLightListWithoutInterior) {
    LightSource* light = create_light_source();
    post_process_object(light);
    link_object_to_scene(light);
    EXPECT_EQ(g_scene.light_list, light);
    EXPECT_EQ(g_scene.light_count, 1);
    EXPECT_EQ(light->texture, nullptr);
    EXPECT_EQ(light->interior, nullptr);
    EXPECT_EQ(light->type, 0x25u);
    EXPECT_TRUE(light->flags & kNoShadowFlag);
}

// Linking prepends, so the last object linked heads the list.
TEST_F(ObjectModel, LinkedObjectsAreListedInReverseOrder) {
    HitList* a = make_hitlist(1);
    HitList* b = make_hitlist(1);
    HitList* c = make_hitlist(1);
    for (HitList* o : {a, b, c}) link_object_to_scene(o);
    EXPECT_EQ(g_scene.object_list, c);
    EXPECT_EQ(c->next, b);
    EXPECT_EQ(b->next, a);
    EXPECT_EQ(a->next, nullptr);
}

// The copied chain keeps the list's order, newest first, so the three-hit object with the green
// texture is the second copy. Destroying the source first shows that the copies hold their own
// texture and interior, and the block count shows the copies free everything they allocated.
TEST_F(ObjectModel, CopiesAreDeepAndOutliveTheSource) {
    const AllocationStats before = allocation_stats();
    HitList* object = make_hitlist(3);
    object->type |= kTypeHasMaterial;
    add_texture_layer(object->texture, tracer_test::plain_texture({0, 1, 0, 0, 0}));
    post_process_object(object);
    link_object_to_scene(object);
    link_object_to_scene(make_hitlist(2));

    SceneObject* copies = copy_object_chain(g_scene.object_list);
    destroy_object_chain(g_scene.object_list);
    g_scene.object_list = nullptr;

    ASSERT_NE(copies, nullptr);
    ASSERT_NE(copies->next, nullptr);
    EXPECT_EQ(copies->next->next, nullptr);
    auto* copy = static_cast<HitList*>(copies->next);
    EXPECT_EQ(copy->hits, 3);
    EXPECT_EQ(copy->texture->pigment->colour.green, 1.0f);
    EXPECT_NE(copy->interior, nullptr);
    EXPECT_TRUE(copy->flags & kOpaqueFlag);
    destroy_object_chain(copies);
    EXPECT_EQ(allocation_stats().blocks, before.blocks);
}

}  // namespace
}  // namespace tracer
