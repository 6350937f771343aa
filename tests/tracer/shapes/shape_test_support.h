#pragma once
// What the shape tests share: a placement with rotation, non-uniform scale and translation,
// a way to collect every hit of a ray with its normal and u/v, and a fixture that checks a
// test gives back every tracer block it took.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/math/transform.h"
#include "tracer/objects/object.h"

namespace shapes_test {

using tracer::Vector3;

// Scale (2, 0.5, 1), then 90° about z, then move by (1, 2, 3): the object point (x, y, z)
// lands on (1 − y/2, 2 + 2x, 3 + z).
inline tracer::Transform placement() {
    tracer::Transform t, step;
    tracer::make_scaling_transform(t, {2.0, 0.5, 1.0});
    tracer::make_rotation_transform(step, {0.0, 0.0, 90.0});
    tracer::compose_transforms(t, step);
    tracer::make_translation_transform(step, {1.0, 2.0, 3.0});
    tracer::compose_transforms(t, step);
    return t;
}

// Writes the own transform the way the scene builder does.
inline void set_own_transform(tracer::SceneObject* object, const tracer::Transform& t) {
    if (object->own_transform == nullptr) object->own_transform = tracer::create_transform();
    *object->own_transform = t;
}

struct Hit {
    double depth = 0.0;
    Vector3 point;
    int class_data = 0;
    Vector3 normal;
    tracer::UVVector uv;
};

// Every hit the object reports for the ray, nearest first, with normal and u/v evaluated.
inline std::vector<Hit> hits_of(tracer::SceneObject* object, const Vector3& origin,
                                const Vector3& direction) {
    tracer::Ray ray;
    ray.origin = origin;
    ray.direction = direction;
    tracer::IntersectionStack* stack = tracer::take_istack();
    std::vector<Hit> hits;
    if (object->methods->all_intersections(object, &ray, stack)) {
        for (int i = 0; i < stack->top; ++i) {
            tracer::Intersection& entry = stack->entries[i];
            Hit hit;
            hit.depth = entry.depth;
            hit.point = entry.point;
            hit.class_data = entry.class_data;
            object->methods->normal(hit.normal, object, &entry);
            object->methods->uv_coordinates(hit.uv, object, &entry);
            hits.push_back(hit);
        }
    }
    tracer::return_istack(stack);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const Hit& a, const Hit& b) { return a.depth < b.depth; });
    return hits;
}

inline std::vector<double> depths_of(const std::vector<Hit>& hits) {
    std::vector<double> depths;
    for (const Hit& hit : hits) depths.push_back(hit.depth);
    return depths;
}

inline bool inside(tracer::SceneObject* object, const Vector3& point) {
    return tracer::inside_object(point, object);
}

inline std::string text(const Vector3& v) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "(%g, %g, %g)", v.x, v.y, v.z);
    return buffer;
}

#define EXPECT_VECTOR_NEAR(actual, expected, tolerance)                                         \
    do {                                                                                        \
        const ::tracer::Vector3 a_ = (actual), e_ = (expected);                                 \
        EXPECT_TRUE(std::fabs(a_.x - e_.x) <= (tolerance) &&                                    \
                    std::fabs(a_.y - e_.y) <= (tolerance) &&                                    \
                    std::fabs(a_.z - e_.z) <= (tolerance))                                      \
            << "actual " << ::shapes_test::text(a_) << " expected " << ::shapes_test::text(e_); \
    } while (0)

inline void expect_box(const tracer::BoundingBox& box, const Vector3& corner,
                       const Vector3& lengths, double tolerance = 1e-5) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(box.corner[k], corner[k], tolerance) << "corner axis " << k;
        EXPECT_NEAR(box.lengths[k], lengths[k], tolerance) << "length axis " << k;
    }
}

// Collects the tracer's messages so fatal errors can be read.
struct MessageCapture {
    std::string text;
    MessageCapture() { tracer::set_message_output(&MessageCapture::collect, this); }
    ~MessageCapture() { tracer::set_message_output(nullptr, nullptr); }
    static void collect(int, const char* message, void* context) {
        static_cast<MessageCapture*>(context)->text += message;
    }
};

// Frees the intersection stacks a test used and checks that the tracer's blocks balance
// (counted from before the fixture's own members were made).
class ShapeTest : public ::testing::Test {
protected:
    ShapeTest() : before_(tracer::allocation_stats()) {}
    void TearDown() override {
        tracer::free_istack_pool();
        EXPECT_EQ(tracer::allocation_stats().blocks, before_.blocks) << "tracer blocks leaked";
    }

private:
    tracer::AllocationStats before_;
};

}  // namespace shapes_test
