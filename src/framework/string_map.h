#pragma once
// String-keyed map that iterates in a fixed, reproducible order: bucket by bucket (17 buckets
// unless asked otherwise; a key's bucket is h mod bucket count with h := h × 33 + character over
// its bytes, starting from 0), and within a bucket the most recently inserted key first.
// Files written by walking such a map (the material library's panel maps) depend on this order.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace framework {

inline constexpr unsigned kStringMapBuckets = 17;

// h := h × 33 + character, over the key's bytes taken as unsigned, in 32 bits.
std::uint32_t string_map_hash(std::string_view key);

template <class T>
class StringMap {
public:
    struct Entry {
        std::string key;
        T value;
    };

    class const_iterator {
    public:
        const_iterator(const StringMap* map, std::size_t bucket, std::size_t slot)
            : map_(map), bucket_(bucket), slot_(slot) {
            settle();
        }
        const Entry& operator*() const { return entry(); }
        const Entry* operator->() const { return &entry(); }
        const_iterator& operator++() {
            ++slot_;
            settle();
            return *this;
        }
        bool operator==(const const_iterator& other) const {
            return bucket_ == other.bucket_ && slot_ == other.slot_;
        }

    private:
        // Slots count from the newest entry, which sits at the back of the bucket's vector.
        const Entry& entry() const {
            const auto& bucket = map_->buckets_[bucket_];
            return bucket[bucket.size() - 1 - slot_];
        }
        void settle() {
            while (bucket_ < map_->buckets_.size() && slot_ >= map_->buckets_[bucket_].size()) {
                ++bucket_;
                slot_ = 0;
            }
        }
        const StringMap* map_;
        std::size_t bucket_;
        std::size_t slot_;
    };

    explicit StringMap(unsigned bucket_count = kStringMapBuckets)
        : buckets_(bucket_count == 0 ? 1 : bucket_count) {}

    // Sets the value; a new key becomes the newest of its bucket, an existing key keeps its place.
    void set(std::string_view key, T value) {
        if (T* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        bucket_for(key).push_back(Entry{std::string(key), std::move(value)});
        ++size_;
    }

    // The value under key, inserting a default value first if the key is new.
    T& operator[](std::string_view key) {
        if (T* existing = find(key)) return *existing;
        auto& bucket = bucket_for(key);
        bucket.push_back(Entry{std::string(key), T{}});
        ++size_;
        return bucket.back().value;
    }

    T* find(std::string_view key) {
        for (auto& entry : bucket_for(key)) {
            if (entry.key == key) return &entry.value;
        }
        return nullptr;
    }
    const T* find(std::string_view key) const { return const_cast<StringMap*>(this)->find(key); }
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Removes the key; answers whether it was there.
    bool remove(std::string_view key) {
        auto& bucket = bucket_for(key);
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->key == key) {
                bucket.erase(it);
                --size_;
                return true;
            }
        }
        return false;
    }

    void clear() {
        for (auto& bucket : buckets_) bucket.clear();
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    unsigned bucket_count() const { return static_cast<unsigned>(buckets_.size()); }

    const_iterator begin() const { return const_iterator(this, 0, 0); }
    const_iterator end() const { return const_iterator(this, buckets_.size(), 0); }

    // The keys in iteration order.
    std::vector<std::string> keys() const {
        std::vector<std::string> result;
        result.reserve(size_);
        for (const auto& entry : *this) result.push_back(entry.key);
        return result;
    }

private:
    std::vector<Entry>& bucket_for(std::string_view key) {
        return buckets_[string_map_hash(key) % buckets_.size()];
    }

    std::vector<std::vector<Entry>> buckets_;
    std::size_t size_ = 0;
};

}  // namespace framework
