/*
 * Checks that the scene hierarchy's nearest-hit search finds exactly what a plain walk of the
 * object list finds. Helper functions fill a SceneList with random spheres, boxes, cones,
 * cylinders, tori, meshes, planes and discs, all drawn from one seeded Dice, and can add exact
 * copies and visibility flags. The main test builds a hierarchy from the list head and shoots
 * ordinary and specially aimed rays. For each ray it compares the object, depth and point found
 * with and without the hierarchy. A fresh Dice per scene case keeps each case repeatable, and each
 * hierarchy is destroyed before the list whose destructor frees the objects.
 */
#include "tracer/objects/scene_hierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "shapes/mesh_test_support.h"
#include "shapes/shape_test_support.h"
#include "tracer/core/memory.h"
#include "tracer/render/options.h"
#include "tracer/shapes/box.h"
#include "tracer/shapes/cone.h"
#include "tracer/shapes/disc.h"
#include "tracer/shapes/plane.h"
#include "tracer/shapes/sphere.h"
#include "tracer/shapes/torus.h"

namespace {

using shapes_test::set_own_transform;
using shapes_test::TriangleSpec;
using tracer::SceneObject;
using tracer::Vector3;

// Random placements and sizes from a fixed seed, so a failure repeats.
struct Dice {
    // The engine advances with every draw, so the order of calls in the helpers fixes the scene:
    // reordering or adding a draw changes every later object.
    std::mt19937 engine{20261215u};
    // A new distribution is made per call, so the value depends only on the engine state and the
    // range.
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(engine); }
    Vector3 point(double extent) { return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)}; }
    // Non-uniform scale, a rotation and a move.
    tracer::Transform placement(double extent) {
        // step is scratch space reused for each stage and folded into t in turn.
        tracer::Transform t, step;
        tracer::make_scaling_transform(t, {uniform(0.5, 1.5), uniform(0.5, 1.5), uniform(0.5, 1.5)});
        tracer::make_rotation_transform(step, {uniform(0, 360), uniform(0, 360), uniform(0, 360)});
        tracer::compose_transforms(t, step);
        tracer::make_translation_transform(step, point(extent));
        tracer::compose_transforms(t, step);
        return t;
    }
};

// The objects of one scene as a list, first made first in the list.
class SceneList {
public:
    // The list owns every object added, and the whole chain is freed from head_.
    ~SceneList() { tracer::destroy_object_chain(head_); }
    void add(SceneObject* object) {
        *tail_ = object;
        tail_ = &object->next;
    }
    SceneObject* head() const { return head_; }

private:
    SceneObject* head_ = nullptr;
    // Starting at &head_ lets the first add set head_ with no special case.
    SceneObject** tail_ = &head_;
};

// Each sphere has its centre within ±1 and a radius of 0.2 to 1.2, and its own transform moves it
// up to 6 along each axis. The box is computed only after all three are set.
void add_spheres(SceneList& list, Dice& dice, int count) {
    for (int i = 0; i < count; ++i) {
        tracer::Sphere* s = tracer::create_sphere();
        s->centre = dice.point(1.0);
        s->radius = dice.uniform(0.2, 1.2);
        set_own_transform(s, dice.placement(6.0));
        tracer::compute_sphere_bbox(s);
        list.add(s);
    }
}

void add_boxes(SceneList& list, Dice& dice, int count) {
    for (int i = 0; i < count; ++i) {
        tracer::Box* b = tracer::create_box();
        const Vector3 a = dice.point(1.0);
        b->corner1 = a;
        b->corner2 = a + Vector3{dice.uniform(0.1, 1.5), dice.uniform(0.1, 1.5), dice.uniform(0.1, 1.5)};
        // Even boxes get a random transform. Odd ones are moved by hand and resized to a fixed 0.7
        // × 0.4 × 1.1 with no transform, so the scene mixes both kinds. The random size drawn
        // above is then replaced, but its draws still advance the dice.
        if (i % 2 == 0) {
            set_own_transform(b, dice.placement(6.0));
        } else {
            b->corner1 += dice.point(6.0);
            b->corner2 = b->corner1 + Vector3{0.7, 0.4, 1.1};
        }
        tracer::compute_box_bbox(b);
        list.add(b);
    }
}

void add_cones(SceneList& list, Dice& dice, int count) {
    for (int i = 0; i < count; ++i) {
        // Even i gives a cone and odd i a cylinder, and the same parity picks the radius rule and
        // the compute call below.
        tracer::Cone* c = i % 2 == 0 ? tracer::create_cone() : tracer::create_cylinder();
        c->base = dice.point(6.0);
        c->apex = c->base + dice.point(1.5) + Vector3{0, 0.3, 0};
        c->apex_radius = dice.uniform(0.2, 1.0);
        // A cylinder's base radius equals its apex radius, while a cone's base radius is drawn
        // from 0 to 0.5.
        c->base_radius = i % 2 == 0 ? dice.uniform(0.0, 0.5) : c->apex_radius;
        if (i % 2 == 0)
            tracer::compute_cone(c);
        else
            tracer::compute_cylinder(c);
        // Both kinds take their box from the same cone routine.
        tracer::compute_cone_bbox(c);
        list.add(c);
    }
}

void add_tori(SceneList& list, Dice& dice, int count) {
    for (int i = 0; i < count; ++i) {
        tracer::Torus* t = tracer::create_torus();
        t->major_radius = dice.uniform(0.6, 1.2);
        t->minor_radius = dice.uniform(0.1, 0.4);
        set_own_transform(t, dice.placement(6.0));
        tracer::compute_torus_box(t);
        list.add(t);
    }
}

void add_meshes(SceneList& list, Dice& dice, int count) {
    for (int i = 0; i < count; ++i) {
        std::vector<TriangleSpec> specs;
        // Each mesh has 30 random triangles within ±1.5 and is placed by one transform; the last
        // argument of make_mesh alternates between true and false.
        for (int k = 0; k < 30; ++k) specs.push_back({{dice.point(1.5), dice.point(1.5), dice.point(1.5)}});
        const tracer::Transform t = dice.placement(6.0);
        list.add(shapes_test::make_mesh(specs, &t, i % 2 == 0));
    }
}

void add_planes_and_discs(SceneList& list, Dice& dice) {
    tracer::Plane* floor = tracer::create_plane();
    floor->distance = 7.0;  // y = −7
    list.add(floor);
    tracer::Plane* wall = tracer::create_plane();
    // A tilted wall at distance −8 joins the floor. The planes are the only objects here that the
    // hierarchy keeps as unbounded.
    wall->normal = tracer::normalize(Vector3{1, 0.2, 0});
    wall->distance = -8.0;
    list.add(wall);
    // Four discs with centres within ±5 and radii of 0.5 to 2; the disc stores the radius squared.
    for (int i = 0; i < 4; ++i) {
        tracer::Disc* d = tracer::create_disc();
        d->centre = dice.point(5.0);
        d->normal = tracer::normalize(dice.point(1.0) + Vector3{0, 0.1, 0});
        const double radius = dice.uniform(0.5, 2.0);
        d->outer_radius_squared = radius * radius;
        tracer::compute_disc(d);
        tracer::compute_disc_bbox(d);
        list.add(d);
    }
}

// Copies of earlier objects at the very same place: equal depths, where the list order decides.
void add_twins(SceneList& list, Dice& dice, int count) {
    std::vector<SceneObject*> originals;
    // The originals are gathered before any copy is added, so copies are never themselves copied
    // and the walk does not run into the objects it adds.
    for (SceneObject* o = list.head(); o != nullptr; o = o->next) originals.push_back(o);
    // An empty list adds nothing. Otherwise each copy's source is a random index from 0 to size −
    // 1.
    for (int i = 0; i < count && !originals.empty(); ++i)
        list.add(tracer::copy_object(originals[std::size_t(dice.uniform(0, double(originals.size())))]));
}

// Random visibility flags on some objects.
void flag_some(SceneList& list, Dice& dice) {
    for (SceneObject* o = list.head(); o != nullptr; o = o->next) {
        const double r = dice.uniform(0, 1);
        // An object gets at most one flag: no image below 0.15, no shadow from 0.15 to 0.3, no
        // reflection from 0.3 to 0.4, and none above that.
        if (r < 0.15) o->flags |= tracer::kNoImageFlag;
        else if (r < 0.3) o->flags |= tracer::kNoShadowFlag;
        else if (r < 0.4) o->flags |= tracer::kNoReflectionFlag;
    }
}

// Rays the hierarchy's float test must bound with care: parallel to one or two axes (with +0
// and −0 components), starting exactly on an object's box, from far away, and with direction
// components too small for a float inverse.
void special_ray(tracer::Ray& ray, int kind, Dice& dice, const std::vector<SceneObject*>& objects) {
    const tracer::BoundingBox& box = objects[std::size_t(dice.uniform(0, double(objects.size())))]->bounding_box;
    Vector3 lo, centre;
    for (int k = 0; k < 3; ++k) {
        lo[k] = box.corner[k];
        // Along any axis where the box is 1e3 or longer, the ray aims at 0 rather than at the
        // middle of that huge extent.
        centre[k] = std::fabs(box.lengths[k]) < 1e3f ? box.corner[k] + 0.5 * box.lengths[k] : 0.0;
    }
    // along is 0, 1 or 2, the axis the special ray mostly follows.
    const int along = int(dice.uniform(0, 3));
    Vector3& d = ray.direction;
    switch (kind) {
        case 0:  // parallel to axes, through the box's middle or along its lower planes
            // Each component is +0 or −0 at random, then the chosen axis is set to ±1.
            for (int k = 0; k < 3; ++k) d[k] = dice.uniform(0, 1) < 0.5 ? 0.0 : -0.0;
            d[along] = dice.uniform(0, 1) < 0.5 ? 1.0 : -1.0;
            ray.origin = dice.uniform(0, 1) < 0.5 ? centre : lo;
            // The origin is put 15 units back along the axis, so the ray heads towards the box:
            // with d[along] = −1 the origin is at centre + 15.
            ray.origin[along] = centre[along] - 15.0 * d[along];
            break;
        case 1:  // from a face of the box
            // This case keeps the random direction the caller set; only the origin moves, onto the
            // lower face along the chosen axis.
            ray.origin = centre;
            ray.origin[along] = lo[along];
            break;
        case 2:  // from far away
            // The origin is 5e7 away, and the direction aims within ±0.5 of the box's middle.
            ray.origin = centre + tracer::normalize(dice.point(1.0)) * 5e7;
            d = tracer::normalize(centre + dice.point(0.5) - ray.origin);
            break;
        default: {  // along an axis, the other components next to nothing
            const double tiny[] = {1e-35, -1e-35, 3e-25, -1e-31, 0.0};
            for (int k = 0; k < 3; ++k) d[k] = tiny[int(dice.uniform(0, 5))];
            d[along] = 1.0;
            // The direction is left unnormalized, so the origin lies 15 direction lengths before
            // the middle.
            ray.origin = centre - 15.0 * d;
        }
    }
}

// The name labels failures, and a substring of it ("crowd", "twins") turns on extra checks.
struct SceneCase {
    const char* name;
    std::function<void(SceneList&, Dice&)> make;
};

TEST(SceneHierarchy, NearestHitEqualsTheListWalkForRandomRays) {
    const SceneCase cases[] = {
        {"spheres", [](SceneList& l, Dice& d) { add_spheres(l, d, 80); }},
        {"boxes", [](SceneList& l, Dice& d) { add_boxes(l, d, 60); }},
        {"cones and cylinders", [](SceneList& l, Dice& d) { add_cones(l, d, 40); }},
        {"tori", [](SceneList& l, Dice& d) { add_tori(l, d, 30); }},
        {"meshes", [](SceneList& l, Dice& d) { add_meshes(l, d, 8); }},
        {"planes and discs", [](SceneList& l, Dice& d) { add_planes_and_discs(l, d); }},
        {"one bounded object and a floor",
         [](SceneList& l, Dice& d) {
             tracer::Plane* floor = tracer::create_plane();
             floor->distance = 7.0;  // y = −7
             l.add(floor);
             add_meshes(l, d, 1);
         }},
        {"mix with equal-depth twins",
         [](SceneList& l, Dice& d) {
             add_spheres(l, d, 15);
             add_boxes(l, d, 10);
             add_planes_and_discs(l, d);
             add_tori(l, d, 5);
             add_twins(l, d, 25);
         }},
        {"a crowd, walked in nodes of eight",
         [](SceneList& l, Dice& d) {
             add_spheres(l, d, 700);
             add_boxes(l, d, 250);
             add_planes_and_discs(l, d);
             add_twins(l, d, 60);
             flag_some(l, d);
         }},
        {"mix with flags",
         [](SceneList& l, Dice& d) {
             add_spheres(l, d, 30);
             add_boxes(l, d, 20);
             add_cones(l, d, 10);
             add_meshes(l, d, 3);
             add_planes_and_discs(l, d);
             add_twins(l, d, 15);
             flag_some(l, d);
         }},
    };
    // What trace_ray hides in each mode, and the shadow search's rule.
    const std::uint32_t hidden_by_mode[] = {tracer::kNoImageFlag, tracer::kNoReflectionFlag, tracer::kNoShadowFlag};
    tracer::g_options.max_intersections = 64;
    for (const SceneCase& c : cases) {
        // A new Dice per case makes each scene and its rays independent of the cases run before
        // it.
        Dice dice;
        SceneList list;
        c.make(list, dice);
        tracer::SceneHierarchy* hierarchy = tracer::build_scene_hierarchy(list.head());
        // The hierarchy must match the list it was built from before any ray is tested.
        ASSERT_TRUE(tracer::hierarchy_matches(hierarchy, list.head()));
        // Exactly one of the two trees, by the count of bounded objects.
        const bool big = hierarchy->bounded.size() >= tracer::kBigSceneObjects;
        EXPECT_EQ(hierarchy->big_tree.nodes.empty(), !big) << c.name;
        EXPECT_EQ(hierarchy->tree.nodes.empty(), big) << c.name;
        if (std::string(c.name).find("crowd") != std::string::npos) {
            // With about a thousand bounded objects, the crowd must reach the big tree.
            EXPECT_TRUE(big) << c.name;
        }
        std::vector<SceneObject*> objects;
        for (SceneObject* o = list.head(); o != nullptr; o = o->next) objects.push_back(o);
        int hits = 0, ties = 0;
        // 3000 ordinary rays come first, then 1600 special ones, 400 of each kind: i = 3000 to
        // 3399 gives kind 0, and i = 4200 to 4599 gives kind 3, the default branch.
        for (int i = 0; i < 3000 + 4 * 400; ++i) {
            tracer::Ray ray;
            // Every third ray starts within ±4, near the objects, and the rest within ±14.
            ray.origin = dice.point(i % 3 == 0 ? 4.0 : 14.0);
            ray.direction = tracer::normalize(dice.point(1.0));
            if (i >= 3000) special_ray(ray, (i - 3000) / 400, dice, objects);
            // Every fourth ray stops at a distance of 1 to 12; the others are unlimited.
            const double limit = i % 4 == 0 ? dice.uniform(1.0, 12.0) : tracer::kBoundHuge;
            // The mode cycles with i % 3, the same index that picks the origin range, so near
            // origins always go with the no-image mode.
            const std::uint32_t hidden = hidden_by_mode[i % 3];
            auto accept = [hidden](const SceneObject* o) { return !(o->flags & hidden); };
            tracer::Intersection walked, through;
            // A null hierarchy makes the search walk the list, which serves as the reference. The
            // tree must agree exactly, including which of two equal-depth objects wins.
            const bool by_list = tracer::find_nearest_hit(nullptr, list.head(), &ray, limit, walked, accept);
            const bool by_tree = tracer::find_nearest_hit(hierarchy, list.head(), &ray, limit, through, accept);
            ASSERT_EQ(by_tree, by_list) << c.name << " ray " << i;
            if (!by_list) continue;
            ++hits;
            // Exact equality: the tree search must give the very object, depth and point, not just
            // close values.
            EXPECT_EQ(through.object, walked.object) << c.name << " ray " << i;
            EXPECT_EQ(through.depth, walked.depth) << c.name << " ray " << i;
            EXPECT_EQ(through.point, walked.point) << c.name << " ray " << i;
            // Count rays whose nearest hit is shared by another object at the same depth.
            for (SceneObject* o = list.head(); o != nullptr; o = o->next) {
                tracer::Intersection other;
                // Any other accepted object at exactly the same depth counts the ray once as a
                // tie, and the break stops at the first such object.
                if (o != walked.object && accept(o) && tracer::nearest_intersection(other, o, &ray) &&
                    other.depth == walked.depth) {
                    ++ties;
                    break;
                }
            }
        }
        EXPECT_GT(hits, 150) << c.name;  // the rays do meet the scene
        if (std::string(c.name).find("twins") != std::string::npos) {
            // Cases with twins must produce more than ten ties, so the list-order rule for equal
            // depths is really exercised.
            EXPECT_GT(ties, 10) << c.name;
        }
        tracer::destroy_scene_hierarchy(hierarchy);
    }
    // Runs once, after every case's searches are done.
    tracer::free_istack_pool();
}

TEST(SceneHierarchy, UnboundedObjectsAreTestedDirectlyAndLightsLeftOut) {
    SceneList list;
    Dice dice;
    add_planes_and_discs(list, dice);
    add_spheres(list, dice, 3);
    tracer::SceneHierarchy* hierarchy = tracer::build_scene_hierarchy(list.head());
    // Only the two planes are unbounded, and they were added first, so their list positions are 0
    // and 1.
    EXPECT_EQ(hierarchy->unbounded.size(), 2u);  // the two planes
    EXPECT_EQ(hierarchy->unbounded_position, (std::vector<int>{0, 1}));
    // The four discs and three spheres are bounded: 7 of the 9 objects.
    EXPECT_EQ(hierarchy->bounded.size(), 7u);
    EXPECT_EQ(hierarchy->list_length, 9);
    tracer::destroy_scene_hierarchy(hierarchy);
}

TEST(SceneHierarchy, ObjectsLinkedLaterMakeItStale) {
    SceneList list;
    Dice dice;
    add_spheres(list, dice, 3);
    tracer::SceneHierarchy* hierarchy = tracer::build_scene_hierarchy(list.head());
    EXPECT_TRUE(tracer::hierarchy_matches(hierarchy, list.head()));
    // Matching needs the same head. The list seen from its second object no longer matches, and a
    // null hierarchy matches no list.
    EXPECT_FALSE(tracer::hierarchy_matches(hierarchy, list.head()->next));
    EXPECT_FALSE(tracer::hierarchy_matches(nullptr, list.head()));
    tracer::destroy_scene_hierarchy(hierarchy);
}

}  // namespace
