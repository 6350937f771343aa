// Reads arbitrary bytes as a material library. Every input must end in a tree or a message,
// never a crash, a hang or a leak; and a tree that was read writes a library that reads back
// to the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "materials/material_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    materials::LibraryReadResult read = materials::read_library(bytes);
    if (!read.tree) {
        if (read.error.empty()) std::abort();
        return 0;
    }
    const std::vector<std::uint8_t> written = materials::write_library(*read.tree);
    materials::LibraryReadResult again = materials::read_library(written);
    if (!again.tree || materials::write_library(*again.tree) != written) std::abort();
    return 0;
}
