#include "tracer/shapes/mesh_tables.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/core/parallel.h"
#include "tracer/render/render_state.h"

namespace tracer {

namespace {

constexpr int kMeshHashBuckets = 1000;
constexpr int kMaxMeshEntries = 0x3FFFFFFE;
constexpr int kFirstMeshCapacity = 256;
// At most two slots in three hold a chain: a search passes few slots, all of them in the
// cache line it reads first more often than not (eight slots a line).
bool too_full(std::size_t entries, std::size_t slots) {
    return 3 * entries > 2 * slots;
}

// Fewer slots than this are written on one thread.
constexpr std::size_t kLeastSlots = std::size_t(1) << 16;

// A power of two of slots enough for this many entries.
std::size_t slots_for(std::size_t entries) {
    return std::bit_ceil(std::max<std::size_t>(64, (3 * entries + 1) / 2));
}

// The slot holding the cell's chain in an open-addressed slot array, or the free slot where it
// would go; cell_of_head(head) gives the cell of a chain's newest entry.
template <class Slot, class CellOfHead>
std::size_t probe_slot(const HugeVector<Slot>& slots, const MeshHashTable::Cell& cell, std::uint32_t hash,
                       CellOfHead cell_of_head) {
    const std::size_t mask = slots.size() - 1;
    std::size_t slot = std::size_t(hash) & mask;
    for (;;) {
        const Slot& s = slots[slot];
        if (s.head < 0) return slot;
        if (s.hash == hash && cell_of_head(s.head) == cell) return slot;
        slot = (slot + 1) & mask;
    }
}

// Moves the chains of an open-addressed slot array into one of `count` free slots: every chain
// is a cell of its own, so each takes the first free slot from its hash. With workers, the free
// slots are written in chunks on them (Slot's default constructor must leave a slot unwritten):
// a big array's fresh pages are then first touched side by side, and where the host has to
// supply them anew that is most of the cost.
template <class Slot>
void move_to_new_slots(HugeVector<Slot>& slots, std::size_t count, int workers = 1) {
    HugeVector<Slot> old = std::move(slots);
    slots = {};
    if (workers > 1) {
        slots.resize(count);
        for_each_chunk(count, workers, kLeastSlots, [&slots](std::size_t begin, std::size_t end) {
            std::fill(slots.begin() + std::ptrdiff_t(begin), slots.begin() + std::ptrdiff_t(end), Slot{-1, 0});
        });
    } else {
        slots.assign(count, Slot{-1, 0});
    }
    const std::size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
        if (s.head < 0) continue;
        std::size_t slot = std::size_t(s.hash) & mask;
        while (slots[slot].head >= 0) slot = (slot + 1) & mask;
        slots[slot] = s;
    }
}

MeshHashTables& mesh_tables() {
    if (g_frame.mesh_tables == nullptr) begin_mesh_tables();
    return *g_frame.mesh_tables;
}

// Truncation towards zero as the bucket formula wants it, defined for any float.
std::int64_t truncated(double value) {
    return std::fabs(value) < 9e18 ? std::int64_t(value) : 0;
}

// The three truncated products the bucket formula mixes, in its order (y, z, x).
struct BucketParts {
    std::int64_t parts[3];
};

constexpr double kBucketFactors[3] = {694.7, 1423.6, 326.0};
constexpr double kBorderBand = 2e-6;

BucketParts bucket_parts(float x, float y, float z) {
    const float v[3] = {y, z, x};
    BucketParts b;
    for (int k = 0; k < 3; ++k) b.parts[k] = truncated(v[k] * kBucketFactors[k]);
    return b;
}

std::uint32_t bucket_key(const BucketParts& b) {
    return std::uint32_t(b.parts[0] ^ b.parts[1] ^ b.parts[2]);
}

bool within_tolerance(float ex, float ey, float ez, float x, float y, float z) {
    return std::fabs(double(ex) - x) < kEpsilon && std::fabs(double(ey) - y) < kEpsilon &&
           std::fabs(double(ez) - z) < kEpsilon;
}

// True when the product of the coordinate lies with both its products shifted by twice the
// tolerance in its own cell `part`: when it is farther than kBorderBand from every whole number
// (most are), as the shift moves it by at most 2.9e-7 and, below 1e9, the roundings by less
// than 4e-7 more.
inline bool inside_part(double product, std::int64_t part) {
    const double offset = std::fabs(product - double(part));
    return std::fabs(product) < 1e9 && offset > kBorderBand && offset < 1.0 - kBorderBand;
}

// True when every point within tolerance of (x, y, z) truncates to its own cell: no
// neighbouring cell need be searched (the common case, tested without leaving the caller).
inline bool inside_own_cell(const BucketParts& own, float x, float y, float z) {
    return inside_part(double(y) * kBucketFactors[0], own.parts[0]) &&
           inside_part(double(z) * kBucketFactors[1], own.parts[1]) &&
           inside_part(double(x) * kBucketFactors[2], own.parts[2]);
}

// Whether a point within tolerance of (x, y, z) may truncate to a neighbouring cell on some
// axis; then [low, high] are the parts it may truncate to on each axis.
bool near_border(const BucketParts& own, float x, float y, float z, std::int64_t (&low)[3],
                 std::int64_t (&high)[3]) {
    const float v[3] = {y, z, x};
    bool border = false;
    for (int k = 0; k < 3; ++k) {
        if (inside_part(double(v[k]) * kBucketFactors[k], own.parts[k])) {
            low[k] = high[k] = own.parts[k];
            continue;
        }
        low[k] = truncated((double(v[k]) - 2.0 * kEpsilon) * kBucketFactors[k]);
        high[k] = truncated((double(v[k]) + 2.0 * kEpsilon) * kBucketFactors[k]);
        border = border || low[k] != high[k];
    }
    return border;
}

// The newest entry within tolerance of the point among the neighbouring cells (see
// near_border) that fold into its own cell's bucket, or `best` when that is newer.
// `newest_in(cell, x, y, z)` searches one cell.
template <class NewestIn>
int newest_in_neighbours(const BucketParts& own, const std::int64_t (&low)[3],
                         const std::int64_t (&high)[3], float x, float y, float z, int best,
                         NewestIn newest_in) {
    const MeshHashTable::Cell own_cell{{own.parts[0], own.parts[1], own.parts[2]}};
    const std::uint32_t own_bucket = bucket_key(own) % kMeshHashBuckets;
    for (std::int64_t a = low[0]; a <= high[0]; ++a) {
        for (std::int64_t b = low[1]; b <= high[1]; ++b) {
            for (std::int64_t c = low[2]; c <= high[2]; ++c) {
                const MeshHashTable::Cell cell{{a, b, c}};
                if (cell == own_cell || std::uint32_t(a ^ b ^ c) % kMeshHashBuckets != own_bucket)
                    continue;
                best = std::max(best, newest_in(cell, x, y, z));
            }
        }
    }
    return best;
}

template <class T>
void make_room(int count, int& capacity, T*& array) {
    if (count < capacity && array != nullptr) return;
    int grown = capacity > 0 ? capacity : kFirstMeshCapacity;
    while (grown <= count) {
        if (grown > kMaxMeshEntries / 2) fatal_error("Too many normals/vertices in mesh.");
        grown *= 2;
    }
    array = static_cast<T*>(tracer_realloc(array, std::size_t(grown) * sizeof(T), "mesh data"));
    capacity = grown;
}

}  // namespace

std::uint32_t MeshHashTable::hash_of(const Cell& cell) {
    std::uint64_t h = std::uint64_t(cell.parts[0]) * 0x9E3779B97F4A7C15ull;
    h = (h ^ (h >> 29) ^ std::uint64_t(cell.parts[1])) * 0xBF58476D1CE4E5B9ull;
    h = (h ^ (h >> 31) ^ std::uint64_t(cell.parts[2])) * 0x94D049BB133111EBull;
    return std::uint32_t(h ^ (h >> 32));
}

MeshHashTable::Cell MeshHashTable::cell_of(float x, float y, float z) {
    const BucketParts b = bucket_parts(x, y, z);
    return Cell{{b.parts[0], b.parts[1], b.parts[2]}};
}

int MeshHashTable::chain_head(const Cell& cell, std::uint32_t hash) const {
    if (slots_.empty()) return -1;
    return slots_[slot_of(cell, hash)].head;
}

// The slot holding the cell's chain, or the free slot where it would go.
std::size_t MeshHashTable::slot_of(const Cell& cell, std::uint32_t hash) const {
    return probe_slot(slots_, cell, hash, [this](int head) {
        const Entry& e = entries_[std::size_t(head)];
        return cell_of(e.x, e.y, e.z);
    });
}

void MeshHashTable::rehash(std::size_t slots) {
    recent_.assign(kRecentCells, Recent{0, -1, 0});
    move_to_new_slots(slots_, slots);
}

void MeshHashTable::reserve(std::size_t entries) {
    entries_.reserve(entries);
    const std::size_t wanted = slots_for(entries);
    if (wanted > slots_.size()) rehash(wanted);
}

void MeshHashTable::prefetch_hash(std::uint32_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[std::size_t(hash) & (slots_.size() - 1)]);
}

std::uint32_t MeshHashTable::hash_of_point(float x, float y, float z) {
    return hash_of(cell_of(x, y, z));
}

int MeshHashTable::newest_match(int head, float x, float y, float z) const {
    for (int e = head; e >= 0; e = entries_[std::size_t(e)].next) {
        const Entry& entry = entries_[std::size_t(e)];
        if (within_tolerance(entry.x, entry.y, entry.z, x, y, z)) return e;
    }
    return -1;
}

MeshHashTable::Lookup MeshHashTable::find(float x, float y, float z, std::uint32_t hash) const {
    const BucketParts own = bucket_parts(x, y, z);
    Lookup lookup{-1, Cell{{own.parts[0], own.parts[1], own.parts[2]}}, hash, 0};
    if (slots_.empty()) return lookup;
    Recent& recent = recent_[lookup.hash & (kRecentCells - 1)];
    int head = -1;
    if (recent.head >= 0 && recent.hash == lookup.hash) {
        const Entry& e = entries_[std::size_t(recent.head)];
        if (cell_of(e.x, e.y, e.z) == lookup.cell) {
            lookup.slot = recent.slot;
            head = recent.head;
        }
    }
    if (head < 0) {
        lookup.slot = slot_of(lookup.cell, lookup.hash);
        head = slots_[lookup.slot].head;
        if (head >= 0) recent = Recent{lookup.hash, head, std::uint32_t(lookup.slot)};
    }
    lookup.position = newest_match(head, x, y, z);
    std::int64_t low[3], high[3];
    if (!inside_own_cell(own, x, y, z) && near_border(own, x, y, z, low, high))
        lookup.position = newest_in_neighbours(
            own, low, high, x, y, z, lookup.position,
            [this](const Cell& cell, float px, float py, float pz) {
                return newest_match(chain_head(cell, hash_of(cell)), px, py, pz);
            });
    return lookup;
}

void MeshHashTable::add(const Lookup& lookup, float x, float y, float z, int index) {
    std::size_t slot = lookup.slot;
    if (too_full(entries_.size() + 1, slots_.size())) {
        rehash(std::max<std::size_t>(64, slots_.size() * 2));
        slot = slot_of(lookup.cell, lookup.hash);
    }
    const int position = int(entries_.size());
    entries_.push_back(Entry{x, y, z, index, slots_[slot].head});
    slots_[slot] = Slot{position, lookup.hash};
    recent_[lookup.hash & (kRecentCells - 1)] = Recent{lookup.hash, position, std::uint32_t(slot)};
}

void MeshArrayTable::rehash(std::size_t slots, int workers) { move_to_new_slots(slots_, slots, workers); }

void MeshArrayTable::reserve(std::size_t entries, int workers) {
    next_.reserve(entries);
    const std::size_t wanted = slots_for(entries);
    if (wanted > slots_.size()) rehash(wanted, workers);
}

void MeshArrayTable::prefetch_out_of_line(const void* address) { __builtin_prefetch(address); }

// The slot holding the cell's chain, or the free slot where it would go.
std::size_t MeshArrayTable::slot_of(const MeshVector* array, const MeshHashTable::Cell& cell,
                                    std::uint32_t hash) const {
    return probe_slot(slots_, cell, hash, [array](int head) {
        const MeshVector& e = array[head];
        return MeshHashTable::cell_of(e.x, e.y, e.z);
    });
}

int MeshArrayTable::newest_match(const MeshVector* array, int head, float x, float y, float z) const {
    for (int e = head; e >= 0; e = next_[std::size_t(e)]) {
        const MeshVector& entry = array[e];
        if (within_tolerance(entry.x, entry.y, entry.z, x, y, z)) return e;
    }
    return -1;
}

// Out of line: few points lie near a cell border.
int MeshArrayTable::newest_near(const MeshVector* array, float x, float y, float z, int best) const {
    const BucketParts own = bucket_parts(x, y, z);
    std::int64_t low[3], high[3];
    if (!near_border(own, x, y, z, low, high)) return best;
    return newest_in_neighbours(
        own, low, high, x, y, z, best,
        [this, array](const MeshHashTable::Cell& cell, float px, float py, float pz) {
            const int head = slots_[slot_of(array, cell, MeshHashTable::hash_of(cell))].head;
            return newest_match(array, head, px, py, pz);
        });
}

int MeshArrayTable::enter(int& count, int& capacity, MeshVector*& array, float x, float y, float z,
                          std::uint32_t hash) {
    if (slots_.empty()) rehash(64);
    const BucketParts own = bucket_parts(x, y, z);
    const MeshHashTable::Cell cell{{own.parts[0], own.parts[1], own.parts[2]}};
    const bool inside = inside_own_cell(own, x, y, z);
    // slot_of, inline: most searches end at the first slot.
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = std::size_t(hash) & mask;
    for (;;) {
        const Slot& s = slots_[slot];
        if (s.head < 0) break;
        if (s.hash == hash) {
            const MeshVector& e = array[s.head];
            // An entry within tolerance of a point that lies inside its own cell lies in that
            // cell: this is the cell's chain, and its newest entry is the answer.
            if (inside && within_tolerance(e.x, e.y, e.z, x, y, z)) return s.head;
            if (MeshHashTable::cell_of(e.x, e.y, e.z) == cell) break;
        }
        slot = (slot + 1) & mask;
    }
    int found = newest_match(array, slots_[slot].head, x, y, z);
    if (!inside) found = newest_near(array, x, y, z, found);
    if (found >= 0) return found;

    make_room(count, capacity, array);
    array[count] = MeshVector{x, y, z};
    if (too_full(next_.size() + 1, slots_.size())) {
        rehash(slots_.size() * 2);
        slot = slot_of(array, cell, hash);
    }
    next_.push_back(slots_[slot].head);
    slots_[slot] = Slot{count, hash};
    return count++;
}

int add_mesh_vector(MeshHashTable& table, int& count, int& capacity, MeshVector*& array,
                    const Vector3& v) {
    const float x = float(v.x), y = float(v.y), z = float(v.z);
    const MeshHashTable::Lookup found = table.find(x, y, z);
    if (found.position >= 0) return table.index_at(found.position);
    make_room(count, capacity, array);
    array[count] = MeshVector{x, y, z};
    table.add(found, x, y, z, count);
    return count++;
}

void begin_mesh_tables() {
    if (g_frame.mesh_tables != nullptr) return;
    g_frame.mesh_tables = new MeshHashTables;
}

void end_mesh_tables() {
    delete g_frame.mesh_tables;
    g_frame.mesh_tables = nullptr;
}

void reserve_mesh_tables(int vertices, int normals, int uvs) {
    MeshHashTables& tables = mesh_tables();
    tables.vertices.reserve(std::size_t(std::max(vertices, 0)));
    tables.normals.reserve(std::size_t(std::max(normals, 0)));
    tables.uvs.reserve(std::size_t(std::max(uvs, 0)));
}

void reserve_mesh_vectors(int& capacity, MeshVector*& array, int wanted) {
    wanted = std::min(wanted, kMaxMeshEntries);
    if (wanted <= 0 || (wanted <= capacity && array != nullptr)) return;
    const std::size_t bytes = std::size_t(wanted) * sizeof(MeshVector);
    array = static_cast<MeshVector*>(array == nullptr ? tracer_alloc_huge(bytes, "mesh data")
                                                      : tracer_realloc(array, bytes, "mesh data"));
    capacity = wanted;
}

int add_mesh_vertex(int& count, int& capacity, MeshVector*& array, const Vector3& point) {
    return add_mesh_vector(mesh_tables().vertices, count, capacity, array, point);
}

int add_mesh_normal(int& count, int& capacity, MeshVector*& array, const Vector3& normal) {
    return add_mesh_vector(mesh_tables().normals, count, capacity, array, normal);
}

int add_mesh_uv(int& count, int& capacity, UVVector*& array, const UVVector& uv) {
    MeshHashTable& table = mesh_tables().uvs;
    const float u = float(uv.u), v = float(uv.v);
    const MeshHashTable::Lookup found = table.find(u, v, 0.0f);
    if (found.position >= 0) return table.index_at(found.position);
    make_room(count, capacity, array);
    array[count] = uv;
    table.add(found, u, v, 0.0f, count);
    return count++;
}

}  // namespace tracer
