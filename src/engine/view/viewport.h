#pragma once
// A viewport: a rectangle of a render target showing one scene through one camera, with its
// clear colour, display mode and grid. The panes each own one, registered in the engine.
// Rendering a viewport draws one frame of it: clear, grid, entities with their selection
// brackets, the active tool's handles and the axis triad.

#include <string_view>

#include "engine/math/colour.h"
#include "engine/math/vector.h"

namespace engine {

class KCamera;
class KEntity;
class KRenderDevice;
class KRenderTarget;
class KScene;
class KSceneSelector;

struct KViewportRect {
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
};

// Pixels, lower-left origin.
struct KPixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

class KViewport {
public:
    static constexpr int kTriadSize = 50;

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

    // The rectangle in pixels: the fractions of the target's size when relative.
    KPixelRect pixel_rect() const;
    // Height of the window the viewport lies in (the rectangle's own without a target).
    int window_height() const;
    // Grid axes by camera name: "Top" xy, "Front" xz, "Left" and "Right" yz, others xy.
    void set_grid_axes_for(std::string_view camera_name);
    // Draws one frame of the viewport; with no camera only the clear colour.
    virtual void render(KRenderDevice& device);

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

private:
    void draw_grid(KRenderDevice& device) const;
    void draw_entity(KRenderDevice& device, KEntity& entity);
    void draw_tool(KRenderDevice& device);
    void draw_axis_triad(KRenderDevice& device, const KPixelRect& rect) const;
};

}  // namespace engine
