#pragma once
// The head every renderable thing shares, its operation table, rays, hits and the pool of
// intersection stacks through which classes report hits.

#include <cstdint>
#include <new>
#include <type_traits>

#include "tracer/bounding/bounding_box.h"
#include "tracer/math/transform.h"
#include "tracer/math/vector.h"

namespace tracer {

struct SceneObject;
struct Ray;
struct Intersection;
struct IntersectionStack;
struct Texture;
struct Interior;

// Class traits (SceneObject::type).
inline constexpr std::uint32_t kTypeHasMaterial = 0x2;
inline constexpr std::uint32_t kTypeLightSource = 0x20;

// Class codes (SceneObject::kind).
inline constexpr int kKindBasic = 0;
inline constexpr int kKindPlane = 32;
inline constexpr int kKindLightSource = 256;
inline constexpr int kKindMesh = 512;
inline constexpr int kKindSphere = 1024;

// Object flags (SceneObject::flags).
inline constexpr std::uint32_t kNoShadowFlag = 0x1;
inline constexpr std::uint32_t kClosedFlag = 0x2;
inline constexpr std::uint32_t kInvertedFlag = 0x4;
inline constexpr std::uint32_t kCylinderFlag = 0x10;
inline constexpr std::uint32_t kOpaqueFlag = 0x80;
inline constexpr std::uint32_t kMultiTextureFlag = 0x100;
inline constexpr std::uint32_t kInfiniteFlag = 0x200;
inline constexpr std::uint32_t kHierarchyFlag = 0x400;
inline constexpr std::uint32_t kHollowFlag = 0x800;
inline constexpr std::uint32_t kUVTextureFlag = 0x2000;
inline constexpr std::uint32_t kDoubleIlluminateFlag = 0x4000;
inline constexpr std::uint32_t kNoImageFlag = 0x8000;
inline constexpr std::uint32_t kNoReflectionFlag = 0x10000;
inline constexpr std::uint32_t kLightGroupFlag = 0x20000;
inline constexpr std::uint32_t kPhotonTargetFlag = 0x40000;
inline constexpr std::uint32_t kPhotonReflectionOnFlag = 0x100000;
inline constexpr std::uint32_t kPhotonReflectionOffFlag = 0x200000;
inline constexpr std::uint32_t kPhotonRefractionOnFlag = 0x400000;
inline constexpr std::uint32_t kPhotonRefractionOffFlag = 0x800000;
inline constexpr std::uint32_t kPhotonIgnoreFlag = 0x1000000;

// The eleven operations every class supplies.
struct ObjectMethods {
    void (*destroy)(SceneObject* object);  // frees the own transform and class data
    SceneObject* (*copy)(const SceneObject* object);
    bool (*all_intersections)(SceneObject* object, Ray* ray, IntersectionStack* stack);
    bool (*inside)(SceneObject* object, const Vector3& point);
    void (*normal)(Vector3& result, SceneObject* object, Intersection* hit);
    void (*uv_coordinates)(UVVector& result, SceneObject* object, Intersection* hit);
    void (*translate)(SceneObject* object, const Vector3& vector, Transform* transform);
    void (*rotate)(SceneObject* object, const Vector3& vector, Transform* transform);
    void (*scale)(SceneObject* object, const Vector3& vector, Transform* transform);
    void (*transform)(SceneObject* object, Transform* transform);
    void (*invert)(SceneObject* object);
};

// Shared u/v operation for classes without surface coordinates: the u/v stored in the hit.
void uv_from_intersection(UVVector& result, SceneObject* object, Intersection* hit);

// Common head; classes derive from it and add their own data. Records are plain data,
// allocated through tracer_alloc and freed by destroy_object_chain.
struct SceneObject {
    const ObjectMethods* methods = nullptr;
    std::uint32_t type = 0;
    int kind = 0;
    SceneObject* next = nullptr;
    Texture* texture = nullptr;
    Texture* interior_texture = nullptr;
    Interior* interior = nullptr;
    BoundingBox bounding_box;
    Transform* own_transform = nullptr;
    float photon_spacing_multiplier = 1.0f;
    std::uint32_t flags = 0;
};

inline constexpr int kMaxContainingInteriors = 100;

// Only the entries 0..index of the containing list mean anything: rays are made and copied
// many times per pixel, so the list is neither cleared nor copied beyond them.
struct Ray {
    Vector3 origin;
    Vector3 direction;
    int index = -1;  // last containing interior, −1 = none
    bool shadow_test = false;
    Interior* interiors[kMaxContainingInteriors];
};

// to := from, the containing list up to its last entry only.
inline void assign_ray(Ray& to, const Ray& from) {
    to.origin = from.origin;
    to.direction = from.direction;
    to.index = from.index;
    to.shadow_test = from.shadow_test;
    for (int i = 0; i <= from.index; ++i) to.interiors[i] = from.interiors[i];
}

struct Intersection {
    double depth = 0.0;
    Vector3 point;
    Vector3 normal;
    Vector3 perturbed_normal;
    UVVector uv;
    SceneObject* object = nullptr;
    int class_data = 0;            // box side, cone part, mesh triangle index, ...
    double scratch[4] = {};        // read only by the class's own normal and u/v operations
    const void* scratch_pointer = nullptr;
    int final_word = 0;
};

// Room for the hit a nearest-hit search fills before anything reads it. A plain Intersection
// sets every field to zero first, which every ray and shadow test would pay for nothing. An
// intersection is plain data: the search's copy into this room makes it.
class PendingIntersection {
public:
    Intersection& get() { return *std::launder(reinterpret_cast<Intersection*>(bytes_)); }

private:
    alignas(Intersection) unsigned char bytes_[sizeof(Intersection)];
};
static_assert(std::is_trivially_copyable_v<Intersection> && std::is_trivially_destructible_v<Intersection>);

struct IntersectionStack {
    IntersectionStack* next = nullptr;  // pool link
    Intersection* entries = nullptr;
    int capacity = 0;
    int top = 0;
};

IntersectionStack* take_istack();
void return_istack(IntersectionStack* stack);
void free_istack_pool();

// Holds a stack from the pool for one scope and gives it back however the scope ends, so a
// fatal error raised inside an intersection routine leaves it in the pool that the render's
// end frees.
class IStackLease {
public:
    IStackLease() : stack_(take_istack()) {}
    ~IStackLease() { return_istack(stack_); }
    IStackLease(const IStackLease&) = delete;
    IStackLease& operator=(const IStackLease&) = delete;
    IntersectionStack* get() const { return stack_; }
    IntersectionStack* operator->() const { return stack_; }

private:
    IntersectionStack* stack_;
};
// Keeps the entry at index top; a stack never fills its last slot, so it holds at most
// capacity − 1 hits. Dropped hits are counted.
void push_intersection(IntersectionStack* stack);
long istack_overflow_count();

bool nearest_intersection(Intersection& result, SceneObject* object, Ray* ray);
// What nearest_intersection gives, left in the stack (which it empties): the entry to take,
// or null. The entry stays valid until the stack is used again.
const Intersection* nearest_intersection_in(IntersectionStack* stack, SceneObject* object, Ray* ray);
bool inside_object(const Vector3& point, SceneObject* object);

SceneObject* copy_object(const SceneObject* object);
SceneObject* copy_object_chain(const SceneObject* chain);
void destroy_object_chain(SceneObject* chain);
// Frees one object with its textures and interior; its next link is not followed.
void destroy_object(SceneObject* object);

// Scene assembly, called in this order for each object the scene builder makes.
void add_texture_layer(Texture*& slot, Texture* texture);
void post_process_object(SceneObject* object);
void link_object_to_scene(SceneObject* object);

// Helpers for classes: allocate a zeroed record of the class and fill the head.
template <class T>
T* allocate_object(const ObjectMethods* methods, const char* description);

}  // namespace tracer

#include "tracer/core/memory.h"

namespace tracer {

template <class T>
T* allocate_object(const ObjectMethods* methods, const char* description) {
    T* object = tracer_new<T>(description);
    object->methods = methods;
    return object;
}

}  // namespace tracer
