/*
 * Tests the IFS mesh reader. parse_ifs turns bytes into a TriangleMesh of float vertices, 32-bit
 * indices and per-vertex normals, and read_ifs does the same from a path. Each normal is the
 * normalized sum of the unnormalized face cross products of the triangles touching that vertex, so
 * larger faces weigh more and vertices with nothing summed stay zero. Every refusal leaves the
 * mesh empty. Its message starts with Cannot import and the quoted name, names the damaged field
 * with its offset, and ends with a full stop.
 */
#include "io/ifs_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ifs_builder.h"
#include "temp_dir.h"

namespace {

using test_ifs::ifs_file;
using test_ifs::IfsBuilder;
using Points = std::vector<std::array<float, 3>>;
using Faces = std::vector<std::array<std::int32_t, 3>>;

// Parses under a fixed name; tests that check the message text call parse_ifs themselves with
// their own name.
io::MeshReadResult parse(const std::vector<std::uint8_t>& bytes) {
    return io::parse_ifs(bytes, "mesh.ifs");
}

// Normals are stored flat, three floats per vertex, so vertex i's normal starts at 3 * i.
std::array<float, 3> normal_of(const io::TriangleMesh& mesh, std::size_t i) {
    return {mesh.normals[3 * i], mesh.normals[3 * i + 1], mesh.normals[3 * i + 2]};
}

// The 1e-6 tolerance absorbs float rounding in the cross products and the normalization.
void expect_normal(const io::TriangleMesh& mesh, std::size_t i, std::array<double, 3> expected) {
    const auto n = normal_of(mesh, i);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(n[std::size_t(c)], expected[std::size_t(c)], 1e-6)
            << "vertex " << i << " component " << c;
}

// Normalizes a hand-summed face vector to give an expected normal; callers pass only non-zero
// sums.
std::array<double, 3> unit(std::array<double, 3> v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

TEST(IfsReader, OneTriangleGivesItsVerticesTheUnitFaceNormal) {
    test_files::TempDir dir;
    const std::string path = dir.file("triangle.ifs");
    // The edges from the first vertex are (2, 0, 0) and (0, 3, 0), whose cross product (0, 0, 6)
    // normalizes to (0, 0, 1) at all three corners.
    const Points points{{0.1f, 0.2f, 0.3f}, {2.1f, 0.2f, 0.3f}, {0.1f, 3.2f, 0.3f}};
    IfsBuilder().header().vertices(points).triangles({{0, 1, 2}}).write(path);

    const io::MeshReadResult read = io::read_ifs(path);
    ASSERT_TRUE(read.ok()) << read.error;
    const io::TriangleMesh& mesh = read.mesh;
    ASSERT_EQ(mesh.vertex_count(), 3u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    // The vertices are the file's floats bit for bit.
    EXPECT_EQ(std::memcmp(mesh.vertices.data(), points.data(), 9 * sizeof(float)), 0);
    for (std::size_t i = 0; i < 3; ++i) expect_normal(mesh, i, {0, 0, 1});
    // The reader must leave placement at the value of a default-constructed mesh.
    EXPECT_EQ(mesh.placement, io::TriangleMesh().placement);
}

TEST(IfsReader, UnusedVertexKeepsTheZeroNormal) {
    // Vertex 3 is no triangle's corner, so nothing is added to its normal and it stays zero rather
    // than being normalized.
    const auto read = parse(ifs_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}}));
    ASSERT_TRUE(read.ok()) << read.error;
    expect_normal(read.mesh, 3, {0, 0, 0});
    expect_normal(read.mesh, 0, {0, 0, 1});
}

TEST(IfsReader, SharedEdgeNormalLeansTowardsTheLargerTriangle) {
    // A: area 0.5 facing +z; B: area 1.5 facing +y, sharing the edge from vertex 0 to vertex 1.
    const auto read =
        parse(ifs_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}}, {{0, 1, 2}, {1, 0, 3}}));
    ASSERT_TRUE(read.ok()) << read.error;
    // Face vectors (v1 − v0) × (v2 − v0): A (0, 0, 1), B (0, 3, 0).
    const auto shared = unit({0, 3, 1});
    expect_normal(read.mesh, 0, shared);
    expect_normal(read.mesh, 1, shared);
    expect_normal(read.mesh, 2, {0, 0, 1});
    expect_normal(read.mesh, 3, {0, 1, 0});
    // The y component outweighs z because B's cross product is three times as long as A's: (0, 3,
    // 1) normalized is about (0, 0.949, 0.316).
    EXPECT_GT(shared[1], shared[2]);
}

TEST(IfsReader, CollinearTriangleAddsNothingToTheNormals) {
    // The second triangle's corners all lie on the x axis, so its cross product is zero. Vertices
    // 0 and 1 keep the first triangle's normal, vertex 3 stays zero, and the degenerate face is
    // still counted.
    const auto read =
        parse(ifs_file({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}}, {{0, 1, 2}, {0, 1, 3}}));
    ASSERT_TRUE(read.ok()) << read.error;
    expect_normal(read.mesh, 0, {0, 0, 1});
    expect_normal(read.mesh, 1, {0, 0, 1});
    expect_normal(read.mesh, 3, {0, 0, 0});
    EXPECT_EQ(read.mesh.triangle_count(), 2u);
}

TEST(IfsReader, StringsFollowTheirLengthRules) {
    // A header of length 0, a model name without a terminating zero, a label with a zero in the
    // middle and bytes after the last triangle: all read past by their lengths.
    IfsBuilder file;
    // The version is 2.0 rather than the builder's 1.0, and the file still reads.
    file.integer(0).real(2.0f).string("no zero", false);
    // The label is written by hand because string() would append a zero; it is six bytes with a
    // zero at index 2.
    file.integer(6);
    for (char c : std::string("VE\0RTX", 6)) file.bytes.push_back(std::uint8_t(c));
    // The winding 2, 1, 0 reverses the face, so its cross product points along -z, as checked on
    // vertex 0 below.
    file.vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}).triangles({{2, 1, 0}});
    // Four bytes after the last triangle must be ignored rather than refused.
    file.word(0xDEADBEEF);
    const auto read = parse(file.bytes);
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.mesh.indices, (std::vector<std::uint32_t>{2, 1, 0}));
    expect_normal(read.mesh, 0, {0, 0, -1});
}

TEST(IfsReader, EmptyMeshIsAccepted) {
    // A file with zero vertices and zero triangles is valid.
    const auto read = parse(ifs_file({}, {}));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.mesh.vertex_count(), 0u);
    EXPECT_EQ(read.mesh.triangle_count(), 0u);
}

TEST(IfsReader, IndicesBeyondSixteenBitsKeepTheirValue) {
    // 70001 vertices make 70000 the largest index, beyond the 65535 that 16 bits can hold.
    Points points(70001, {0, 0, 0});
    points[70000] = {0, 0, 1};
    points[1] = {1, 0, 0};
    const auto read = parse(ifs_file(points, {{0, 1, 70000}}));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.mesh.indices, (std::vector<std::uint32_t>{0, 1, 70000}));
    // The edges (1, 0, 0) and (0, 0, 1) give the cross product (0, -1, 0).
    expect_normal(read.mesh, 70000, {0, -1, 0});
}

// Where each field of a small valid file lies, to know what a cut at any offset must report.
struct Field {
    std::string name;
    // Each kind of field fails differently when cut. A word fails as a short read, a string body
    // as a declared length past the end, and an array as a count whose data runs past the end.
    // Each kind has its own message.
    enum Kind { word, string_body, array } kind;
    // start is the field's byte offset in the whole file, and size is its length in bytes.
    std::size_t start, size;
};

TEST(IfsReader, FileCutAtEveryOffsetIsRefusedNamingTheCutField) {
    const Points points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const std::vector<std::uint8_t> whole = ifs_file(points, {{0, 1, 2}});
    // "IFS\0" header, version, "model\0", "VERTICES\0", count 3, 36 bytes, "TRIANGLES\0", count 1,
    // 12 bytes.
    std::vector<Field> fields;
    std::size_t at = 0;
    // add lays the fields end to end, so each start is the sum of the sizes before it and the
    // final value of at must equal the file length.
    auto add = [&](std::string name, Field::Kind kind, std::size_t size) {
        fields.push_back({std::move(name), kind, at, size});
        at += size;
    };
    add("header", Field::word, 4);
    add("header", Field::string_body, 4);
    add("version", Field::word, 4);
    // A length word carries the name of the string it announces, and a count word the name of its
    // count, so a cut in either half names the same field.
    add("model name", Field::word, 4);
    add("model name", Field::string_body, 6);
    add("vertex section label", Field::word, 4);
    add("vertex section label", Field::string_body, 9);
    add("vertex count", Field::word, 4);
    // Three vertices of three four-byte floats make 36 bytes, and one triangle of three int32
    // indices makes 12.
    add("vertex count", Field::array, 36);
    add("triangle section label", Field::word, 4);
    add("triangle section label", Field::string_body, 10);
    add("triangle count", Field::word, 4);
    add("triangle count", Field::array, 12);
    ASSERT_EQ(at, whole.size());

    for (const Field& field : fields) {
        // Together the fields cover every prefix length from 0 up to one short of the whole file,
        // each once. The full length is checked at the end.
        for (std::size_t cut = field.start; cut < field.start + field.size; ++cut) {
            const std::vector<std::uint8_t> prefix(whole.begin(),
                                                   whole.begin() + std::ptrdiff_t(cut));
            const auto read = io::parse_ifs(prefix, "cut.ifs");
            ASSERT_FALSE(read.ok()) << "cut at " << cut;
            EXPECT_EQ(read.mesh.vertex_count(), 0u);
            EXPECT_EQ(read.error.rfind("Cannot import \"cut.ifs\": ", 0), 0u) << read.error;
            std::string expected;
            switch (field.kind) {
                case Field::word:
                    // A word cut reports the field's start and the prefix length. For example, a
                    // cut at 2 in the first word gives 4 bytes needed at offset 0, and the file
                    // has 2.
                    expected = "the file ends inside the " + field.name +
                               " (4 bytes needed at offset " + std::to_string(field.start) +
                               ", the file has " + std::to_string(cut) + ")";
                    break;
                case Field::string_body:
                    // A body cut reports where the body starts, after its length word. For the
                    // model name that is offset 16, with 6 bytes declared.
                    expected = "the " + field.name + " declares " + std::to_string(field.size) +
                               " bytes at offset " + std::to_string(field.start) +
                               ", past the end of the file (" + std::to_string(cut) + " bytes)";
                    break;
                case Field::array:
                    // The array message gives the count before the byte size: 3 vertices need 36
                    // bytes at offset 39, and 1 triangle needs 12 at offset 93.
                    expected = "the " + field.name + " " +
                               (field.size == 36 ? "3 needs 36 bytes of vertices"
                                                 : "1 needs 12 bytes of triangles") +
                               " at offset " + std::to_string(field.start) +
                               ", past the end of the file (" + std::to_string(cut) + " bytes)";
                    break;
            }
            EXPECT_NE(read.error.find(expected), std::string::npos)
                << "cut at " << cut << ": " << read.error << "\nexpected: " << expected;
        }
    }
    // The uncut file must parse, so every refusal above comes from the cut and not from the
    // content.
    EXPECT_TRUE(parse(whole).ok());
}

TEST(IfsReader, DamagedFilesAreRefusedWithTheirFault) {
    const Points three{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string fault;
    };
    // Counts are read as signed 32-bit values: 0x80000000 is -2147483648 and is refused as
    // negative. 0x7FFFFFFF times 12 bytes is 25769803764, which must be computed without wrapping
    // and is refused as past the end at offset 39.
    const std::vector<Case> cases{
        {"vertex count 2^31", IfsBuilder().header().word(0x80000000u).bytes,
         "the vertex count is negative (-2147483648)"},
        {"vertex count 2^31 - 1", IfsBuilder().header().word(0x7FFFFFFFu).bytes,
         "the vertex count 2147483647 needs 25769803764 bytes of vertices at offset 39"},
        {"triangle count 2^31",
         IfsBuilder().header().vertices(three).string("TRIANGLES").word(0x80000000u).bytes,
         "the triangle count is negative (-2147483648)"},
        {"triangle count past the end",
         IfsBuilder()
             .header()
             .vertices(three)
             .string("TRIANGLES")
             .integer(2)
             .integer(0)
             .integer(1)
             .integer(2)
             .bytes,
         "the triangle count 2 needs 24 bytes of triangles"},
        {"index equal to the vertex count", ifs_file(three, {{0, 1, 3}}),
         "triangle 0 uses vertex 3, but the file has 3 vertices"},
        {"negative index", ifs_file(three, {{0, 1, 2}, {-1, 1, 2}}),
         "triangle 1 uses vertex -1, but the file has 3 vertices"},
        {"index into an empty vertex list", ifs_file({}, {{0, 0, 0}}),
         "triangle 0 uses vertex 0, but the file has 0 vertices"},
        {"negative string length", IfsBuilder().string("IFS").real(1).integer(-5).bytes,
         "the model name has a negative length (-5)"},
        {"string longer than the file", IfsBuilder().integer(1000).bytes,
         "the header declares 1000 bytes at offset 4, past the end of the file (4 bytes)"},
        {"empty file",
         {},
         "the file ends inside the header (4 bytes needed at offset 0, the file has 0)"},
    };
    // Each case must leave the mesh empty and give the quoted-path prefix, the fault text
    // somewhere after it, and a closing full stop.
    for (const Case& c : cases) {
        const auto read = io::parse_ifs(c.bytes, "/data/bad.ifs");
        EXPECT_FALSE(read.ok()) << c.what;
        EXPECT_TRUE(read.mesh.vertices.empty() && read.mesh.indices.empty()) << c.what;
        EXPECT_EQ(read.error.rfind("Cannot import \"/data/bad.ifs\": ", 0), 0u)
            << c.what << ": " << read.error;
        EXPECT_NE(read.error.find(c.fault), std::string::npos) << c.what << ": " << read.error;
        EXPECT_EQ(read.error.back(), '.') << c.what;
    }
}

TEST(IfsReader, FileThatCannotBeOpenedIsRefused) {
    test_files::TempDir dir;
    // Both a missing file and the path made from an empty name must be refused as unopenable, with
    // the path quoted.
    for (const std::string& path : {dir.file("missing.ifs"), dir.file("")}) {
        const auto read = io::read_ifs(path);
        EXPECT_FALSE(read.ok());
        EXPECT_NE(read.error.find("Cannot import \"" + path + "\": the file cannot be opened"),
                  std::string::npos)
            << read.error;
    }
}

TEST(IfsReader, MessageNamesTheFileAndTheFault) {
    // import_error quotes the name and appends the full stop, so fault texts are passed without
    // one.
    EXPECT_EQ(io::import_error("a.ifs", "the file ends inside the header"),
              "Cannot import \"a.ifs\": the file ends inside the header.");
}

}  // namespace
