#pragma once
// Writes IFS files byte by byte for the tests: strings with their 32-bit lengths, counts, float
// vertices and index triples, little-endian, with room to damage any field on purpose.

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace test_ifs {

class IfsBuilder {
public:
    IfsBuilder& word(std::uint32_t value) {
        for (int b = 0; b < 4; ++b) bytes.push_back(std::uint8_t(value >> (8 * b)));
        return *this;
    }
    IfsBuilder& integer(std::int32_t value) { return word(std::uint32_t(value)); }
    IfsBuilder& real(float value) {
        std::uint32_t u;
        std::memcpy(&u, &value, 4);
        return word(u);
    }
    // A string as the format stores it: the length, then the bytes (a trailing zero included
    // when asked for).
    IfsBuilder& string(const std::string& text, bool with_zero = true) {
        integer(std::int32_t(text.size() + (with_zero ? 1 : 0)));
        bytes.insert(bytes.end(), text.begin(), text.end());
        if (with_zero) bytes.push_back(0);
        return *this;
    }
    IfsBuilder& header(const std::string& model = "model") {
        return string("IFS").real(1.0f).string(model).string("VERTICES");
    }
    IfsBuilder& vertices(const std::vector<std::array<float, 3>>& points) {
        integer(std::int32_t(points.size()));
        for (const auto& p : points) real(p[0]).real(p[1]).real(p[2]);
        return *this;
    }
    IfsBuilder& triangles(const std::vector<std::array<std::int32_t, 3>>& faces) {
        string("TRIANGLES");
        integer(std::int32_t(faces.size()));
        for (const auto& f : faces) integer(f[0]).integer(f[1]).integer(f[2]);
        return *this;
    }

    void write(const std::string& path) const {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    std::vector<std::uint8_t> bytes;
};

// A whole file: the usual header, the points and the faces.
inline std::vector<std::uint8_t> ifs_file(const std::vector<std::array<float, 3>>& points,
                                          const std::vector<std::array<std::int32_t, 3>>& faces) {
    return IfsBuilder().header().vertices(points).triangles(faces).bytes;
}

}  // namespace test_ifs
