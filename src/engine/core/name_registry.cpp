#include "engine/core/name_registry.h"

namespace engine {

std::string KNameRegistry::unique_name(std::string_view base) {
    const std::string prefix = std::string(base) + "_";
    std::string name;
    // A name the user gave an entity may look like one of ours: it is skipped as well.
    auto [counter, created] = counters_.try_emplace(std::string(base), 0);
    {
        do {
            ++counter->second;
            name = prefix + std::to_string(counter->second);
        } while (used_.contains(name));
    }
    used_.insert(name);
    return name;
}

void KNameRegistry::reserve(std::string_view name) {
    used_.insert(std::string(name));
}

bool KNameRegistry::in_use(std::string_view name) const {
    return used_.contains(std::string(name));
}

void KNameRegistry::clear() {
    counters_.clear();
    used_.clear();
}

}  // namespace engine
