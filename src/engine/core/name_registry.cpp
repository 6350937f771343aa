/*
 * Hands out names of the form base_N, counting separately per base and skipping any name already
 * in the used set, with a claimed name answered once in place of the next counted one. Every name
 * given or reserved stays in the used set until clear empties the counters, the used set and any
 * pending claim together.
 */
#include "engine/core/name_registry.h"

#include <algorithm>
#include <utility>

namespace engine {

std::string KNameRegistry::unique_name(std::string_view base) {
    const std::string prefix = std::string(base) + "_";
    std::string name;
    if (!claimed_.empty()) {
        // The claim is consumed here whether or not it is taken, so a claimed name already in use
        // is dropped and the counted path below answers instead.
        name = std::exchange(claimed_, std::string());
        if (!used_.contains(name)) {
            used_.insert(name);
            // Later names of the base go on after the claimed number, as if it had been counted.
            auto counter = counters_.try_emplace(std::string(base), 0).first;
            // Only a claim of base_ followed by one to nine digits moves the counter, which keeps
            // stoi within int; e.g. claiming Mesh_7 while the counter is 3 sets it to 7, so the
            // next Mesh name is Mesh_8.
            if (name.size() > prefix.size() && name.starts_with(prefix) &&
                name.find_first_not_of("0123456789", prefix.size()) == std::string::npos &&
                name.size() - prefix.size() < 10)
                counter->second = std::max(counter->second, std::stoi(name.substr(prefix.size())));
            return name;
        }
    }
    auto counter = counters_.try_emplace(std::string(base), 0).first;
    // The counter is raised before each try, so a fresh base starts at base_1; e.g. with Box_2
    // reserved and the counter at 1, the loop tries Box_2, then answers Box_3.
    do {
        ++counter->second;
        name = prefix + std::to_string(counter->second);
    } while (used_.contains(name));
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
    claimed_.clear();
}

}  // namespace engine
