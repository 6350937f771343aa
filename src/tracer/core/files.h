#pragma once
// Finding input files by name and file type.

#include <cstdio>
#include <string>

namespace tracer {

enum InputFileType : int {
    kFileTypeNone = 0,
    kFileTypeTga = 1,
    kFileTypePng = 2,
    kFileTypePpm = 3,
    kFileTypePgm = 4,
    kFileTypeGif = 5,
    kFileTypeIff = 6,
    kFileTypeJpeg = 7,
    kFileTypeTiff = 8,
    kFileTypeBmp = 9,
    kFileTypeRlm = 10,
    kFileTypeInc = 11,
    kFileTypeIni = 12,
    kFileTypeCsv = 13,
    kFileTypeTxt = 14,
    kFileTypeUnknown = 15,
};

// The full path of the first existing candidate, or empty when none exists. A name without
// an extension is tried with each extension of its type first, then unchanged.
std::string find_input_file(const std::string& name, int file_type, bool report);
// Opens the found file for binary reading; null when not found.
std::FILE* open_input_file(const std::string& name, int file_type, std::string& path, bool report);

}  // namespace tracer
