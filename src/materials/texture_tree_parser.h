#pragma once
// Turns material trees into tracer records: a texture (and an interior with its media) per
// texture material, a rainbow per rainbow material and a sky sphere per sky sphere material,
// kept in caches keyed by material name until the next conversion.

#include <string>
#include <vector>

#include "framework/string_map.h"
#include "materials/material_tree.h"

namespace tracer {
struct Texture;
struct Interior;
struct Media;
struct Rainbow;
struct SkySphere;
}  // namespace tracer

namespace materials {

class TextureTreeParser {
public:
    TextureTreeParser();
    ~TextureTreeParser();
    TextureTreeParser(const TextureTreeParser&) = delete;
    TextureTreeParser& operator=(const TextureTreeParser&) = delete;

    // The one parser of the process.
    static TextureTreeParser& instance();

    // The tree that ConvertAll reads; it must outlive the conversion.
    void SetTree(const MaterialTree* tree) { tree_ = tree; }
    // Clears the caches, then converts every root material of the tree. A material whose
    // conversion ends in a tracer error (a missing image, a rainbow's bad vectors) leaves
    // nothing behind; the others are converted all the same.
    void ConvertAll();
    void ConvertAll(const MaterialTree& tree) {
        SetTree(&tree);
        ConvertAll();
    }
    // Releases every cached record and empties the caches.
    void ClearCaches();

    // The cached texture or interior with one more reference (the caller releases it with
    // destroy_texture / release_interior), or null.
    tracer::Texture* GetTexture(const std::string& name);
    tracer::Interior* GetInterior(const std::string& name);

    // Cached rainbows, sky spheres and named media, owned by the parser (null when absent).
    const tracer::Rainbow* FindRainbow(const std::string& name) const;
    const tracer::SkySphere* FindSkySphere(const std::string& name) const;
    const tracer::Media* FindMedia(const std::string& name) const;
    // The names of the cached named media, sorted, for a chooser to offer.
    std::vector<std::string> MediaNames() const;
    // Copies for a render to own (null when absent).
    tracer::Rainbow* CopyRainbow(const std::string& name) const;
    tracer::SkySphere* CopySkySphere(const std::string& name) const;
    tracer::Media* CopyMedia(const std::string& name) const;

    // A plain texture with a default pigment, no normal and the default finish; the source of
    // missing block-pattern entries.
    const tracer::Texture* default_texture() const { return default_texture_; }

private:
    // Drops the named-media entries that point into the interior.
    void forget_media_of(const tracer::Interior* interior);

    const MaterialTree* tree_ = nullptr;
    tracer::Texture* default_texture_ = nullptr;
    framework::StringMap<tracer::Texture*> textures_;
    framework::StringMap<tracer::Interior*> interiors_;
    framework::StringMap<tracer::Media*> named_media_;  // not owned: the media of cached interiors
    framework::StringMap<tracer::Rainbow*> rainbows_;
    framework::StringMap<tracer::SkySphere*> sky_spheres_;
};

}  // namespace materials
