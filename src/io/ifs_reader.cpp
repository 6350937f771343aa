/*
 * Imports a binary triangle mesh whose fields are little-endian 32-bit values. The file holds a
 * header string, a version, a model name and a vertex label, then a vertex count with three floats
 * per vertex, a triangle label, and a triangle count with three indices per triangle. Each string
 * is a length followed by bytes, and all strings are skipped. read_ifs loads the whole file and
 * hands it to parse_ifs, which walks it with IfsCursor. On a shortfall the cursor stores a fault
 * text, and failure wraps it through import_error.
 */
#include "io/ifs_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

namespace io {

namespace {

// Walks the file's bytes; every read first checks that the bytes are there.
class IfsCursor {
public:
    explicit IfsCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t offset() const { return offset_; }
    std::size_t remaining() const { return bytes_.size() - offset_; }
    const std::string& fault() const { return fault_; }

    // Fails without moving the cursor when fewer than 4 bytes remain.
    bool read_int(const char* field, std::int32_t& value) {
        if (!need(field, 4)) return false;
        value = int_at_cursor();
        return true;
    }

    // Reads a string's length and steps over its bytes; the value itself is never used.
    bool skip_string(const char* field) {
        std::int32_t length = 0;
        if (!read_int(field, length)) return false;
        if (length < 0) {
            fail(std::string("the ") + field + " has a negative length (" + std::to_string(length) +
                 ")");
            return false;
        }
        // The length is non-negative here, so the size_t conversion is exact.
        if (std::size_t(length) > remaining()) {
            past_end(field, std::uint64_t(length));
            return false;
        }
        offset_ += std::size_t(length);
        return true;
    }

    // Reads a count and checks that count × item_size bytes follow it.
    bool read_count(const char* field, const char* items, std::size_t item_size,
                    std::int32_t& count) {
        if (!read_int(field, count)) return false;
        if (count < 0) {
            fail(std::string("the ") + field + " is negative (" + std::to_string(count) + ")");
            return false;
        }
        // The product is computed in 64 bits, so a count near 2^31 times 12 cannot wrap; 1000
        // vertices need 12000 bytes.
        const std::uint64_t bytes = std::uint64_t(count) * item_size;
        if (bytes > remaining()) {
            fail(std::string("the ") + field + " " + std::to_string(count) + " needs " +
                 std::to_string(bytes) + " bytes of " + items + " at offset " +
                 std::to_string(offset_) + ", past the end of the file (" +
                 std::to_string(bytes_.size()) + " bytes)");
            return false;
        }
        return true;
    }

    // Only after read_count has vouched for the bytes.
    std::uint32_t word_at_cursor() {
        std::uint32_t u = 0;
        // Little-endian: the bytes 01 02 00 00 give 0x201, which is 513.
        for (int b = 3; b >= 0; --b) u = (u << 8) | bytes_[offset_ + std::size_t(b)];
        offset_ += 4;
        return u;
    }
    float float_at_cursor() {
        const std::uint32_t u = word_at_cursor();
        float value;
        // memcpy carries the bit pattern into the float without aliasing through a pointer cast.
        std::memcpy(&value, &u, 4);
        return value;
    }
    std::int32_t int_at_cursor() {
        const std::uint32_t u = word_at_cursor();
        std::int32_t value;
        // The bytes FF FF FF FF give -1.
        std::memcpy(&value, &u, 4);
        return value;
    }

    // Only the latest fault is kept; the reads stop at the first fault, so it names the field that
    // failed.
    void fail(std::string fault) { fault_ = std::move(fault); }

private:
    bool need(const char* field, std::size_t size) {
        if (size <= remaining()) return true;
        fail(std::string("the file ends inside the ") + field + " (" + std::to_string(size) +
             " bytes needed at offset " + std::to_string(offset_) + ", the file has " +
             std::to_string(bytes_.size()) + ")");
        return false;
    }
    void past_end(const char* field, std::uint64_t size) {
        fail(std::string("the ") + field + " declares " + std::to_string(size) +
             " bytes at offset " + std::to_string(offset_) + ", past the end of the file (" +
             std::to_string(bytes_.size()) + " bytes)");
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
    std::string fault_;
};

// Only the error of the result is filled in.
MeshReadResult failure(const std::string& file_name, const std::string& fault) {
    MeshReadResult result;
    result.error = import_error(file_name, fault);
    return result;
}

}  // namespace

// For example, "a.ifs" with the fault "the header has a negative length (-1)" gives: Cannot import
// "a.ifs": the header has a negative length (-1).
std::string import_error(const std::string& file_name, const std::string& fault) {
    return "Cannot import \"" + file_name + "\": " + fault + ".";
}

MeshReadResult parse_ifs(std::span<const std::uint8_t> bytes, const std::string& file_name) {
    IfsCursor cursor(bytes);
    std::int32_t version = 0;
    // The reads short-circuit, so the fault names the first field that is missing or malformed.
    if (!cursor.skip_string("header") || !cursor.read_int("version", version) ||
        !cursor.skip_string("model name") || !cursor.skip_string("vertex section label")) {
        return failure(file_name, cursor.fault());
    }
    std::int32_t n = 0;
    if (!cursor.read_count("vertex count", "vertices", 12, n))
        return failure(file_name, cursor.fault());

    MeshReadResult result;
    TriangleMesh& mesh = result.mesh;
    // Filling without further checks relies on read_count having found 12 × n bytes.
    mesh.vertices.resize(3 * std::size_t(n));
    for (float& coordinate : mesh.vertices) coordinate = cursor.float_at_cursor();

    std::int32_t m = 0;
    // Each triangle is three 4-byte indices, hence the item size of 12.
    if (!cursor.skip_string("triangle section label") ||
        !cursor.read_count("triangle count", "triangles", 12, m)) {
        return failure(file_name, cursor.fault());
    }
    mesh.indices.resize(3 * std::size_t(m));
    for (std::size_t t = 0; t < std::size_t(m); ++t) {
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const std::int32_t index = cursor.int_at_cursor();
            // Each index must lie in [0, n): with 5 vertices, index 5 is refused, and with no
            // vertices every triangle is refused.
            if (index < 0 || index >= n) {
                // The partly filled mesh is dropped, and a fresh failure result is returned.
                return failure(file_name, "triangle " + std::to_string(t) + " uses vertex " +
                                              std::to_string(index) + ", but the file has " +
                                              std::to_string(n) + " vertices");
            }
            mesh.indices[3 * t + corner] = std::uint32_t(index);
        }
    }
    // Normals are derived only once every index is known to lie inside the vertex array; bytes
    // after the last triangle are not examined.
    compute_vertex_normals(mesh);
    return result;
}

MeshReadResult read_ifs(const std::string& path) {
    std::error_code error;
    // is_regular_file reports false both for a missing path and for a directory, and it does not
    // throw because an error_code is passed.
    if (!std::filesystem::is_regular_file(path, error))
        return failure(path, "the file cannot be opened (it does not exist or is not a file)");
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return failure(path, "the file cannot be opened (" + error.message() + ")");

    // The deleter closes the file on every early return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                         &std::fclose);
    if (!file)
        return failure(path,
                       std::string("the file cannot be opened (") + std::strerror(errno) + ")");
    std::vector<std::uint8_t> bytes;
    try {
        // A file too large to allocate is reported as an error rather than thrown.
        bytes.resize(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return failure(path,
                       "the file (" + std::to_string(size) + " bytes) does not fit in memory");
    }
    // One read of the whole file; the parser works on the buffer.
    if (size > 0 && std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return failure(path, "the file cannot be read whole");
    // An empty file skips the fread above and is then refused by the parser at the header; the
    // file is closed before parsing because only the buffer is needed.
    file.reset();
    try {
        // Catches an allocation failure when the vertex and index arrays are sized for large
        // declared counts.
        return parse_ifs(bytes, path);
    } catch (const std::bad_alloc&) {
        return failure(path, "the mesh does not fit in memory");
    }
}

}  // namespace io
