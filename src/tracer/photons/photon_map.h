#pragma once
// Photons as they are kept: 20-byte records in blocks that never move, ordered in place into
// an implicit kd-tree, and the nearest-photon search with its bounded max-heap that turns them
// into radiance estimates.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/math/vector.h"

namespace tracer {

struct Finish;
struct Ray;
struct SceneObject;
struct RenderThreadState;

// Packed so that millions fit in memory: position, colour with a shared exponent, the split
// axis of its kd node and the direction it came from as two angle bytes.
struct Photon {
    float position[3];
    std::uint8_t colour[4];  // red, green, blue mantissas and the exponent byte
    std::uint8_t axis;       // 0 x, 1 y, 2 z
    std::int8_t elevation;
    std::int8_t azimuth;
    std::uint8_t reserved;   // always 0, so files never carry stray memory
};
static_assert(sizeof(Photon) == 20, "photon records are 20 bytes in memory and in files");

inline constexpr int kPhotonBlockSize = 16384;
inline constexpr int kInitialPhotonBlockSlots = 100;

struct PhotonMap {
    Photon** blocks = nullptr;  // block_slots pointers; a block is allocated on first use
    int block_slots = 0;
    int count = 0;
    double gather_radius = -1.0;  // ≤ 0: estimated when balancing
    double radius_multiplier = 1.0;
    double radius_step = 0.0;
    int expand_tries = 1;
};

// Colour and direction packing.
void pack_photon_colour(std::uint8_t out[4], const Colour& colour);
Colour unpack_photon_colour(const std::uint8_t packed[4]);
// w is the unit vector from the photon back towards where it came from.
void pack_photon_direction(Photon& photon, const Vector3& w);
Vector3 unpack_photon_direction(const Photon& photon);

// A map ready to take photons (100 empty block slots); expand tries as the map's kind needs.
void init_photon_map(PhotonMap& map, int expand_tries);
// Frees every block; the map is empty and unusable until initialised again. Safe twice.
void free_photon_map(PhotonMap& map);
// The next free slot, zeroed; grows the block array by doubling, never moving a block.
Photon& add_photon(PhotonMap& map);
inline Photon& photon_at(const PhotonMap& map, int index) {
    return map.blocks[index / kPhotonBlockSize][index % kPhotonBlockSize];
}

// Orders the map in place into the implicit kd-tree and records each node's split axis.
void balance_photon_map(PhotonMap& map);
// The gather radius from the map's density (when none is set), times the multiplier; the
// radius step becomes twice the radius.
void estimate_gather_radius(PhotonMap& map, bool volume);
// Photons the estimate samples in each of its two passes: a twentieth of the map, 100 to 1000.
int radius_estimate_samples(int count);

// What one worker's searches use: the max-heap of the nearest photons found so far. Sized once
// per render (max gather count entries, "Photon Map Info"); a search never allocates.
struct PhotonGather {
    const Photon** photons = nullptr;
    double* distances = nullptr;  // squared, weighted when the normal switch is on
    int capacity = 0;
    int size = 0;
    double bound = 0.0;  // current search radius²
    Vector3 point;
    Vector3 normal;
    bool use_normal = false;
    // The estimate of the hit being shaded, reused by its later texture layers.
    bool heap_holds_kept = false;
    int kept_count = 0;
    double kept_radius = 0.0;
};

void prepare_photon_gather(PhotonGather& gather, int capacity);
void release_photon_gather(PhotonGather& gather);

// Finds up to capacity photons nearest to point within max_radius. With the weight switch the
// distances are stretched along the normal so the search hugs the surface. Returns the count;
// the photons and their squared distances stay in the gather's heap.
int gather_photons(PhotonGather& gather, const Vector3& point, double max_radius, double& found_radius,
                   const Vector3* normal, bool weight_switch, const PhotonMap& map);

// The caustic term of one texture layer: photons near the point lighting it as lights from the
// directions they came from. reuse: a later layer of the same hit, which uses the photons the
// first layer found. True when this call gathered (or reused), so that later layers may reuse.
bool surface_photon_light(const Finish& finish, const Colour& layer_colour, double opacity, const Vector3& point,
                          Ray* ray, const Vector3& raw_normal, const Vector3& normal, Colour& result,
                          const SceneObject* object, bool reuse);

// Media photons around a point: the sum of their colours over the sphere of the gather,
// 3 / (4π r³) × Σ colour, added to result. Nothing when there is no media photon.
void media_photon_light(const Vector3& point, Colour& result);

}  // namespace tracer
