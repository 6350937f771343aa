#pragma once
// Photon map files: the surface, global and media maps, each a little-endian int32 count and
// that many 20-byte photon records in balanced order, so a loaded map needs no balancing.

#include <string>

namespace tracer {

struct PhotonMap;

// Writes the three maps; false when the file cannot be written whole.
bool write_photon_file(const std::string& file_name, const PhotonMap& surface, const PhotonMap& global,
                       const PhotonMap& media);

// Reads the three maps into the given (empty) maps. A file that cannot be opened, whose counts
// are negative or exceed the bytes that follow, that ends inside a record, or whose split axes
// are not 0 to 2 is refused: false, with the reason in error, and the maps stay empty.
bool read_photon_file(const std::string& file_name, PhotonMap& surface, PhotonMap& global, PhotonMap& media,
                      std::string& error);

}  // namespace tracer
