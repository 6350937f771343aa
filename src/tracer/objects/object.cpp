/*
 * Gives each render thread a pool of reusable intersection stacks. An object's all_intersections
 * operation pushes its hits onto a stack, and nearest_intersection_in pops them all and keeps the
 * one with the smallest depth. Copying and destroying an object go through the class's own copy
 * and destroy operations, while the shared head's textures, interior, box and flags are handled
 * here; chains are walked through next. Post-processing adds a default texture where one is
 * needed, puts light sources on the scene's light list, and sets the infinite and opaque flags;
 * linking then puts the object at the head of the scene's object list.
 */
#include "tracer/objects/object.h"

#include <cstring>
#include <new>

#include "tracer/core/memory.h"
#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/materials/texture.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"
#include "tracer/shapes/mesh.h"

namespace tracer {

void uv_from_intersection(UVVector& result, SceneObject*, Intersection* hit) { result = hit->uv; }

// Pops the calling thread's pool when it holds a stack, otherwise allocates one sized from
// max_intersections at that moment; either way the stack leaves empty and unlinked.
IntersectionStack* take_istack() {
    RenderThreadState& state = thread_state();
    IntersectionStack* stack = state.istack_pool;
    if (stack != nullptr) {
        state.istack_pool = stack->next;
    } else {
        // A stack and its entries in one block of whole cache lines: each thread writes its
        // stacks on every hit, and a line shared with another thread's data makes the two
        // cores take turns at it (two threads then took about as long as one).
        constexpr std::size_t kHead = (sizeof(IntersectionStack) + kCacheLineSize - 1) / kCacheLineSize * kCacheLineSize;
        const int capacity = g_options.max_intersections;
        // With a 64-byte line and a 24-byte head, kHead is 64, so entries start on a line boundary
        // and a capacity of 100 adds 100 × sizeof(Intersection) bytes after it.
        const std::size_t bytes = kHead + std::size_t(capacity) * sizeof(Intersection);
        auto* block = static_cast<char*>(tracer_alloc_lines(bytes, kCacheLineSize, "istack"));
        std::memset(block, 0, bytes);
        // Placed in the zeroed block and later freed whole by free_huge in free_istack_pool.
        stack = new (block) IntersectionStack{};
        stack->capacity = capacity;
        stack->entries = reinterpret_cast<Intersection*>(block + kHead);
    }
    stack->next = nullptr;
    stack->top = 0;
    return stack;
}

void return_istack(IntersectionStack* stack) {
    RenderThreadState& state = thread_state();
    // The most recently returned stack is the next one taken.
    stack->next = state.istack_pool;
    state.istack_pool = stack;
}

void free_istack_pool() {
    IntersectionStack* stack = thread_state().istack_pool;
    while (stack != nullptr) {
        IntersectionStack* next = stack->next;
        // Only stacks sitting in the pool are freed; one still held by a lease is not in the list.
        free_huge(stack);
        stack = next;
    }
    thread_state().istack_pool = nullptr;
}

void push_intersection(IntersectionStack* stack) {
    // With capacity 4, pushes move top from 0 to 1, 2 and 3, and the push at top 3 is dropped and
    // counted, so entries 0 to 2 hold the kept hits.
    if (stack->top + 1 >= stack->capacity)
        ++thread_state().istack_overflows;
    else
        ++stack->top;
}

long istack_overflow_count() { return thread_state().istack_overflows; }

const Intersection* nearest_intersection_in(IntersectionStack* stack, SceneObject* object, Ray* ray) {
    // Resetting top makes the next use start empty even if entries were pushed before the false
    // result.
    if (!object->methods->all_intersections(object, ray, stack)) {
        stack->top = 0;
        return nullptr;
    }
    double best = 1e17;
    const Intersection* nearest = nullptr;
    // Pops every entry, so the stack ends empty while the pointer still refers into entries.
    // Strict < keeps the highest-index entry among equal depths, and no hit at depth 1e17 or
    // beyond is ever chosen.
    while (stack->top > 0) {
        const Intersection& entry = stack->entries[--stack->top];
        if (entry.depth < best) {
            best = entry.depth;
            nearest = &entry;
        }
    }
    return nearest;
}

bool nearest_intersection(Intersection& result, SceneObject* object, Ray* ray) {
    // The lease gives the stack back when the function ends, after the nearest entry has been
    // copied into result.
    const IStackLease stack;
    const Intersection* nearest = nearest_intersection_in(stack.get(), object, ray);
    if (nearest != nullptr) result = *nearest;
    return nearest != nullptr;
}

bool inside_object(const Vector3& point, SceneObject* object) { return object->methods->inside(object, point); }

SceneObject* copy_object(const SceneObject* object) {
    SceneObject* copy = object->methods->copy(object);
    copy->type = object->type;
    // The class copy supplies the class data; the head fields are then set here, and next is
    // cleared so the copy is not linked into the source chain.
    copy->texture = copy_texture(object->texture);
    copy->interior_texture = copy_texture(object->interior_texture);
    copy->interior = copy_interior(object->interior);
    copy->bounding_box = object->bounding_box;
    copy->flags = object->flags;
    copy->next = nullptr;
    return copy;
}

SceneObject* copy_object_chain(const SceneObject* chain) {
    SceneObject* head = nullptr;
    // tail points at the link to fill next, so the copies keep the source order in one pass.
    SceneObject** tail = &head;
    for (const SceneObject* object = chain; object != nullptr; object = object->next) {
        *tail = copy_object(object);
        tail = &(*tail)->next;
    }
    return head;
}

void destroy_object(SceneObject* object) {
    // Textures and interior go first, then the class's own data, then the record itself.
    destroy_texture(object->texture);
    destroy_texture(object->interior_texture);
    release_interior(object->interior);
    object->methods->destroy(object);
    tracer_free(object);
}

void destroy_object_chain(SceneObject* chain) {
    while (chain != nullptr) {
        SceneObject* next = chain->next;
        destroy_object(chain);
        chain = next;
    }
}

void add_texture_layer(Texture*& slot, Texture* texture) { slot = texture; }

void post_process_object(SceneObject* object) {
    const bool is_light = (object->type & kTypeLightSource) != 0;
    // Objects with no texture, unless they are lights or carry their own material, get a copy of a
    // freshly made default, and the default itself is destroyed.
    if (object->texture == nullptr && !is_light && !(object->type & kTypeHasMaterial)) {
        Texture* fallback = create_default_texture();
        object->texture = copy_texture(fallback);
        destroy_texture(fallback);
    }
    if (object->texture != nullptr) post_textures(object->texture);
    if (object->interior_texture != nullptr) post_textures(object->interior_texture);

    if (is_light) {
        auto* light = static_cast<LightSource*>(object);
        light->next_light = g_scene.light_list;
        g_scene.light_list = light;
        // Lights are put at the front of the light list and numbered in processing order, and they
        // skip the interior, bounds and opacity steps.
        light->light_index = g_scene.light_count++;
        return;
    }

    post_process_interior(object);

    if (box_volume(object->bounding_box) > kBoundHuge) object->flags |= kInfiniteFlag;

    // Meshes take their own post-processing in place of the opacity test.
    if (object->kind == kKindMesh)
        mesh_post_process(object);
    else if (texture_is_opaque(object->texture) &&
             (object->interior_texture == nullptr || texture_is_opaque(object->interior_texture)))
        object->flags |= kOpaqueFlag;
}

void link_object_to_scene(SceneObject* object) {
    object->next = g_scene.object_list;
    g_scene.object_list = object;
}

}  // namespace tracer
