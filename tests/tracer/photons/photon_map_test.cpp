// Photon records, the block storage, the kd balance and the nearest-photon search, checked
// against packing worked by hand and against a brute-force search.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <numbers>
#include <random>
#include <set>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/photons/photon_map.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"

// Every allocation of this test program is counted, so a test can see that a search allocates
// nothing at all, not even through the standard library.
namespace {
std::atomic<long> g_news{0};
}
void* operator new(std::size_t size) {
    ++g_news;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc{};
}
// The standard library asks for some buffers without exceptions (a stable sort's, for one):
// they come from the same place, so that each block goes back to where it came from.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++g_news;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace tracer {
namespace {

constexpr double kPi = std::numbers::pi;

Photon& add_at(PhotonMap& map, double x, double y, double z) {
    Photon& p = add_photon(map);
    p.position[0] = float(x);
    p.position[1] = float(y);
    p.position[2] = float(z);
    return p;
}

Vector3 position(const Photon& p) { return {p.position[0], p.position[1], p.position[2]}; }

// A map that frees itself, and a gather sized for max gather count.
struct Fixture {
    PhotonMap map;
    PhotonGather gather;
    explicit Fixture(int capacity = 100) {
        init_photon_map(map, 1);
        prepare_photon_gather(gather, capacity);
    }
    ~Fixture() {
        free_photon_map(map);
        release_photon_gather(gather);
    }
};

TEST(PhotonRecord, ColourPackingMatchesTheSharedExponentRule) {
    struct Case {
        Colour colour;
        std::uint8_t bytes[4];
    };
    const Case cases[] = {
        {{1.0f, 0.5f, 0.25f, 0.0f, 0.0f}, {128, 64, 32, 251}},  // 1 = 0.5 × 2¹: mantissa scale 128
        {{0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},
        {{1e-33f, 0.0f, 0.0f, 0.0f, 0.0f}, {0, 0, 0, 0}},       // below 1e-32 is black
        {{0.75f, 0.0f, 3.0f, 0.0f, 0.0f}, {48, 0, 192, 252}},   // 3 = 0.75 × 2²: scale 64
        {{0.1f, 0.1f, 0.1f, 0.0f, 0.0f}, {204, 204, 204, 247}}, // 0.1 = 0.8 × 2⁻³
        {{20.0f, 10.0f, 0.0f, 0.0f, 0.0f}, {160, 80, 0, 255}},  // 20 = 0.625 × 2⁵
    };
    for (const Case& c : cases) {
        std::uint8_t packed[4];
        pack_photon_colour(packed, c.colour);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(packed[i], c.bytes[i]) << c.colour.red << " byte " << i;
    }
    // Exact round trips where the mantissas hold the value exactly.
    std::uint8_t packed[4];
    pack_photon_colour(packed, {1.0f, 0.5f, 0.25f, 0.0f, 0.0f});
    const Colour back = unpack_photon_colour(packed);
    EXPECT_EQ(back.red, 1.0f);
    EXPECT_EQ(back.green, 0.5f);
    EXPECT_EQ(back.blue, 0.25f);
    // At 32 and above the exponent byte wraps to 0 and the photon reads black.
    pack_photon_colour(packed, {40.0f, 1.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(packed[3], 0);
    EXPECT_EQ(unpack_photon_colour(packed).red, 0.0f);
}

TEST(PhotonRecord, PackedColoursKeepTheLargestChannelToOneIn128) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> channel(0.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-20, 4);
    for (int i = 0; i < 2000; ++i) {
        const float scale = std::ldexp(1.0f, exponent(random));
        const Colour c{channel(random) * scale, channel(random) * scale, channel(random) * scale, 0.0f, 0.0f};
        std::uint8_t packed[4];
        pack_photon_colour(packed, c);
        const Colour back = unpack_photon_colour(packed);
        const double m = std::max({c.red, c.green, c.blue});
        if (m < 1e-32) continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_LE(back[k], c[k]) << "packing truncates";
            EXPECT_LT(c[k] - back[k], m / 128.0 + 1e-30);
        }
    }
}

TEST(PhotonRecord, DirectionsComeBackWithinAByteStep) {
    std::mt19937 random(11);
    std::normal_distribution<double> n(0.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        const Vector3 w = normalize(Vector3{n(random), n(random), n(random)});
        Photon p{};
        pack_photon_direction(p, w);
        const Vector3 back = unpack_photon_direction(p);
        EXPECT_NEAR(length(back), 1.0, 1e-9);
        // Truncation loses at most one step of π/127 in each angle.
        EXPECT_GT(dot(back, w), std::cos(2.0 * kPi / 127.0)) << w.x << " " << w.y << " " << w.z;
    }
    // Straight up: elevation π/2 → byte 63.
    Photon up{};
    pack_photon_direction(up, {0.0, 1.0, 0.0});
    EXPECT_EQ(up.elevation, 63);
}

TEST(PhotonStorage, BlocksNeverMoveAndTheBlockArrayDoubles) {
    Fixture f;
    const Photon* first = &add_at(f.map, 1, 2, 3);
    // Past 100 blocks the block array doubles; the photons stay where they were.
    const int total = kPhotonBlockSize * 100 + 5;
    for (int i = 1; i < total; ++i) add_at(f.map, i, 0, 0);
    EXPECT_EQ(f.map.count, total);
    EXPECT_EQ(f.map.block_slots, 200);
    EXPECT_EQ(&photon_at(f.map, 0), first);
    EXPECT_EQ(first->position[1], 2.0f);
    EXPECT_EQ(photon_at(f.map, total - 1).position[0], float(total - 1));
    EXPECT_EQ(photon_at(f.map, kPhotonBlockSize).position[0], float(kPhotonBlockSize));
}

TEST(PhotonBalance, OneAndTwoPhotons) {
    {
        Fixture f;
        add_at(f.map, 5, 6, 7).axis = 2;
        balance_photon_map(f.map);
        EXPECT_EQ(photon_at(f.map, 0).axis, 0);
    }
    struct Case {
        Vector3 a, b;
        int axis;
    };
    for (const Case c : {Case{{0, 0, 0}, {1, 0.5, 0.2}, 0}, Case{{0, 0, 0}, {0.5, -1, 0.2}, 1},
                         Case{{0, 0, 0}, {0.5, 1, 3}, 2}, Case{{0, 0, 0}, {1, 1, 0}, 0},  // ties keep x
                         Case{{2, 0, 0}, {0, 0, 0}, 0}}) {
        Fixture f;
        add_at(f.map, c.a.x, c.a.y, c.a.z).axis = 2;
        add_at(f.map, c.b.x, c.b.y, c.b.z).axis = 2;
        balance_photon_map(f.map);
        EXPECT_EQ(position(photon_at(f.map, 0)).x, c.a.x) << "the order is kept";
        EXPECT_EQ(photon_at(f.map, 0).axis, c.axis);
        EXPECT_EQ(photon_at(f.map, 1).axis, 0);
    }
}

// Every node splits its range: the photons of the lower half are ≤ and those of the upper half
// ≥ the node on its axis. A pair keeps its order, so it holds nothing to check.
void expect_kd_order(const PhotonMap& map, int lo, int hi) {
    if (lo > hi) return;
    if (hi == lo + 1) {
        ASSERT_LE(photon_at(map, lo).axis, 2);
        ASSERT_EQ(photon_at(map, hi).axis, 0);
        return;
    }
    const int mid = (lo + hi) / 2;
    const Photon& node = photon_at(map, mid);
    ASSERT_LE(node.axis, 2);
    for (int i = lo; i < mid; ++i) ASSERT_LE(photon_at(map, i).position[node.axis], node.position[node.axis]);
    for (int i = mid + 1; i <= hi; ++i) ASSERT_GE(photon_at(map, i).position[node.axis], node.position[node.axis]);
    expect_kd_order(map, lo, mid - 1);
    expect_kd_order(map, mid + 1, hi);
}

TEST(PhotonBalance, EveryNodeSplitsItsRange) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (const int n : {3, 4, 17, 1000, 5000}) {
        Fixture f;
        for (int i = 0; i < n; ++i) add_at(f.map, u(random) * 3.0, u(random), std::round(u(random) * 4.0));
        balance_photon_map(f.map);
        expect_kd_order(f.map, 0, n - 1);
    }
    // Many photons at one place (a flat caustic) balance quickly and correctly too.
    Fixture same;
    for (int i = 0; i < 20000; ++i) add_at(same.map, 1, 1, i % 2);
    balance_photon_map(same.map);
    expect_kd_order(same.map, 0, same.map.count - 1);
}

TEST(PhotonGather, EmptyMapsAndTooSmallRadiiFindNothing) {
    Fixture f;
    double found = -1.0;
    EXPECT_EQ(gather_photons(f.gather, {0, 0, 0}, 2.0, found, nullptr, false, f.map), 0);
    EXPECT_EQ(found, 2.0);
    add_at(f.map, 1, 0, 0);
    add_at(f.map, 0, -1.5, 0);
    balance_photon_map(f.map);
    EXPECT_EQ(gather_photons(f.gather, {0, 0, 0}, 0.9, found, nullptr, false, f.map), 0);
    EXPECT_DOUBLE_EQ(found, 0.9);
    EXPECT_EQ(gather_photons(f.gather, {0, 0, 0}, 1.2, found, nullptr, false, f.map), 1);
    EXPECT_DOUBLE_EQ(found, 1.2) << "the heap never filled: the radius asked for";
}

TEST(PhotonGather, TheNormalWeightStretchesDistancesOffTheSurface) {
    Fixture f;
    add_at(f.map, 0.3, 0.1, 0.0);  // 0.1 above the plane y = 0
    balance_photon_map(f.map);
    const Vector3 up{0, 1, 0};
    double found;
    ASSERT_EQ(gather_photons(f.gather, {0, 0, 0}, 1.0, found, &up, true, f.map), 1);
    EXPECT_NEAR(f.gather.distances[0], (0.09 + 0.01) * (16 * 0.1 + 1), 1e-7);  // × 2.6
    ASSERT_EQ(gather_photons(f.gather, {0, 0, 0}, 1.0, found, &up, false, f.map), 1);
    EXPECT_NEAR(f.gather.distances[0], 0.1, 1e-7);
    // Stretched beyond the radius, the photon is not found.
    EXPECT_EQ(gather_photons(f.gather, {0, 0, 0}, 0.5, found, &up, true, f.map), 0);
}

struct Query {
    Vector3 point;
    double radius;
    Vector3 normal;
    bool weighted;
};

// The photons within the radius, nearest first, at most max of them: the definition.
std::vector<const Photon*> brute_force(const PhotonMap& map, const Query& q, int max, int& within_radius) {
    std::vector<std::pair<double, const Photon*>> within;
    for (int i = 0; i < map.count; ++i) {
        const Photon& p = photon_at(map, i);
        const Vector3 d = position(p) - q.point;
        double d2 = dot(d, d);
        if (q.weighted) d2 *= 16.0 * std::fabs(dot(q.normal, d)) + 1.0;
        if (d2 < q.radius * q.radius) within.emplace_back(d2, &p);
    }
    std::sort(within.begin(), within.end());
    within_radius = int(within.size());
    if (int(within.size()) > max) within.resize(std::size_t(max));
    std::vector<const Photon*> out;
    for (const auto& [d2, p] : within) out.push_back(p);
    return out;
}

TEST(PhotonGather, FindsWhatABruteForceSearchFinds) {
    const int max = 100;
    Fixture f(max);
    std::mt19937 random(19);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        // Dense on a plane (a caustic) and sparse in the volume above it.
        const double y = i % 4 == 0 ? u(random) : 0.0;
        add_at(f.map, u(random) * 4.0, y, u(random) * 4.0);
    }
    balance_photon_map(f.map);

    std::vector<Query> queries;
    for (int i = 0; i < 1000; ++i)
        queries.push_back({{u(random) * 4.4 - 0.2, u(random) * 0.3, u(random) * 4.4 - 0.2},
                           0.02 + u(random) * 0.4,
                           normalize(Vector3{u(random) - 0.5, 1.0, u(random) - 0.5}),
                           i % 2 == 1});
    int full = 0, partial = 0;
    for (const Query& q : queries) {
        double found_radius;
        const int found =
            gather_photons(f.gather, q.point, q.radius, found_radius, &q.normal, q.weighted, f.map);
        int within_radius = 0;
        const std::vector<const Photon*> expected = brute_force(f.map, q, max, within_radius);
        ASSERT_EQ(found, int(expected.size()));
        const std::set<const Photon*> got(f.gather.photons, f.gather.photons + found);
        ASSERT_EQ(got, std::set<const Photon*>(expected.begin(), expected.end()));
        (found == max ? full : partial) += 1;
        if (within_radius > max) {
            // More than fit: the radius shrank to the farthest photon kept.
            const double farthest = *std::max_element(f.gather.distances, f.gather.distances + found);
            EXPECT_DOUBLE_EQ(found_radius, std::sqrt(farthest));
        } else {
            EXPECT_DOUBLE_EQ(found_radius, q.radius) << "no photon had to make room";
        }
    }
    // Both kinds of query really happened.
    EXPECT_GT(full, 100);
    EXPECT_GT(partial, 100);
}

TEST(PhotonGather, SearchesAllocateNothing) {
    Fixture f(50);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) add_at(f.map, u(random), u(random), u(random));
    balance_photon_map(f.map);
    const long news = g_news;
    const AllocationStats tracer_blocks = allocation_stats();
    const Vector3 up{0, 1, 0};
    double found;
    for (int i = 0; i < 1000; ++i)
        gather_photons(f.gather, {u(random), u(random), u(random)}, 0.3, found, &up, i % 2 == 0, f.map);
    EXPECT_EQ(g_news.load(), news);
    EXPECT_EQ(allocation_stats().blocks, tracer_blocks.blocks);
}

TEST(PhotonRadius, SampleCountsFollowTheMapSize) {
    struct Case {
        int photons;
        int samples;
    };
    for (const Case c : {Case{1, 100}, Case{1999, 100}, Case{2000, 100}, Case{2020, 101}, Case{10000, 500},
                         Case{20000, 1000}, Case{20001, 1000}, Case{500000, 1000}})
        EXPECT_EQ(radius_estimate_samples(c.photons), c.samples) << c.photons;
}

TEST(PhotonRadius, AGivenRadiusIsOnlyScaled) {
    struct Case {
        double radius, multiplier;
        bool volume;
        double expected;
    };
    for (const Case c : {Case{0.5, 1.0, false, 0.5}, Case{0.5, 3.0, false, 1.5}, Case{0.5, 1.0, true, 1.0}}) {
        Fixture f;
        add_at(f.map, 0, 0, 0);
        f.map.gather_radius = c.radius;
        f.map.radius_multiplier = c.multiplier;
        estimate_gather_radius(f.map, c.volume);
        EXPECT_DOUBLE_EQ(f.map.gather_radius, c.expected);
        EXPECT_DOUBLE_EQ(f.map.radius_step, 2.0 * c.expected);
    }
}

TEST(PhotonRadius, AnEvenSpreadGetsARadiusHoldingAboutMaxGatherCountPhotons) {
    // 40,000 photons spread evenly over a 2 × 2 square: 10,000 per unit area. A disc that holds
    // 100 of them has radius √(100 / (π · 10⁴)) ≈ 0.0564; samples near the edges see less and
    // widen it, by at most 21 times.
    reset_render_options();
    PhotonGather& gather = thread_state().photon_gather;
    prepare_photon_gather(gather, g_options.photon.max_gather_count);
    PhotonMap map;
    init_photon_map(map, 2);
    std::mt19937 random(23);
    std::uniform_real_distribution<double> u(0.0, 2.0);
    for (int i = 0; i < 40000; ++i) add_at(map, u(random), 0.0, u(random));
    balance_photon_map(map);
    estimate_gather_radius(map, false);
    const double disc = std::sqrt(100.0 / (kPi * 10000.0));
    EXPECT_GT(map.gather_radius, disc * 0.9);
    EXPECT_LT(map.gather_radius, disc * 21.0);
    // The estimate is the same every time.
    const double first = map.gather_radius;
    map.gather_radius = -1.0;
    estimate_gather_radius(map, false);
    EXPECT_EQ(map.gather_radius, first);
    free_photon_map(map);
    release_photon_gather(gather);
}

}  // namespace
}  // namespace tracer
