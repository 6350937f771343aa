#include "engine/view/pick_ray.h"

#include <GL/glu.h>

#include "engine/view/camera.h"
#include "engine/view/viewport.h"

namespace engine {

KRay pick_ray(const KCamera& camera, const KViewport& viewport, float x, float y) {
    const KMatrix view = camera.view_matrix();
    const KMatrix projection = camera.projection_matrix();
    GLdouble model[16], project[16];
    for (int i = 0; i < 16; ++i) {
        model[i] = view[i];
        project[i] = projection[i];
    }
    const KPixelRect rect = viewport.pixel_rect();
    const GLint pixels[4] = {rect.x, rect.y, rect.width, rect.height};
    // Window y runs downwards, GL's upwards.
    const double window_y = static_cast<double>(viewport.window_height()) - y;
    GLdouble nx = 0, ny = 0, nz = 0, fx = 0, fy = 0, fz = 0;
    gluUnProject(x, window_y, 0.0, model, project, pixels, &nx, &ny, &nz);
    gluUnProject(x, window_y, 0.5, model, project, pixels, &fx, &fy, &fz);
    const KVector origin{float(nx), float(ny), float(nz)};
    const KVector second{float(fx), float(fy), float(fz)};
    return {origin, normalise(second - origin)};
}

}  // namespace engine
