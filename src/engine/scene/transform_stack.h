#pragma once
// An entity's local placement: a stack of matrices whose product, in push order, is the local
// matrix (the newest matrix acts first on a point), together with the local bounding box and
// the world box derived from it.

#include <array>
#include <cstddef>
#include <vector>

#include "engine/math/matrix.h"

namespace engine {

class KTransformStack {
public:
    // One identity matrix and the box (0, 0, 0)-(1, 1, 1).
    KTransformStack();

    void push(const KMatrix& matrix);
    // Destroys the newest matrix and answers the new product (identity when nothing is left).
    const KMatrix& pop();
    // M0 · M1 · … · Mn−1; the identity for an empty stack. Cached per count.
    const KMatrix& local();
    std::size_t count() const { return matrices_.size(); }
    const KMatrix& at(std::size_t index) const { return matrices_.at(index); }

    void set_box(const KVector& minimum, const KVector& maximum);
    const KVector& local_min() const { return local_min_; }
    const KVector& local_max() const { return local_max_; }
    const KVector& local_centre() const { return local_centre_; }
    const KVector& local_half_extent() const { return local_half_; }
    const std::array<KVector, 8>& local_corners() const { return corners_; }

    // Recomputes the world box from the eight local corners carried through matrix.
    void world_box(const KMatrix& matrix);
    // Getters recompute a stale world box with the local matrix first.
    const KVector& world_min();
    const KVector& world_max();
    const KVector& world_centre();
    const KVector& world_half_extent();

private:
    void refresh_product();
    void refresh_world_box();

    std::vector<KMatrix> matrices_;
    KMatrix product_;
    std::size_t product_count_ = static_cast<std::size_t>(-1);
    KVector local_min_, local_max_, local_centre_, local_half_;
    KVector world_min_, world_max_, world_centre_, world_half_;
    std::array<KVector, 8> corners_;
    bool dirty_ = true;
};

// Capacity after growing an array of size entries: it grows by max(4, min(1024, size / 8)).
std::size_t grown_capacity(std::size_t size);

}  // namespace engine
