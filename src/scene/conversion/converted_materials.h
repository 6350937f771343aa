#pragma once
// The materials the material system converted: the process-wide parser's caches, read by the
// scene conversion through the same seam as any other source.

#include "scene/conversion/material_source.h"

namespace scene {

class ConvertedMaterials : public MaterialSource {
public:
    tracer::Texture* GetTexture(const std::string& name) const override;
    tracer::Interior* GetInterior(const std::string& name) const override;
    tracer::Media* CopyMedia(const std::string& name) const override;
    tracer::Rainbow* CopyRainbow(const std::string& name) const override;
    tracer::SkySphere* CopySkySphere(const std::string& name) const override;
};

}  // namespace scene
