// Feeds arbitrary bytes to the photon file reader as a file. It must read them or refuse them,
// never touch memory it does not own, leave no photon behind when it refuses, give back every
// block it took, and leave maps that balance-free gathering can walk safely.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/photons/photon_file.h"
#include "tracer/photons/photon_map.h"

namespace {

void silent(int, const char*, void*) {}

const std::string& scratch_path() {
    static const std::string path = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr ? dir : "/tmp") + "/photon_file_fuzz_" + std::to_string(getpid()) + ".ph";
    }();
    return path;
}

bool write_scratch(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(scratch_path().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tracer::set_message_output(silent, nullptr);
    if (!write_scratch(data, size)) return 0;
    const long blocks = tracer::allocation_stats().blocks;
    {
        tracer::PhotonMap maps[3];
        tracer::PhotonGather gather;
        tracer::prepare_photon_gather(gather, 20);
        std::string error;
        const bool read = tracer::read_photon_file(scratch_path(), maps[0], maps[1], maps[2], error);
        if (!read && maps[0].count + maps[1].count + maps[2].count != 0) std::abort();
        if (!read && error.empty()) std::abort();
        // A loaded map is searched as it is, whatever order the file gave it.
        for (const tracer::PhotonMap& map : maps) {
            double found = 0.0;
            const tracer::Vector3 up{0.0, 1.0, 0.0};
            for (int i = 0; i < 4; ++i) {
                tracer::gather_photons(gather, {0.5 * i, 0.0, -0.25 * i}, 1.0 + i, found, &up, i % 2 == 0, map);
                for (int k = 0; k < gather.size; ++k) {
                    (void)tracer::unpack_photon_colour(gather.photons[k]->colour);
                    (void)tracer::unpack_photon_direction(*gather.photons[k]);
                }
            }
        }
        for (tracer::PhotonMap& map : maps) tracer::free_photon_map(map);
        tracer::release_photon_gather(gather);
    }
    if (tracer::allocation_stats().blocks != blocks) std::abort();
    return 0;
}
