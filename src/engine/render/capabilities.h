#pragma once
// What the GL driver offers, as a version string and a set of extension names. A check passes
// when the version is at least the one that brought the feature into the core, or when one of
// the extensions that offer it is present. The record starts empty and nothing in the modeller
// fills it, so every check answers false and the device works with one texture unit.

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

namespace engine {

// True when version is at least required ("major.minor.release"); equal strings pass, and a
// string without two dots fails.
bool version_at_least(std::string_view version, std::string_view required);

class KCapabilities {
public:
    std::string version;

    // Looking up an absent name records it with an empty value and answers false.
    bool has_extension(const std::string& name);
    void add_extension(const std::string& name) { extensions_[name] = "1"; }
    std::size_t extension_count() const { return extensions_.size(); }

    bool multitexture();
    bool mipmap_generation();
    bool dot3_environment();
    bool anisotropic_filtering();
    bool combine_environment();
    bool cube_maps();
    bool reflection_mapping();

private:
    bool supports(std::string_view core_version, std::initializer_list<const char*> names);

    std::map<std::string, std::string> extensions_;
};

}  // namespace engine
