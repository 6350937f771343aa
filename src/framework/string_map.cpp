/*
 * Computes StringMap's bucket hash: "ab" gives 97 × 33 + 98 = 3299.
 */
#include "framework/string_map.h"

namespace framework {

std::uint32_t string_map_hash(std::string_view key) {
    std::uint32_t hash = 0;
    for (unsigned char c : key) hash = hash * 33 + c;
    return hash;
}

}  // namespace framework
