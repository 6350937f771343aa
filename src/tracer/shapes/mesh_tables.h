#pragma once
// The deduplication tables that mesh builders fill vertices, normals and u/v through, and the
// cache that spares builders of indexed meshes most of their lookups.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tracer/core/memory.h"
#include "tracer/shapes/mesh.h"

namespace tracer {

// One deduplication table. Entries live in one array in the order they were added; each
// chain links the entries of one cell (the three truncated products the bucket formula
// mixes), newest first. The classic table folds the cell into 1000 buckets and walks whole
// buckets, which makes filling a big mesh quadratic; here a chain holds only its own cell,
// and the neighbouring cells that fold into the same bucket are consulted only where a point
// sits so close to a cell border that a neighbour within tolerance could lie across it. The
// index found is the one the folded table would find: the newest entry within tolerance in
// the same bucket.
class MeshHashTable {
public:
    struct Cell {
        std::int64_t parts[3];
        bool operator==(const Cell&) const = default;
    };
    // What a search learnt about the point's own cell, so that adding the point after a
    // failed search does not look for the cell again.
    struct Lookup {
        int position;  // newest entry within tolerance, or -1
        Cell cell;
        std::uint32_t hash;
        std::size_t slot;  // the cell's slot, or where it would go
    };
    Lookup find(float x, float y, float z) const { return find(x, y, z, hash_of_point(x, y, z)); }
    // The same with the point's hash_of_point worked out beforehand.
    Lookup find(float x, float y, float z, std::uint32_t hash) const;
    // Where a search of the point starts: a function of its floats alone, so that builders
    // may work it out ahead of the search, on other threads.
    static std::uint32_t hash_of_point(float x, float y, float z);
    void add(const Lookup& lookup, float x, float y, float z, int index);
    int index_at(int position) const { return entries_[std::size_t(position)].index; }

    // Room for this many entries in all, so that filling the table that far never rehashes it.
    void reserve(std::size_t entries);
    // Asks the memory system for the slot a later find of the point reads first.
    void prefetch(float x, float y, float z) const { prefetch_hash(hash_of_point(x, y, z)); }
    // Out of line: the compiler drops an inlined prefetch whose address it sees no use of.
    void prefetch_hash(std::uint32_t hash) const;

private:
    friend class MeshArrayTable;  // shares the cells and their hashes

    struct Entry {
        float x, y, z;
        int index;
        int next;  // older entry of the same chain, or -1
    };
    // Open addressing, a power of two long. A slot holds the newest entry of its cell's chain
    // (-1: free) and the cell's hash, so that a search passes slots of other cells without
    // reading their entries, which lie all over the big entry array.
    struct Slot {
        int head;
        std::uint32_t hash;
    };
    static std::uint32_t hash_of(const Cell& cell);
    static Cell cell_of(float x, float y, float z);
    int chain_head(const Cell& cell, std::uint32_t hash) const;
    int newest_match(int head, float x, float y, float z) const;
    std::size_t slot_of(const Cell& cell, std::uint32_t hash) const;
    void rehash(std::size_t slots);

    HugeVector<Entry> entries_;
    HugeVector<Slot> slots_;

    // The slots and chain heads of recently used cells, by hash: meshes name each vertex from
    // several triangles made close together, and this small array stays in the cache where
    // the big slot array does not. Kept equal to slots_ on every add, emptied on a rehash.
    struct Recent {
        std::uint32_t hash;
        int head;  // -1: unused
        std::uint32_t slot;
    };
    static constexpr std::size_t kRecentCells = 4096;
    mutable std::vector<Recent> recent_;
};

// The same search for a builder that enters every new vector at the end of one array, the
// table and the array starting empty together: the table's entry i is the array's entry i, so
// it keeps no coordinates of its own (it reads them from the array) and holds four bytes an
// entry where MeshHashTable holds twenty. What it finds is what MeshHashTable finds.
class MeshArrayTable {
public:
    // Room for this many entries in all, so that filling the table that far never rehashes it.
    // The new slots are written by up to `workers` threads.
    void reserve(std::size_t entries, int workers = 1);
    // add_mesh_vector with this table for `array`, whose `count` entries are the table's:
    // the index of the newest entry within tolerance of the point in its bucket, or of the
    // point appended. `hash` is the point's MeshHashTable::hash_of_point.
    int enter(int& count, int& capacity, MeshVector*& array, float x, float y, float z,
              std::uint32_t hash);
    // Asks the memory system for the slot a later search from `hash` reads first. Inline, for
    // the loops that ask for many; written so that the compiler keeps it although nothing
    // reads what it fetched (it drops a plain inlined prefetch).
    void prefetch_hash(std::uint32_t hash) const {
        if (slots_.empty()) return;
        const Slot* slot = &slots_[std::size_t(hash) & (slots_.size() - 1)];
#if defined(__x86_64__) || defined(__i386__)
        asm volatile("prefetcht0 %0" : : "m"(*slot));
#else
        prefetch_out_of_line(slot);
#endif
    }

private:
    struct Slot {
        Slot() {}  // unwritten: a rehash writes new slots where it can share the work out
        Slot(int head_, std::uint32_t hash_) : head(head_), hash(hash_) {}
        int head;  // newest entry of the cell's chain, -1: free
        std::uint32_t hash;
    };
    static void prefetch_out_of_line(const void* address);
    std::size_t slot_of(const MeshVector* array, const MeshHashTable::Cell& cell,
                        std::uint32_t hash) const;
    int newest_match(const MeshVector* array, int head, float x, float y, float z) const;
    int newest_near(const MeshVector* array, float x, float y, float z, int best) const;
    void rehash(std::size_t slots, int workers = 1);

    HugeVector<int> next_;  // per entry, the older entry of its chain, or -1
    HugeVector<Slot> slots_;
};

struct MeshHashTables {
    MeshHashTable vertices;
    MeshHashTable normals;
    MeshHashTable uvs;
};

// Index of the vector in the array through the table (appending it when it is new).
int add_mesh_vector(MeshHashTable& table, int& count, int& capacity, MeshVector*& array,
                    const Vector3& v);

// Sizes the render's tables for a mesh of up to this many distinct vertices, normals and u/v
// entries (creating them if need be), so that filling it never rehashes them.
void reserve_mesh_tables(int vertices, int normals, int uvs = 0);

// Room for `wanted` entries in a builder's array, so that filling it that far never moves it.
void reserve_mesh_vectors(int& capacity, MeshVector*& array, int wanted);

}  // namespace tracer
