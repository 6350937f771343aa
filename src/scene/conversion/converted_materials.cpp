#include "scene/conversion/converted_materials.h"

#include "materials/texture_tree_parser.h"

namespace scene {

tracer::Texture* ConvertedMaterials::GetTexture(const std::string& name) const {
    return materials::TextureTreeParser::instance().GetTexture(name);
}

tracer::Interior* ConvertedMaterials::GetInterior(const std::string& name) const {
    return materials::TextureTreeParser::instance().GetInterior(name);
}

}  // namespace scene
