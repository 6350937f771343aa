#pragma once
// The engine's named registries: name -> owned object. They iterate like the application
// framework's string maps (17 buckets, h := h × 33 + character, bucket h mod 17, the newest
// name first within a bucket), so every list built from a registry, such as the cameras of a
// pane's context menu, comes out in the same order on every run.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

template <class T>
class KNameMap {
public:
    static constexpr unsigned kBuckets = 17;

    KNameMap() : buckets_(kBuckets) {}

    T* find(std::string_view name) const {
        for (const auto& entry : bucket_for(name)) {
            if (entry.name == name) return entry.object.get();
        }
        return nullptr;
    }

    // Stores object under name. A name already present keeps its place and its old object is
    // destroyed; a new name becomes the newest of its bucket.
    T& insert(std::string_view name, std::unique_ptr<T> object) {
        auto& bucket = bucket_for(name);
        for (auto& entry : bucket) {
            if (entry.name == name) {
                entry.object = std::move(object);
                return *entry.object;
            }
        }
        bucket.push_back(Entry{std::string(name), std::move(object)});
        ++size_;
        return *bucket.back().object;
    }

    // Removes the name and hands its object to the caller (null when absent).
    std::unique_ptr<T> take(std::string_view name) {
        auto& bucket = bucket_for(name);
        for (auto it = bucket.begin(); it != bucket.end(); ++it) {
            if (it->name == name) {
                std::unique_ptr<T> object = std::move(it->object);
                bucket.erase(it);
                --size_;
                return object;
            }
        }
        return nullptr;
    }

    void clear() {
        for (auto& bucket : buckets_) bucket.clear();
        size_ = 0;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Calls f(name, object) in iteration order.
    template <class F>
    void for_each(F&& f) const {
        for (const auto& bucket : buckets_) {
            for (auto it = bucket.rbegin(); it != bucket.rend(); ++it) f(it->name, *it->object);
        }
    }

    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for_each([&](const std::string& name, const T&) { result.push_back(name); });
        return result;
    }

private:
    struct Entry {
        std::string name;
        std::unique_ptr<T> object;
    };

    static std::uint32_t hash(std::string_view name) {
        std::uint32_t h = 0;
        for (unsigned char c : name) h = h * 33 + c;
        return h;
    }
    std::vector<Entry>& bucket_for(std::string_view name) {
        return buckets_[hash(name) % kBuckets];
    }
    const std::vector<Entry>& bucket_for(std::string_view name) const {
        return buckets_[hash(name) % kBuckets];
    }

    std::vector<std::vector<Entry>> buckets_;
    std::size_t size_ = 0;
};

}  // namespace engine
