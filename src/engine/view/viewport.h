#pragma once
// A viewport: a rectangle of a render target showing one scene through one camera, with its
// clear colour, display mode and grid. The panes each own one, registered in the engine.

#include "engine/math/colour.h"
#include "engine/math/vector.h"

namespace engine {

class KCamera;
class KRenderTarget;
class KScene;
class KSceneSelector;

struct KViewportRect {
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

class KViewport {
public:
    // relative: the rectangle is given as fractions of the target.
    KViewport(KRenderTarget* target, const KViewportRect& rect, bool relative) : target(target) {
        if (relative) {
            relative_rect = rect;
            this->relative = 1;
        } else {
            absolute_rect = rect;
        }
    }
    virtual ~KViewport() = default;

    KViewportRect absolute_rect;
    unsigned char relative = 0;
    KViewportRect relative_rect;
    KColour clear_colour{1, 1, 1, 1};
    unsigned char clear = 0;
    KCamera* camera = nullptr;
    KScene* scene = nullptr;
    KRenderTarget* target = nullptr;
    KSceneSelector* selector = nullptr;
    int display_mode = 3;
    unsigned char grid = 0;
    KVector grid_axis_u{1, 0, 0};
    KVector grid_axis_v{0, 1, 0};
    float grid_extent = 10.0f;
    float grid_spacing = 1.0f;
    int major_interval = 2;
    KColour major_colour{0.25f, 0.25f, 0.25f, 1};
    KColour minor_colour{0.34f, 0.34f, 0.34f, 1};
    KColour axis_colour{0, 0, 0, 1};
};

}  // namespace engine
