/*
 * Keeps photons in fixed-size blocks reached by index, orders them in place into an implicit
 * kd-tree and answers nearest-photon queries with a bounded max-heap in each thread's
 * PhotonGather. The node of any index range lo..hi is the photon at (lo + hi) / 2, which stores
 * its split axis; the lower part of the range lies to its left and the upper part to its right, so
 * no child links exist. Photons are added, then the map is balanced, then estimate_gather_radius
 * sets the radius by running searches itself. During shading, surface_photon_light and
 * media_photon_light share the gather's heap and its record of the last kept surface estimate.
 */
#include "tracer/photons/photon_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "tracer/core/memory.h"
#include "tracer/materials/finish.h"
#include "tracer/objects/object.h"
#include "tracer/render/options.h"
#include "tracer/render/render_host.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"

namespace tracer {

namespace {

constexpr double kPi = std::numbers::pi;

// Sines and cosines of (i − 127) × π / 127 for the 255 values an angle byte can take.
struct DirectionTables {
    std::array<double, 255> sines{};
    std::array<double, 255> cosines{};
    DirectionTables() {
        for (int i = 0; i < 255; ++i) {
            const double angle = double(i - 127) * kPi / 127.0;
            sines[std::size_t(i)] = std::sin(angle);
            cosines[std::size_t(i)] = std::cos(angle);
        }
    }
};

const DirectionTables& direction_tables() {
    // A function-local static is built once, on first use, even with several threads.
    static const DirectionTables tables;
    return tables;
}

double sign_of(double v) { return v < 0.0 ? -1.0 : 1.0; }

// ---- Balancing --------------------------------------------------------------------------------

void swap_photons(const PhotonMap& map, int a, int b) {
    if (a != b) std::swap(photon_at(map, a), photon_at(map, b));
}

float key(const PhotonMap& map, int index, int axis) { return photon_at(map, index).position[axis]; }

// Median selection along an axis: afterwards the photons before k are ≤ and those after k are
// ≥ the photon at k. Three-way partitions keep photons with equal coordinates (a flat caustic on
// a plane) from making the selection quadratic.
void select_median(const PhotonMap& map, int lo, int hi, int k, int axis) {
    while (hi > lo) {
        const int mid = lo + (hi - lo) / 2;
        // Median of three as the pivot value.
        const float a = key(map, lo, axis), b = key(map, mid, axis), c = key(map, hi, axis);
        // Takes the middle of a, b and c: for 3, 1, 2 it is max(1, min(3, 2)) = 2.
        const float pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        int lt = lo, i = lo, gt = hi;
        // Afterwards lo..lt−1 are below the pivot, lt..gt equal it and gt+1..hi are above it.
        while (i <= gt) {
            const float v = key(map, i, axis);
            if (v < pivot)
                swap_photons(map, lt++, i++);
            else if (v > pivot)
                swap_photons(map, i, gt--);
            else
                ++i;
        }
        // Only the part that still holds k is partitioned again; when k falls in the equal band,
        // the order around it already holds.
        if (k < lt)
            hi = lt - 1;
        else if (k > gt)
            lo = gt + 1;
        else
            return;
    }
}

int split_axis(const PhotonMap& map, int lo, int hi) {
    float low[3], high[3];
    for (int a = 0; a < 3; ++a) low[a] = high[a] = key(map, lo, a);
    for (int i = lo + 1; i <= hi; ++i) {
        const Photon& p = photon_at(map, i);
        for (int a = 0; a < 3; ++a) {
            low[a] = std::min(low[a], p.position[a]);
            high[a] = std::max(high[a], p.position[a]);
        }
    }
    const float extent[3] = {high[0] - low[0], high[1] - low[1], high[2] - low[2]};
    // Picks the widest axis; ties go to x over y and to the earlier axis over z, so extents 2, 2,
    // 1 give x.
    int axis = extent[0] < extent[1] ? 1 : 0;
    if (extent[axis] < extent[2]) axis = 2;
    return axis;
}

void balance_range(const PhotonMap& map, int lo, int hi) {
    // The left part recurses and the right part loops, so recursion depth follows only the left
    // halves.
    while (lo <= hi) {
        if (lo == hi) {
            photon_at(map, lo).axis = 0;
            return;
        }
        const int axis = split_axis(map, lo, hi);
        const int mid = (lo + hi) / 2;
        // A pair is left in its order: mid is its first photon and the second becomes its right
        // child whatever its coordinate, which walk allows for.
        if (hi - lo + 1 >= 3) {
            RenderHost* host = g_frame.host;
            if (hi - lo + 1 > 1001 && host != nullptr && host->status_text != nullptr) {
                char text[48];
                std::snprintf(text, sizeof text, "Sorting photons... %d", hi);
                host->status_text(host, text);
            }
            select_median(map, lo, hi, mid, axis);
        }
        photon_at(map, mid).axis = std::uint8_t(axis);
        balance_range(map, lo, mid - 1);
        lo = mid + 1;
    }
}

// ---- The max-heap of the gather ---------------------------------------------------------------

void heap_push(PhotonGather& g, const Photon* photon, double distance) {
    // Sifts up in a max-heap whose largest distance sits at index 0; the caller must make room
    // first, since size must stay below capacity.
    int i = g.size++;
    while (i > 0) {
        const int parent = (i - 1) / 2;
        if (g.distances[parent] >= distance) break;
        g.distances[i] = g.distances[parent];
        g.photons[i] = g.photons[parent];
        i = parent;
    }
    g.distances[i] = distance;
    g.photons[i] = photon;
}

void heap_pop(PhotonGather& g) {
    const int last = --g.size;
    if (last == 0) return;
    const double distance = g.distances[last];
    const Photon* photon = g.photons[last];
    int i = 0;
    for (;;) {
        int child = 2 * i + 1;
        if (child >= last) break;
        if (child + 1 < last && g.distances[child + 1] > g.distances[child]) ++child;
        if (g.distances[child] <= distance) break;
        g.distances[i] = g.distances[child];
        g.photons[i] = g.photons[child];
        i = child;
    }
    g.distances[i] = distance;
    g.photons[i] = photon;
}

void consider(PhotonGather& g, const Photon& photon) {
    const double dx = double(photon.position[0]) - g.point.x;
    const double dy = double(photon.position[1]) - g.point.y;
    const double dz = double(photon.position[2]) - g.point.z;
    double d2 = dx * dx + dy * dy + dz * dz;
    // The stretch grows with the unnormalised offset along the normal. A photon 0.1 along a unit
    // normal gets d2 = 0.01 × (16 × 0.1 + 1) = 0.026, while one 0.1 to the side keeps 0.01.
    if (g.use_normal) d2 *= 16.0 * std::fabs(g.normal.x * dx + g.normal.y * dy + g.normal.z * dz) + 1.0;
    if (!(d2 < g.bound)) return;
    // Until the heap fills, the bound stays at the caller's radius². Once it is full, dropping the
    // farthest photon and pushing the new one leaves the bound at the distance of the farthest
    // photon kept, so the bound only shrinks.
    if (g.size == g.capacity) {
        heap_pop(g);
        g.bound = g.size > 0 ? g.distances[0] : 0.0;
    }
    heap_push(g, &photon, d2);
    if (d2 > g.bound) g.bound = d2;
}

void walk(PhotonGather& g, const PhotonMap& map, int lo, int hi) {
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const Photon& photon = photon_at(map, mid);
        const int axis = photon.axis;
        const double split = photon.position[axis];
        const double q = axis == 0 ? g.point.x : (axis == 1 ? g.point.y : g.point.z);
        const double along = q - split;
        // The plane distance never exceeds the distance consider computes, because the weighting
        // multiplies by 1 or more; a photon failing this test cannot lie within the bound.
        if (!(along * along > g.bound)) consider(g, photon);
        // Taken before the near side is searched. That search can only shrink the bound, so this
        // larger r may visit extra far-side photons but never skips one.
        const double r = std::sqrt(g.bound);
        if (hi == lo + 1) {
            // A pair keeps its order when balanced, so its second photon may lie on either
            // side of the first: it is always looked at.
            const Photon& other = photon_at(map, hi);
            const int other_axis = other.axis;
            const double q2 = other_axis == 0 ? g.point.x : (other_axis == 1 ? g.point.y : g.point.z);
            const double along2 = q2 - double(other.position[other_axis]);
            if (!(along2 * along2 > g.bound)) consider(g, other);
            return;
        }
        // When the query is on the upper side, the right part is searched first, and the left part
        // only when the splitting plane lies within r.
        if (along >= 0.0) {
            if (mid + 1 <= hi) walk(g, map, mid + 1, hi);
            if (!(split > q - r)) return;
            hi = mid - 1;
        } else {
            if (mid - 1 >= lo) walk(g, map, lo, mid - 1);
            if (!(split < q + r)) return;
            lo = mid + 1;
        }
    }
}

// The generator of the radius estimate: its own fixed sequence, so that the radius (and with
// it the picture) is the same for every render of a scene.
struct EstimateRandom {
    // Starts at 1 in every estimate, so each call samples the same photons of the same map.
    std::uint32_t seed = 1;
    int next() {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) & 0x7FFF);
    }
    int pick(int count) {
        // Joins two 15-bit values into one below 2^30, which fits a 32-bit long.
        const long value = long(next()) * 32768L + next();
        return int(value % count);
    }
};

// Photons per unit area of the gather disc, or per unit volume of its sphere: 10 photons within
// radius 1 give 10 / π ≈ 3.18 on a surface.
double density(int found, double radius, bool volume) {
    if (volume) return 3.0 * found / (4.0 * kPi * radius * radius * radius);
    return found / (kPi * radius * radius);
}

}  // namespace

// ---- Packing ----------------------------------------------------------------------------------

void pack_photon_colour(std::uint8_t out[4], const Colour& colour) {
    const double c[3] = {colour.red, colour.green, colour.blue};
    const double m = std::max({c[0], c[1], c[2]});
    if (m < 1e-32) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    int e = 0;
    // m = f × 2^e with f in [0.5, 1), so the largest channel maps to 128..255 and the others share
    // its scale of 256 / 2^e. For (0.5, 0.25, 0): f is 0.5 and e is 0, so the bytes are 128, 64, 0
    // and the exponent byte is (0 − 6) & 0xFF = 250. Unpacking multiplies by 2^(250 − 258) =
    // 1/256, which gives back 0.5, 0.25, 0.
    const double f = std::frexp(m, &e);
    const double scale = f * 256.0 / m;
    for (int k = 0; k < 3; ++k) out[k] = std::uint8_t(std::clamp(std::trunc(c[k] * scale), 0.0, 255.0));
    out[3] = std::uint8_t((e - 6) & 0xFF);
}

Colour unpack_photon_colour(const std::uint8_t packed[4]) {
    if (packed[3] == 0) return Colour{};
    const double factor = std::ldexp(1.0, int(packed[3]) - 258);
    return Colour{float(packed[0] * factor), float(packed[1] * factor), float(packed[2] * factor), 0.0f, 0.0f};
}

void pack_photon_direction(Photon& photon, const Vector3& w) {
    // The min and the clamp below keep rounding from pushing acos outside [−1, 1].
    const double horizontal = std::min(1.0, std::sqrt(w.x * w.x + w.z * w.z));
    const double elevation = sign_of(w.y) * std::acos(horizontal);
    double azimuth = 0.0;
    if (horizontal > 0.0) azimuth = sign_of(w.z) * std::acos(std::clamp(w.x / horizontal, -1.0, 1.0));
    // Elevation is the angle above or below the x–z plane and azimuth the angle from +x towards
    // +z. Each byte is angle × 127 / π truncated toward zero, so straight up (0, 1, 0) gives
    // elevation 63 and azimuth 0.
    photon.elevation = std::int8_t(std::trunc(elevation * 127.0 / kPi));
    photon.azimuth = std::int8_t(std::trunc(azimuth * 127.0 / kPi));
}

Vector3 unpack_photon_direction(const Photon& photon) {
    const DirectionTables& t = direction_tables();
    // A byte of −128 (only a damaged file has one) reads as −127.
    const std::size_t el = std::size_t(std::max<int>(photon.elevation, -127) + 127);
    const std::size_t az = std::size_t(std::max<int>(photon.azimuth, -127) + 127);
    // Truncation leaves straight up at 63π/127, which rebuilds to a y of about 0.9999.
    return {t.cosines[el] * t.cosines[az], t.sines[el], t.cosines[el] * t.sines[az]};
}

// ---- Storage ----------------------------------------------------------------------------------

void init_photon_map(PhotonMap& map, int expand_tries) {
    // Re-initialising discards any photons held; calloc leaves every slot null, which means not
    // yet allocated.
    free_photon_map(map);
    map.blocks = static_cast<Photon**>(tracer_calloc(kInitialPhotonBlockSlots, sizeof(Photon*), "photons"));
    map.block_slots = kInitialPhotonBlockSlots;
    map.expand_tries = expand_tries;
}

void free_photon_map(PhotonMap& map) {
    if (map.blocks != nullptr) {
        for (int i = 0; i < map.block_slots; ++i)
            if (map.blocks[i] != nullptr) tracer_free(map.blocks[i]);
        tracer_free(map.blocks);
    }
    map = PhotonMap{};
}

Photon& add_photon(PhotonMap& map) {
    // A map never initialised can still take photons, because the slot array is made on the first
    // add.
    if (map.block_slots == 0) {
        map.blocks = static_cast<Photon**>(tracer_calloc(kInitialPhotonBlockSlots, sizeof(Photon*), "photons"));
        map.block_slots = kInitialPhotonBlockSlots;
    }
    const int index = map.count;
    const int block = index / kPhotonBlockSize;
    // Index 1638400 (block 100 with 100 slots) doubles the array to 200. Only the pointer array is
    // reallocated and no block moves, so references from photon_at stay valid; the added slots are
    // set to null so their blocks are allocated on first use.
    if (block >= map.block_slots) {
        const int slots = map.block_slots * 2;
        map.blocks = static_cast<Photon**>(tracer_realloc(map.blocks, std::size_t(slots) * sizeof(Photon*), "photons"));
        for (int i = map.block_slots; i < slots; ++i) map.blocks[i] = nullptr;
        map.block_slots = slots;
    }
    if (map.blocks[block] == nullptr)
        map.blocks[block] = static_cast<Photon*>(tracer_calloc(kPhotonBlockSize, sizeof(Photon), "photons"));
    ++map.count;
    Photon& photon = map.blocks[block][index % kPhotonBlockSize];
    // Zeroing also clears a slot left over after a count reset and keeps the reserved byte 0.
    photon = Photon{};
    return photon;
}

void balance_photon_map(PhotonMap& map) {
    if (map.count > 0) balance_range(map, 0, map.count - 1);
}

// 1000 photons give 50, which is raised to 100; 100000 give 5000, which is cut to 1000.
int radius_estimate_samples(int count) { return std::clamp(count / 20, 100, 1000); }

void estimate_gather_radius(PhotonMap& map, bool volume) {
    // Both passes search the map through the calling thread's gather, so the map must be balanced
    // and that gather prepared.
    if (!(map.gather_radius > 0.0) && map.count > 0) {
        const int n = radius_estimate_samples(map.count);
        const int wanted = g_options.photon.max_gather_count;
        PhotonGather& gather = thread_state().photon_gather;
        EstimateRandom random;
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const Photon& photon = photon_at(map, random.pick(map.count));
            const Vector3 at{photon.position[0], photon.position[1], photon.position[2]};
            double found_radius = 0.0;
            // A radius of 1e7 lets the heap fill, so found_radius reaches the farthest of the
            // nearest capacity photons and the density is a local one.
            const int found = gather_photons(gather, at, 1e7, found_radius, nullptr, false, map);
            sum += density(found, found_radius, volume);
        }
        const double mean = sum / n;
        // The radius that would hold the wanted count at the mean density: π r² × mean = wanted,
        // or (4/3)π r³ × mean = wanted with 0.3333 as a cube-root exponent.
        double radius = volume ? std::pow(3.0 * wanted / (4.0 * kPi * mean), 0.3333)
                               : std::sqrt(wanted / (kPi * mean));
        int typical = 0;
        for (int i = 0; i < n; ++i) {
            const Photon& photon = photon_at(map, random.pick(map.count));
            const Vector3 at{photon.position[0], photon.position[1], photon.position[2]};
            double found_radius = 0.0;
            const int found = gather_photons(gather, at, radius, found_radius, nullptr, false, map);
            const double rho = density(found, found_radius, volume);
            if (0.05 * mean < rho && rho < 0.7 * mean) ++typical;
        }
        // A sample is typical when its density falls between 5% and 70% of the mean; 10 typical
        // samples out of 100 widen the radius × 3.
        radius *= 20.0 * typical / n + 1.0;
        map.gather_radius = radius;
    }
    // The multiplier, and the doubling for volume maps, apply on every call, whether the radius
    // was estimated or set.
    map.gather_radius *= map.radius_multiplier;
    if (volume) map.gather_radius *= 2.0;
    map.radius_step = 2.0 * map.gather_radius;
}

// ---- Gathering --------------------------------------------------------------------------------

void prepare_photon_gather(PhotonGather& gather, int capacity) {
    release_photon_gather(gather);
    capacity = std::max(capacity, 1);
    gather.photons =
        static_cast<const Photon**>(tracer_calloc(std::size_t(capacity), sizeof(const Photon*), "Photon Map Info"));
    gather.distances = static_cast<double*>(tracer_calloc(std::size_t(capacity), sizeof(double), "Photon Map Info"));
    gather.capacity = capacity;
}

void release_photon_gather(PhotonGather& gather) {
    if (gather.photons != nullptr) tracer_free(gather.photons);
    if (gather.distances != nullptr) tracer_free(gather.distances);
    gather = PhotonGather{};
}

int gather_photons(PhotonGather& gather, const Vector3& point, double max_radius, double& found_radius,
                   const Vector3* normal, bool weight_switch, const PhotonMap& map) {
    gather.size = 0;
    // Each call starts a fresh heap. When the heap never fills, found_radius returns as
    // max_radius: with capacity 50 and 20 photons within radius 2, the call returns 20 and radius
    // 2.
    gather.bound = max_radius * max_radius;
    gather.point = point;
    gather.use_normal = weight_switch && normal != nullptr;
    if (normal != nullptr) gather.normal = *normal;
    if (map.count > 0 && gather.capacity > 0) walk(gather, map, 0, map.count - 1);
    found_radius = std::sqrt(gather.bound);
    return gather.size;
}

namespace {

// The layer's lighting from every photon in the heap; the photons count as lights from the
// directions they came from, divided by the cosine the diffuse term applies again.
Colour light_from_heap(const PhotonGather& gather, const Finish& finish, const Colour& layer_colour, double opacity,
                       const Vector3& point, Ray* ray, const Vector3& raw_normal, const Vector3& normal,
                       const SceneObject* object) {
    Colour sum;
    // Photons arriving from behind the raw normal are skipped unless the object lights both sides.
    const bool both_sides = (object->flags & kDoubleIlluminateFlag) != 0;
    for (int i = 0; i < gather.size; ++i) {
        const Photon& photon = *gather.photons[i];
        const Vector3 w = unpack_photon_direction(photon);
        // The clamp at 0.1 means a grazing photon is scaled by at most 10 when its cosine is
        // divided out.
        const double c = std::clamp(dot(w, normal), 0.1, 1.0);
        const Colour light = scale_colour(unpack_photon_colour(photon.colour), 1.0 / c);
        if (both_sides || dot(w, raw_normal) >= 1e-10)
            add_light_terms(sum, finish, layer_colour, point, normal, ray, w, light, opacity, false);
    }
    return sum;
}

}  // namespace

bool surface_photon_light(const Finish& finish, const Colour& layer_colour, double opacity, const Vector3& point,
                          Ray* ray, const Vector3& raw_normal, const Vector3& normal, Colour& result,
                          const SceneObject* object, bool reuse) {
    const PhotonMap& map = g_frame.surface_photons;
    // Returns false when nothing is gathered, so later layers do not try to reuse; a finish with
    // no diffuse, specular or phong would add no light.
    if (!g_options.photons || map.count == 0) return false;
    if (finish.diffuse == 0.0f && finish.specular == 0.0f && finish.phong == 0.0f) return false;
    PhotonGather& gather = thread_state().photon_gather;
    if (gather.capacity == 0) return false;
    const PhotonOptions& o = g_options.photon;

    if (reuse) {
        // The heap may hold other photons since the first layer, after a media search or a dropped
        // try, so the kept estimate is searched again at its radius.
        if (!gather.heap_holds_kept) {
            double found = 0.0;
            gather_photons(gather, point, gather.kept_radius, found, &raw_normal, true, map);
            gather.heap_holds_kept = true;
        }
        if (gather.kept_count <= 0) return true;
        const Colour sum = light_from_heap(gather, finish, layer_colour, opacity, point, ray, raw_normal, normal, object);
        const double area = kPi * gather.kept_radius * gather.kept_radius;
        for (int k = 0; k < 3; ++k) result[k] += float(sum[k] / area);
        return true;
    }

    double radius = map.gather_radius;
    double previous = 1e-16;
    Colour kept_sum;
    int kept_count = 0;
    double kept_radius = radius;
    bool holds_kept = false;
    // Each try widens the radius by radius_step, until kept_count reaches the minimum or the tries
    // run out.
    for (int t = 0; t < map.expand_tries; ++t) {
        double found_radius = 0.0;
        const int found = gather_photons(gather, point, radius, found_radius, &raw_normal, true, map);
        const Colour sum = light_from_heap(gather, finish, layer_colour, opacity, point, ray, raw_normal, normal, object);
        const double o_density = found_radius > 0.0 ? found / (found_radius * found_radius) : 0.0;
        // The first try is always kept. A later try is dropped when its density rose by at least
        // the threshold and it found at least the expand minimum: 100 to 150 against threshold 0.2
        // gives 0.5. found / r² leaves out π because only ratios use it.
        const bool discard = t > 0 && (o_density - previous) / previous >= o.expand_threshold &&
                             (found >= o.expand_minimum || found <= 0);
        if (!discard) {
            kept_sum = sum;
            kept_count = found;
            kept_radius = found_radius;
            holds_kept = true;
            previous = o_density == 0.0 ? 1e-16 : o_density;
        } else {
            // The heap now holds the dropped try's photons, so a reusing layer must search again.
            holds_kept = false;
        }
        if (kept_count >= o.min_gather_count) break;
        radius += map.radius_step;
    }
    gather.heap_holds_kept = holds_kept;
    gather.kept_count = kept_count;
    gather.kept_radius = kept_radius;
    // Still returns true when nothing was kept, so later layers reuse the empty result instead of
    // searching.
    if (kept_count <= 0 || !(kept_radius > 0.0)) return true;
    const double area = kPi * kept_radius * kept_radius;
    for (int k = 0; k < 3; ++k) result[k] += float(kept_sum[k] / area);
    return true;
}

void media_photon_light(const Vector3& point, Colour& result) {
    const PhotonMap& map = g_frame.media_photons;
    if (!g_options.photons || map.count == 0) return;
    PhotonGather& gather = thread_state().photon_gather;
    if (gather.capacity == 0) return;
    double found_radius = 0.0;
    const int found = gather_photons(gather, point, map.gather_radius, found_radius, nullptr, false, map);
    // The gather of a shaded hit no longer holds its photons.
    gather.heap_holds_kept = false;
    if (found <= 0 || !(found_radius > 0.0)) return;
    Colour sum;
    // Only colours are summed; the directions of media photons play no part.
    for (int i = 0; i < gather.size; ++i) sum = add_colour(sum, unpack_photon_colour(gather.photons[i]->colour));
    const double scale = 3.0 / (4.0 * kPi * found_radius * found_radius * found_radius);
    for (int k = 0; k < 3; ++k) result[k] += float(sum[k] * scale);
}

}  // namespace tracer
