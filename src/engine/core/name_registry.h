#pragma once
// Unique names for entities and viewports: base name -> counter, and the set of names in use.
// Names are never released, so a number is not reused within the engine's lifetime.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace engine {

class KNameRegistry {
public:
    // The first name of a base is base_1; later ones take the next counter value whose name is
    // not in use yet.
    std::string unique_name(std::string_view base);
    // The next unique_name call answers name instead, unless it is in use by then; a scene read
    // from a file gets its entities' names back this way.
    void claim_next(std::string name) { claimed_ = std::move(name); }
    bool in_use(std::string_view name) const;
    // Marks a name given by other means (a rename) as in use.
    void reserve(std::string_view name);
    void clear();

private:
    std::unordered_map<std::string, int> counters_;
    std::unordered_set<std::string> used_;
    std::string claimed_;
};

}  // namespace engine
