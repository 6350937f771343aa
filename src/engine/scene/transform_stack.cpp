/*
 * Keeps an entity's stack of local matrices with their product cached by matrix count, and a local
 * box whose world box is derived on demand. Push, pop and set_box set the dirty flag. The world
 * getters then rebuild the box through local(), which multiplies the stack again only when its
 * size differs from the count the cache was built for.
 */
#include "engine/scene/transform_stack.h"

#include <algorithm>

namespace engine {

std::size_t grown_capacity(std::size_t size) {
    // Example: size 0 grows to 4, size 100 to 112, and size 16000 to 17024 (2000 clamped to 1024).
    return size + std::clamp<std::size_t>(size / 8, 4, 1024);
}

KTransformStack::KTransformStack() {
    push(KMatrix::identity());
    set_box({0, 0, 0}, {1, 1, 1});
}

void KTransformStack::push(const KMatrix& matrix) {
    if (matrices_.size() == matrices_.capacity())
        matrices_.reserve(grown_capacity(matrices_.size()));
    matrices_.push_back(matrix);
    dirty_ = true;
}

const KMatrix& KTransformStack::pop() {
    if (!matrices_.empty()) matrices_.pop_back();
    // Recomputed at once, so that a push after the pop never meets a product of the same count.
    refresh_product();
    dirty_ = true;
    return product_;
}

void KTransformStack::refresh_product() {
    KMatrix product;
    // Left to right in push order, so the last matrix pushed is rightmost and acts first on a
    // point.
    for (const KMatrix& matrix : matrices_) product = product * matrix;
    product_ = product;
    product_count_ = matrices_.size();
}

const KMatrix& KTransformStack::local() {
    // The count starts at the largest size_t, so the first call always multiplies.
    if (product_count_ != matrices_.size()) refresh_product();
    return product_;
}

void KTransformStack::set_box(const KVector& minimum, const KVector& maximum) {
    local_min_ = minimum;
    local_max_ = maximum;
    local_centre_ = (minimum + maximum) * 0.5f;
    local_half_ = (maximum - minimum) * 0.5f;
    const KVector& a = minimum;
    const KVector& b = maximum;
    corners_ = {KVector{a.x, a.y, a.z}, KVector{a.x, a.y, b.z}, KVector{a.x, b.y, b.z},
                KVector{a.x, b.y, a.z}, KVector{b.x, a.y, a.z}, KVector{b.x, a.y, b.z},
                KVector{b.x, b.y, b.z}, KVector{b.x, b.y, a.z}};
    dirty_ = true;
}

void KTransformStack::world_box(const KMatrix& matrix) {
    // The result is the axis-aligned box round the eight carried corners, so a cube of side 1
    // turned 45° about z gets x and y extents of about 1.414.
    KVector low = transform_point(matrix, corners_[0]);
    KVector high = low;
    for (const KVector& corner : corners_) {
        KVector p = transform_point(matrix, corner);
        low = component_min(low, p);
        high = component_max(high, p);
    }
    world_min_ = low;
    world_max_ = high;
    world_centre_ = (low + high) * 0.5f;
    world_half_ = (high - low) * 0.5f;
    // Cleared even when matrix is not local(), so the getters keep this box until push, pop or
    // set_box mark it dirty again.
    dirty_ = false;
}

void KTransformStack::refresh_world_box() {
    if (dirty_) world_box(local());
}

const KVector& KTransformStack::world_min() {
    refresh_world_box();
    return world_min_;
}
const KVector& KTransformStack::world_max() {
    refresh_world_box();
    return world_max_;
}
const KVector& KTransformStack::world_centre() {
    refresh_world_box();
    return world_centre_;
}
const KVector& KTransformStack::world_half_extent() {
    refresh_world_box();
    return world_half_;
}

}  // namespace engine
