/*
 * Loads any format Assimp reads into TriangleMesh values. read_mesh_file sets up an importer with
 * a progress relay and post-processing steps, then walks the node tree from the root. Each
 * triangle mesh a node references is converted and given the node's accumulated transform.
 * ProgressRelay shares a cancelled flag with read_mesh_file, which checks it once the read
 * returns. Every failure comes back as a MeshFileResult holding only an import_error message.
 */
#include "io/mesh_file_reader.h"

#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <cmath>
#include <new>
#include <sstream>

#include "io/ifs_reader.h"

namespace io {

namespace {

// Passes the importer's progress to the caller's callback and records in a borrowed flag whether
// the callback asked to stop.
class ProgressRelay : public Assimp::ProgressHandler {
public:
    ProgressRelay(ImportProgress progress, bool& cancelled)
        : progress_(std::move(progress)), cancelled_(cancelled) {}
    bool Update(float percentage) override {
        // With no callback the load always continues; once cancelled, the callback is not called
        // again and false is returned each time.
        if (!progress_ || cancelled_) return !cancelled_;
        // The fraction is clamped into [0, 1] before it reaches the callback, so -0.1 arrives as 0
        // and 1.2 as 1.
        cancelled_ = !progress_(percentage < 0.0f ? 0.0f : (percentage > 1.0f ? 1.0f : percentage));
        return !cancelled_;
    }

private:
    ImportProgress progress_;
    bool& cancelled_;
};

// Assimp's matrices are row-major with the translation in the fourth column.
std::array<float, 16> column_major(const aiMatrix4x4& m) {
    // Reads the sixteen elements a1 to d4 as one row-major array. The translation at rows[3],
    // rows[7] and rows[11] lands in out[12], out[13] and out[14]; for example, row 0 and column 3
    // give out[12].
    const float* rows = &m.a1;
    std::array<float, 16> out{};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[std::size_t(column * 4 + row)] = rows[row * 4 + column];
    return out;
}

bool usable_normal(const aiVector3D& n) {
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // Rejects zero-length normals such as (0, 0, 0) and any normal whose length is NaN or
    // infinite, so the division that follows is never by zero.
    return std::isfinite(length) && length > 1e-6f;
}

// The triangles of one Assimp mesh; false when it has none.
bool convert_mesh(const aiMesh& source, TriangleMesh& mesh) {
    // A mesh whose primitive mask has no triangles, or that has no vertices, is not converted at
    // all.
    if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || source.mNumVertices == 0)
        return false;
    mesh.name = source.mName.C_Str();
    mesh.vertices.resize(3 * std::size_t(source.mNumVertices));
    for (unsigned i = 0; i < source.mNumVertices; ++i) {
        mesh.vertices[3 * i] = source.mVertices[i].x;
        mesh.vertices[3 * i + 1] = source.mVertices[i].y;
        mesh.vertices[3 * i + 2] = source.mVertices[i].z;
    }
    mesh.indices.reserve(3 * std::size_t(source.mNumFaces));
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines left by the sort
        bool inside = true;
        // A face pointing past the vertex array is skipped rather than copied, which keeps the
        // index invariant of TriangleMesh.
        for (unsigned c = 0; c < 3; ++c) inside = inside && face.mIndices[c] < source.mNumVertices;
        if (!inside) continue;
        mesh.indices.insert(mesh.indices.end(), face.mIndices, face.mIndices + 3);
    }
    // When every face was dropped, the caller skips the mesh.
    if (mesh.indices.empty()) return false;

    // The file's normals where it has usable ones, computed ones elsewhere.
    std::vector<bool> missing(source.mNumVertices, true);
    // Zero-filled so that slots left to compute_vertex_normals start from a known value.
    mesh.normals.assign(mesh.vertices.size(), 0.0f);
    bool any_missing = source.mNormals == nullptr;
    if (source.mNormals != nullptr) {
        for (unsigned i = 0; i < source.mNumVertices; ++i) {
            const aiVector3D& n = source.mNormals[i];
            if (!usable_normal(n)) {
                any_missing = true;
                continue;
            }
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            mesh.normals[3 * i] = n.x / length;
            mesh.normals[3 * i + 1] = n.y / length;
            mesh.normals[3 * i + 2] = n.z / length;
            missing[i] = false;
        }
    }
    // missing marks exactly the vertices to compute, so the file's usable normals are left
    // untouched.
    if (any_missing) compute_vertex_normals(mesh, missing);
    return true;
}

void collect_nodes(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                   std::vector<TriangleMesh>& out) {
    // Parent on the left: the root passes the identity, and each level composes its transform
    // beneath its ancestors'.
    const aiMatrix4x4 world = parent * node.mTransformation;
    for (unsigned k = 0; k < node.mNumMeshes; ++k) {
        const unsigned index = node.mMeshes[k];
        // A reference to a missing or out-of-range mesh is skipped, not fatal.
        if (index >= scene.mNumMeshes || scene.mMeshes[index] == nullptr) continue;
        TriangleMesh mesh;
        if (!convert_mesh(*scene.mMeshes[index], mesh)) continue;
        mesh.placement = column_major(world);
        out.push_back(std::move(mesh));
    }
    for (unsigned c = 0; c < node.mNumChildren; ++c) {
        if (node.mChildren[c] != nullptr) collect_nodes(scene, *node.mChildren[c], world, out);
    }
}

MeshFileResult failure(const std::string& path, const std::string& fault) {
    MeshFileResult result;
    result.error = import_error(path, fault);
    return result;
}

}  // namespace

MeshFileResult read_mesh_file(const std::string& path, const ImportProgress& progress) {
    // Declared before the importer, so it outlives the handler that holds a reference to it.
    bool cancelled = false;
    Assimp::Importer importer;
    // The importer owns the handler from here on.
    importer.SetProgressHandler(new ProgressRelay(progress, cancelled));
    // Points and lines are sorted out of the meshes and dropped; only triangles are kept.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                                aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const unsigned steps = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices |
                           aiProcess_SortByPType | aiProcess_ValidateDataStructure;
    const aiScene* scene = nullptr;
    try {
        scene = importer.ReadFile(path, steps);
    } catch (const std::bad_alloc&) {
        return failure(path, "the mesh does not fit in memory");
    }
    // Checked before the scene, so a stopped load is reported as cancelled whatever ReadFile
    // returned.
    if (cancelled) {
        MeshFileResult result = failure(path, "the import was cancelled");
        result.cancelled = true;
        return result;
    }
    if (scene == nullptr) {
        std::string reason = importer.GetErrorString();
        // Trailing newlines, spaces and periods are trimmed, so "bad header.\n" becomes "bad
        // header".
        while (!reason.empty() &&
               (reason.back() == '\n' || reason.back() == ' ' || reason.back() == '.'))
            reason.pop_back();
        if (reason.empty()) reason = "the file could not be read";
        return failure(path, reason);
    }
    MeshFileResult result;
    if (scene->mRootNode != nullptr)
        collect_nodes(*scene, *scene->mRootNode, aiMatrix4x4(), result.meshes);
    // Also reached when the root node is missing or no node references a usable triangle mesh.
    if (result.meshes.empty()) return failure(path, "the file holds no triangles");
    return result;
}

// The importer's ';'-separated list becomes space-separated, with empty pieces dropped:
// "*.3ds;;*.obj" gives "*.3ds *.obj".
std::string mesh_file_patterns() {
    Assimp::Importer importer;
    std::string extensions;  // "*.3ds;*.obj;..."
    importer.GetExtensionList(extensions);
    std::string patterns;
    std::stringstream list(extensions);
    std::string pattern;
    while (std::getline(list, pattern, ';')) {
        if (pattern.empty()) continue;
        if (!patterns.empty()) patterns += ' ';
        patterns += pattern;
    }
    return patterns;
}

}  // namespace io
