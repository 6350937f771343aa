/*
 * Resolves an input name to an existing regular file by trying the extensions listed for its file
 * type, then the name as given, and opens the result for binary reading; a miss returns an empty
 * path or null and can report a possible error.
 */
#include "tracer/core/files.h"

#include <sys/stat.h>

#include "tracer/core/messages.h"

namespace tracer {

namespace {

// Rows follow InputFileType; the empty rows of types 0 and 15 leave only the bare name to try, and
// null slots pad shorter rows.
constexpr const char* kExtensions[16][4] = {
    {},
    {".tga", ".TGA"},
    {".png", ".PNG"},
    {".ppm", ".PPM"},
    {".pgm", ".PGM"},
    {".gif", ".GIF"},
    {".iff", ".IFF"},
    {".jpg", ".JPG", ".jpeg", ".JPEG"},
    {".tif", ".TIF", ".tiff", ".TIFF"},
    {".bmp", ".BMP"},
    {".rlm", ".RLM"},
    {".inc", ".INC"},
    {".ini", ".INI"},
    {".csv", ".CSV"},
    {".txt", ".TXT"},
    {},
};

bool file_exists(const std::string& path) {
    struct stat info;
    // Only regular files count, so a directory of that name is not found.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// An extension is a last "." at most four characters from the end, so ".jpeg" is none.
bool has_extension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot != std::string::npos && name.size() - dot <= 4;
}

}  // namespace

std::string find_input_file(const std::string& name, int file_type, bool report) {
    const bool known_type = file_type >= 0 && file_type < 16;
    if (known_type && !has_extension(name)) {
        // For name "sky" of type 2 this tries "sky.png", then "sky.PNG", then "sky" below.
        for (const char* extension : kExtensions[file_type]) {
            if (extension == nullptr) continue;
            const std::string candidate = name + extension;
            if (file_exists(candidate)) return candidate;
        }
    }
    if (file_exists(name)) return name;
    if (report) {
        // The message names the type's first extension when it has one.
        const char* first = known_type ? kExtensions[file_type][0] : nullptr;
        if (first != nullptr)
            possible_error("Could not find file '%s%s'", name.c_str(), first);
        else
            possible_error("Could not find file '%s'", name.c_str());
    }
    return {};
}

std::FILE* open_input_file(const std::string& name, int file_type, std::string& path, bool report) {
    path = find_input_file(name, file_type, report);
    // An empty path means not found; fopen may still fail and return null.
    if (path.empty()) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

}  // namespace tracer
