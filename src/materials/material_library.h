#pragma once
// Material libraries (".mtl"): the whole material tree in the archive format, every item's
// text, kind and name and every panel of every node. A library that cannot be read in full
// changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "materials/material_tree.h"

namespace materials {

// The library bytes of the tree.
std::vector<std::uint8_t> write_library(const MaterialTree& tree);

// Reads a library. On success the tree read is returned; on failure the message that says
// what is wrong, and nothing else happened.
struct LibraryReadResult {
    std::optional<MaterialTree> tree;
    std::string error;
};
LibraryReadResult read_library(const std::vector<std::uint8_t>& bytes);

// Writes the tree to the file, replacing it only once the whole library has been written.
// A failure is shown through the message entry and answers false.
bool save_library_file(const std::string& path, const MaterialTree& tree);

// Replaces the tree by the library in the file. A file that cannot be opened or read in full
// is shown through the message entry, answers false and leaves the tree as it was.
bool load_library_file(const std::string& path, MaterialTree& tree);

}  // namespace materials
