/*
 * Answers the scene conversion's material lookups from the process-wide TextureTreeParser: each
 * method hands the name straight to the parser's instance, so textures and interiors come back
 * with one more reference, while media, rainbows and sky spheres come back as copies the caller
 * owns, or null.
 */
#include "scene/conversion/converted_materials.h"

#include "materials/texture_tree_parser.h"

namespace scene {

tracer::Texture* ConvertedMaterials::GetTexture(const std::string& name) const {
    return materials::TextureTreeParser::instance().GetTexture(name);
}

tracer::Interior* ConvertedMaterials::GetInterior(const std::string& name) const {
    return materials::TextureTreeParser::instance().GetInterior(name);
}

tracer::Media* ConvertedMaterials::CopyMedia(const std::string& name) const {
    return materials::TextureTreeParser::instance().CopyMedia(name);
}

tracer::Rainbow* ConvertedMaterials::CopyRainbow(const std::string& name) const {
    return materials::TextureTreeParser::instance().CopyRainbow(name);
}

tracer::SkySphere* ConvertedMaterials::CopySkySphere(const std::string& name) const {
    return materials::TextureTreeParser::instance().CopySkySphere(name);
}

}  // namespace scene
