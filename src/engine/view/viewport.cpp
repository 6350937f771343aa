/*
 * Turns a viewport's rectangle into pixels and draws one frame of it through a KRenderDevice.
 * render works in a fixed order. It gets the pixel rectangle and refits the camera's aspect. Each
 * visible entity of the scene's opaque and transparent lists sorts itself into two local lists
 * through collect. Then the device is set up, the lights and optional grid are drawn, the opaque
 * entities come before the transparent ones, and the tool handles and axis triad come last with
 * lighting and depth test off. draw_tool lends the active tool this pane's camera only while its
 * handles are drawn.
 */
#include "engine/view/viewport.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_device.h"
#include "engine/render/render_target.h"
#include "engine/scene/material.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_selector.h"
#include "engine/scene/vertex_buffer.h"
#include "engine/view/camera.h"

namespace engine {

// Relative fractions scale by the target's size and truncate: 0.5 × 0.5 on an 800 × 600 target
// gives 400 × 300. With no target, a relative rectangle collapses to zero size.
KPixelRect KViewport::pixel_rect() const {
    if (!relative) {
        return {int(absolute_rect.x), int(absolute_rect.y), int(absolute_rect.width),
                int(absolute_rect.height)};
    }
    const float width = target ? float(target->width()) : 0.0f;
    const float height = target ? float(target->height()) : 0.0f;
    return {int(relative_rect.x * width), int(relative_rect.y * height),
            int(relative_rect.width * width), int(relative_rect.height * height)};
}

// Without a target this is the rectangle's top edge, e.g. y 10 and height 200 give 210; pick_ray
// subtracts window y from it to turn y upwards.
int KViewport::window_height() const {
    if (target) return target->height();
    const KPixelRect rect = pixel_rect();
    return rect.y + rect.height;
}

void KViewport::set_grid_axes_for(std::string_view name) {
    if (name == "Front") {
        grid_axis_u = {1, 0, 0};
        grid_axis_v = {0, 0, 1};
    } else if (name == "Left" || name == "Right") {
        grid_axis_u = {0, 1, 0};
        grid_axis_v = {0, 0, 1};
    } else {
        // Any name not matched above, "Top" included, gets the xy plane.
        grid_axis_u = {1, 0, 0};
        grid_axis_v = {0, 1, 0};
    }
}

void KViewport::render(KRenderDevice& device) {
    const KPixelRect rect = pixel_rect();
    if (camera == nullptr) {
        device.set_viewport(rect.x, rect.y, rect.width, rect.height, true);
        if (clear) device.clear(clear_colour);
        return;
    }
    // Only relative viewports follow their target's shape; the height test avoids dividing by
    // zero.
    if (relative && rect.height > 0) camera->set_aspect(float(rect.width) / float(rect.height));

    KEntityList opaque, transparent;
    if (scene) {
        for (const KEntityList* list : {&scene->opaque(), &scene->transparent()}) {
            for (KEntity* entity : *list) {
                if (entity->visible()) entity->collect(*camera, opaque, transparent);
            }
        }
    }

    device.set_polygon_mode(display_mode);
    device.force_material();
    device.set_viewport(rect.x, rect.y, rect.width, rect.height, true);
    device.load_camera(*camera);
    if (clear) device.clear(clear_colour);
    // The scene's lights take their slots (by name) before the slots are set up under the
    // view matrix just loaded, so that their positions stay in world space.
    if (scene)
        scene->lights().for_each(
            [&](const std::string&, const KLight& light) { device.add_light(light); });
    // Lights are added one per entry of the scene's light map, so a scene without lights still
    // runs the set-up.
    device.set_up_lights();

    // The grid is drawn unlit, before any entity.
    if (grid) {
        device.enable_lighting(false);
        draw_grid(device);
    }
    // Opaque entities go first so that transparent ones are drawn over what they cover.
    for (KEntity* entity : opaque) draw_entity(device, *entity);
    for (KEntity* entity : transparent) draw_entity(device, *entity);

    // With depth testing off, nothing drawn in the scene can hide the tool handles or the triad.
    device.enable_lighting(false);
    device.enable_depth_test(false);
    draw_tool(device);
    draw_axis_triad(device, rect);
}

void KViewport::draw_grid(KRenderDevice& device) const {
    const float e = grid_extent;
    const KVector& u = grid_axis_u;
    const KVector& v = grid_axis_v;
    device.draw_line(-e * u, e * u, axis_colour);
    device.draw_line(-e * v, e * v, axis_colour);
    // The negated test also rejects NaN. A spacing of zero or less would make t never exceed the
    // extent, and the loop below would not end.
    if (!(grid_spacing > 0.0f)) return;
    // Two walks over the same lines: the major ones first, then the others.
    for (bool major_walk : {true, false}) {
        for (int k = 1;; ++k) {
            const float t = float(k) * grid_spacing;
            if (t > e) break;
            // With extent 10, spacing 1 and interval 2, lines sit at ±1 … ±10 and even k are
            // major. An interval of zero or less makes every line minor. A line at exactly the
            // extent is still drawn, since the loop stops only once t exceeds it.
            const bool major = major_interval > 0 && k % major_interval == 0;
            if (major != major_walk) continue;
            const KColour& colour = major ? major_colour : minor_colour;
            for (float side : {t, -t}) {
                device.draw_line(side * v - e * u, side * v + e * u, colour);
                device.draw_line(side * u - e * v, side * u + e * v, colour);
            }
        }
    }
}

void KViewport::draw_entity(KRenderDevice& device, KEntity& entity) {
    // The push and pop keep one entity's world matrix from carrying over into the next entity's
    // drawing.
    device.push_model_view();
    if (entity.draws_itself()) {
        entity.draw_custom(device, this);
    } else {
        device.multiply_model_view(entity.world_matrix());
        // The entity's limit caps the pane's mode. Once changed, the device keeps that mode, and
        // the next entity is compared against it.
        const int mode = std::min(entity.display_mode_limit(), display_mode);
        if (mode != device.polygon_mode()) device.set_polygon_mode(mode);
        KVertexBuffer* buffer = entity.vertex_buffer();
        KMaterial* material = entity.material();
        if (buffer && material) {
            int pass = 0;
            int layers_left = 0;
            // apply_material returns how many layers remain after the given pass. The buffer is
            // drawn once per pass and at least once.
            do {
                layers_left = device.apply_material(*material, pass++);
                device.draw_buffer(*buffer);
            } while (layers_left > 0);
        } else if (buffer) {
            device.draw_buffer(*buffer);
        }
        KEntity* box = entity.selection_box();
        // The bracket is drawn under the entity's world matrix, which is still multiplied in.
        if (entity.is_selected() && box && box->vertex_buffer()) {
            if (box->material()) device.apply_material(*box->material(), 0);
            device.draw_buffer(*box->vertex_buffer());
        }
    }
    device.pop_model_view();
}

void KViewport::draw_tool(KRenderDevice& device) {
    if (selector == nullptr || selector->active_tool() == nullptr) return;
    KTool& tool = *selector->active_tool();
    // Each pane sizes the handles with its own camera; the pane that delivers pointer events
    // gets the tool back with its camera before each one.
    tool.set_view(camera, this);
    tool.draw_handles(device);
    // The selector's camera and viewport are restored so that pointer handling does not keep this
    // pane's camera.
    tool.set_view(selector->camera(), selector->viewport());
}

void KViewport::draw_axis_triad(KRenderDevice& device, const KPixelRect& rect) const {
    // The triad gets a kTriadSize-pixel square at the pane's lower-left corner.
    device.set_viewport(rect.x, rect.y, kTriadSize, kTriadSize, false);
    const KVector d = normalise(camera->direction());
    KCamera unit("unit");
    // The unit camera sits one unit back from the origin along the main camera's direction and
    // uses the same up, so the axes turn with the view but ignore its pan and zoom.
    unit.set_position(-d);
    unit.set_direction(d);
    unit.set_up(camera->up());
    unit.set_projection(60.0f, 1.0f, 0.7f, 3.0f);
    device.load_camera(unit);
    device.draw_line({0, 0, 0}, {1, 0, 0}, {1, 0, 0, 1});
    device.draw_line({0, 0, 0}, {0, 1, 0}, {0, 1, 0, 1});
    device.draw_line({0, 0, 0}, {0, 0, 1}, {0, 0, 1, 1});
}

}  // namespace engine
