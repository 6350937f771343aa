/*
 * Saves and loads the surface, global and media photon maps as one binary file, one section per
 * map in that order. The writer encodes each photon's float bits and bytes low byte first, so the
 * file reads the same on any byte order. The reader checks each count against the bytes left and
 * each split axis, then appends the decoded photons through add_photon. It stops at the first bad
 * section and empties all three maps.
 */
#include "tracer/photons/photon_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tracer/photons/photon_map.h"

namespace tracer {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Stores the two's-complement bits low byte first, so 258 becomes 02 01 00 00.
void put_int32(unsigned char out[4], std::int32_t value) {
    const auto v = std::uint32_t(value);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

// Going through uint32 keeps the shifts off a signed value; the final cast gives back negative
// counts, which read_map refuses.
std::int32_t get_int32(const unsigned char in[4]) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(in[i]) << (8 * i);
    return std::int32_t(v);
}

// Records as little-endian bytes whatever the machine; the reserved byte is always 0.
void encode(unsigned char out[20], const Photon& photon) {
    for (int a = 0; a < 3; ++a) {
        std::uint32_t bits;
        // The float's bit pattern is copied, not converted, so positions come back exactly.
        std::memcpy(&bits, &photon.position[a], 4);
        put_int32(out + 4 * a, std::int32_t(bits));
    }
    std::memcpy(out + 12, photon.colour, 4);
    out[16] = photon.axis;
    // Angle bytes keep their two's-complement form: −5 is stored as 251 and decode casts it back.
    out[17] = static_cast<unsigned char>(photon.elevation);
    out[18] = static_cast<unsigned char>(photon.azimuth);
    out[19] = 0;
}

void decode(const unsigned char in[20], Photon& photon) {
    for (int a = 0; a < 3; ++a) {
        const auto bits = std::uint32_t(get_int32(in + 4 * a));
        std::memcpy(&photon.position[a], &bits, 4);
    }
    std::memcpy(photon.colour, in + 12, 4);
    photon.axis = in[16];
    photon.elevation = static_cast<std::int8_t>(in[17]);
    photon.azimuth = static_cast<std::int8_t>(in[18]);
    photon.reserved = 0;
}

bool write_map(std::FILE* file, const PhotonMap& map) {
    unsigned char count[4];
    put_int32(count, map.count);
    if (std::fwrite(count, 1, 4, file) != 4) return false;
    unsigned char record[20];
    for (int i = 0; i < map.count; ++i) {
        encode(record, photon_at(map, i));
        if (std::fwrite(record, 1, 20, file) != 20) return false;
    }
    return true;
}

// Counts the bytes from the current position to the end and then seeks back to where it was; gives
// −1 when telling or seeking fails.
long remaining_bytes(std::FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) return -1;
    return end - here;
}

// Reads one section. at_end_ok: the file may end instead of this section's count.
bool read_map(std::FILE* file, PhotonMap& map, const char* name, bool at_end_ok, std::string& error) {
    unsigned char bytes[4];
    const std::size_t got = std::fread(bytes, 1, 4, file);
    // Only zero bytes at end of file count as an absent section; a partial count is an error.
    if (got == 0 && at_end_ok && std::feof(file)) return true;
    if (got != 4) {
        error = std::string("the file ends inside the ") + name + " photon count";
        return false;
    }
    const std::int32_t count = get_int32(bytes);
    if (count < 0) {
        error = std::string("the ") + name + " photon count " + std::to_string(count) + " is negative";
        return false;
    }
    const long left = remaining_bytes(file);
    // Checking the count against the file before reading lets a damaged count fail at once instead
    // of growing the map: a count of 1000 needs 20000 bytes after it. The long long product keeps
    // count × 20 from overflowing near the int32 limit.
    if (left < 0 || (long long)count * 20 > left) {
        error = std::string("the ") + name + " photon count " + std::to_string(count) +
                " is larger than the records that follow";
        return false;
    }
    unsigned char record[20];
    for (std::int32_t i = 0; i < count; ++i) {
        if (std::fread(record, 1, 20, file) != 20) {
            error = std::string("the file ends inside a ") + name + " photon";
            return false;
        }
        // walk reads position[axis], so only 0 to 2 can be accepted.
        if (record[16] > 2) {
            error = std::string("a ") + name + " photon has split axis " + std::to_string(record[16]) +
                    " (0 to 2 expected)";
            return false;
        }
        decode(record, add_photon(map));
    }
    return true;
}

}  // namespace

bool write_photon_file(const std::string& file_name, const PhotonMap& surface, const PhotonMap& global,
                       const PhotonMap& media) {
    File file(std::fopen(file_name.c_str(), "wb"));
    if (!file) return false;
    if (!write_map(file.get(), surface) || !write_map(file.get(), global) || !write_map(file.get(), media))
        return false;
    // release hands the stream over so it is not closed twice; fclose's result also reports a
    // buffered write that fails only at the end.
    return std::fclose(file.release()) == 0;
}

bool read_photon_file(const std::string& file_name, PhotonMap& surface, PhotonMap& global, PhotonMap& media,
                      std::string& error) {
    File file(std::fopen(file_name.c_str(), "rb"));
    if (!file) {
        error = "the file cannot be opened";
        return false;
    }
    // The first count must be there; the global and media sections may both be missing.
    const bool read = read_map(file.get(), surface, "surface", false, error) &&
                      read_map(file.get(), global, "global", true, error) &&
                      (global.count == 0 && std::feof(file.get())
                           ? true
                           : read_map(file.get(), media, "media", false, error));
    // The && chain stops at the first failing section, keeping its message. A zero global count at
    // end of file is the only case that skips the media read, so a file with global photons must
    // still carry a media count.
    if (!read) {
        // A refused file leaves nothing behind.
        for (PhotonMap* map : {&surface, &global, &media}) map->count = 0;
        return false;
    }
    return true;
}

}  // namespace tracer
