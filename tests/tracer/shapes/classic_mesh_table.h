#pragma once
// The classic mesh deduplication table, rebuilt here on its own so that tests can compare the
// tracer's tables with it: bucket = (trunc(y·694.7) ^ trunc(z·1423.6) ^ trunc(x·326)) mod 1000,
// chains walked newest first, a match within 1e-10 on every coordinate.

#include <cmath>
#include <cstdint>
#include <vector>

#include "tracer/shapes/mesh.h"

namespace shapes_test {

class ClassicTable {
public:
    int add(const tracer::Vector3& v) {
        const float x = float(v.x), y = float(v.y), z = float(v.z);
        const auto t = [](double d) {
            return std::fabs(d) < 9e18 ? std::int64_t(d) : std::int64_t(0);
        };
        const std::int64_t mixed = t(y * 694.7) ^ t(z * 1423.6) ^ t(x * 326.0);
        std::vector<Entry>& bucket = buckets_[std::uint32_t(mixed) % 1000];
        for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
            if (std::fabs(double(it->x) - x) < 1e-10 && std::fabs(double(it->y) - y) < 1e-10 &&
                std::fabs(double(it->z) - z) < 1e-10)
                return it->index;
        bucket.push_back({x, y, z, int(stored_.size())});
        stored_.push_back({x, y, z});
        return int(stored_.size()) - 1;
    }
    // Every entry in the order it was added.
    const std::vector<tracer::MeshVector>& stored() const { return stored_; }

private:
    struct Entry {
        float x, y, z;
        int index;
    };
    std::vector<Entry> buckets_[1000];
    std::vector<tracer::MeshVector> stored_;
};

// Points the table must tell apart or match with care: the torus's sin(π) ≈ 1.2e-16 beside an
// exact 0, −0 beside +0, tiny values where distinct floats lie within 1e-10, and NaNs, which
// match nothing, not even themselves.
inline std::vector<tracer::Vector3> special_points() {
    const double pi = 3.14159265358979323846;
    const double nan = std::nan("");
    return {{std::sin(pi), 0.4, 1.0}, {0.0, 0.4, 1.0}, {-0.0, 0.4, -0.0}, {std::sin(2.0 * pi), 1e-16, 0.0},
            {1e-11, -1e-11, 0.0},     {nan, 0.0, 0.0}, {0.5, nan, 0.5}};
}

}  // namespace shapes_test
