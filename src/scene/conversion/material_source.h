#pragma once
// Where the scene conversion finds an item's material: the texture and the interior kept under
// a material name, each one more reference for the caller (null for none); and the scene's
// named media, rainbow and sky sphere, each a copy the caller owns (null for none). The default
// source knows no materials, so every item renders with the tracer's default texture.

#include <string>

namespace tracer {
struct Texture;
struct Interior;
struct Media;
struct Rainbow;
struct SkySphere;
}  // namespace tracer

namespace scene {

class MaterialSource {
public:
    virtual ~MaterialSource() = default;
    virtual tracer::Texture* GetTexture(const std::string& name) const = 0;
    virtual tracer::Interior* GetInterior(const std::string& name) const = 0;
    virtual tracer::Media* CopyMedia(const std::string&) const { return nullptr; }
    virtual tracer::Rainbow* CopyRainbow(const std::string&) const { return nullptr; }
    virtual tracer::SkySphere* CopySkySphere(const std::string&) const { return nullptr; }
};

class NoMaterials : public MaterialSource {
public:
    tracer::Texture* GetTexture(const std::string&) const override { return nullptr; }
    tracer::Interior* GetInterior(const std::string&) const override { return nullptr; }
};

}  // namespace scene
