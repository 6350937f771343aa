/*
 * Reads "major.minor.release" strings into three integers and compares them in that order. It
 * answers feature queries for KCapabilities by first comparing the version string with the release
 * that made the feature core, and then looking up the feature's extension names in the map. Each
 * feature method passes its own core release and extension list to supports.
 */
#include "engine/render/capabilities.h"

#include <charconv>
#include <optional>
#include <tuple>

namespace engine {

namespace {

struct Version {
    int major = 0, minor = 0, release = 0;
};

// from_chars stops at the first character that is not a digit and leaves value at 0 when it reads
// none, so "3rc" gives 3 and an empty piece gives 0.
int number(std::string_view text) {
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Split at the first and the last dot.
std::optional<Version> parse(std::string_view text) {
    const std::size_t first = text.find('.');
    const std::size_t last = text.rfind('.');
    if (first == std::string_view::npos || first == last) return std::nullopt;
    return Version{number(text.substr(0, first)), number(text.substr(first + 1, last - first - 1)),
                   number(text.substr(last + 1))};
}

}  // namespace

bool version_at_least(std::string_view version, std::string_view required) {
    // Equal strings pass before any parsing, so two identical unparseable strings still count as
    // at least.
    if (version == required) return true;
    const std::optional<Version> have = parse(version);
    const std::optional<Version> need = parse(required);
    if (!have || !need) return false;
    // Tuples compare field by field, so 2.1.0 against 1.3.0 passes on the major number alone.
    return std::tie(have->major, have->minor, have->release) >=
           std::tie(need->major, need->minor, need->release);
}

bool KCapabilities::has_extension(const std::string& name) {
    // try_emplace inserts only when the name is absent, so inserted means the name was never
    // added; add_extension stores a non-empty value.
    auto [entry, inserted] = extensions_.try_emplace(name);
    return !inserted && !entry->second.empty();
}

bool KCapabilities::supports(std::string_view core_version,
                             std::initializer_list<const char*> names) {
    // An empty core version means no core release offers the feature, as with anisotropic
    // filtering, so only the extensions count.
    if (!core_version.empty() && version_at_least(version, core_version)) return true;
    for (const char* name : names) {
        if (has_extension(name)) return true;
    }
    return false;
}

bool KCapabilities::multitexture() {
    return supports("1.3.0", {"GL_ARB_multitexture"});
}
bool KCapabilities::mipmap_generation() {
    return supports("1.4.0", {"GL_SGIS_generate_mipmap"});
}
bool KCapabilities::dot3_environment() {
    return supports("1.3.0", {"GL_ARB_texture_env_dot3", "GL_EXT_texture_env_dot3"});
}
bool KCapabilities::anisotropic_filtering() {
    return supports({}, {"GL_EXT_texture_filter_anisotropic"});
}
bool KCapabilities::combine_environment() {
    return supports("1.3.0", {"GL_ARB_texture_env_combine", "GL_EXT_texture_env_combine"});
}
bool KCapabilities::cube_maps() {
    return supports("1.3.0", {"GL_ARB_texture_cube_map", "GL_EXT_texture_cube_map"});
}
bool KCapabilities::reflection_mapping() {
    return supports(
        "1.3.0", {"GL_ARB_texture_cube_map", "GL_EXT_texture_cube_map", "GL_NV_texgen_reflection"});
}

}  // namespace engine
