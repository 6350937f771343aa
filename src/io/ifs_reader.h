#pragma once
// IFS meshes: a small binary indexed-triangle format. Little-endian throughout; a string is a
// 32-bit length L and L bytes (its value ends at the first zero byte; the cursor always moves
// by L). In file order: header string, version, model name, vertex section label, vertex count
// n, n × (x, y, z) floats, triangle section label, triangle count m, m × (i0, i1, i2) zero-based
// 32-bit indices. Trailing bytes are ignored; the strings are not compared with anything.
//
// Every length, count and index is checked against the file before anything is allocated or
// used: a file that is short, declares more than it holds, or points past its vertices is
// refused with a message naming the file and the fault.

#include <cstdint>
#include <span>
#include <string>

#include "io/triangle_mesh.h"

namespace io {

// Reads the whole file with one read and parses it: the vertices bit for bit, the indices in
// file order, area-weighted vertex normals (compute_vertex_normals).
MeshReadResult read_ifs(const std::string& path);

// The same from bytes already in memory; file_name only names the file in messages.
MeshReadResult parse_ifs(std::span<const std::uint8_t> bytes, const std::string& file_name);

// The message for a file that cannot be taken: Cannot import "<file>": <fault>.
std::string import_error(const std::string& file_name, const std::string& fault);

}  // namespace io
