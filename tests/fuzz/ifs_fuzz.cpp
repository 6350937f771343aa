// Parses arbitrary bytes as an IFS mesh. Any input must end in a mesh whose indices all lie
// below its vertex count or in a message, never in a crash, a hang or an allocation larger
// than the input can justify.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "io/ifs_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const io::MeshReadResult read =
        io::parse_ifs(std::span<const std::uint8_t>(data, size), "fuzz.ifs");
    if (!read.ok()) {
        if (!read.mesh.vertices.empty() || !read.mesh.indices.empty()) std::abort();
        return 0;
    }
    const io::TriangleMesh& mesh = read.mesh;
    // Every vertex and index came out of the input.
    if (mesh.vertices.size() * 4 + mesh.indices.size() * 4 > size) std::abort();
    if (mesh.normals.size() != mesh.vertices.size() || mesh.indices.size() % 3 != 0) std::abort();
    for (std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertex_count()) std::abort();
    }
    return 0;
}
