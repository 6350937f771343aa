#pragma once
// The small test scene a material is previewed in: a sphere of radius 0.5 at the origin wearing
// the material, two point lights, a checkered floor below and, for a material, a striped wall
// behind. An environment preview looks from further away and leaves the wall out, so that the
// sky sphere and the rainbow show. Runs on the render thread as the host's build_scene.

#include <string>

#include "scene/conversion/material_source.h"

namespace scene {

struct PreviewScene {
    std::string material;    // the texture and interior of the test sphere
    std::string rainbow;     // the rainbow and sky sphere of the scene, by material name
    std::string sky_sphere;
    bool environment = false;
};

// Where the preview camera stands and looks.
inline constexpr double kPreviewAngle = 50.0;
struct PreviewCameraPlace {
    double location[3];
    double look_at[3];
};
inline constexpr PreviewCameraPlace kMaterialPreviewCamera{{0.0, -2.0, 2.0}, {0.0, -0.1, 0.0}};
inline constexpr PreviewCameraPlace kEnvironmentPreviewCamera{{0.0, -10.0, 2.0}, {0.0, 0.0, 0.0}};

// Fills the tracer scene (its width and height are left as the options set them).
void build_preview_scene(const PreviewScene& preview, const MaterialSource& materials);

}  // namespace scene
