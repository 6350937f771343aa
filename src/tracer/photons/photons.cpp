/*
 * Builds the photon maps before the pixels are traced. Unless a photon file loads, each light that
 * is not shadowless shoots rings of photons from its centre at the bounding sphere of each photon
 * target, and the shading stores them through store_surface_photon and store_media_photon. The
 * thread record's PhotonShooting carries the current light, target, angular step and travelled
 * distance from shoot_at_target to those store calls, which use them to weight each photon.
 * PhotonPass switches the globals into photon mode for the shooting only. Afterwards the maps are
 * balanced, their gather radii estimated, and they may be written to the photon file.
 */
#include "tracer/photons/photons.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "tracer/core/messages.h"
#include "tracer/lights/light_source.h"
#include "tracer/objects/object.h"
#include "tracer/photons/photon_file.h"
#include "tracer/photons/photon_map.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_host.h"
#include "tracer/render/render_state.h"

namespace tracer {

namespace {

constexpr double kPi = std::numbers::pi;

void show_status(const char* text) {
    // Does nothing when there is no host or the host has no status callback.
    RenderHost* host = g_frame.host;
    if (host != nullptr && host->status_text != nullptr) host->status_text(host, text);
}

// Off wins over on: with the on bit in the light's flags and the off bit in the object's, the
// union holds both and the result is false.
bool in_effect(std::uint32_t light_flags, std::uint32_t object_flags, std::uint32_t on, std::uint32_t off) {
    const std::uint32_t both = light_flags | object_flags;
    return (both & on) != 0 && (both & off) == 0;
}

// Photon mode for the length of the shooting, with the photon trace limits; restored however
// the shooting ends, so a fatal error leaves the next render as it should find it.
class PhotonPass {
public:
    // All three values are saved before any is overridden; a photon limit of −1 or a negative
    // bailout keeps the scene's value.
    PhotonPass()
        : trace_level_(g_options.max_trace_level),
          bailout_(g_options.adc_bailout),
          highest_(thread_state().highest_trace_level) {
        const PhotonOptions& o = g_options.photon;
        if (o.max_trace_level >= 0) g_options.max_trace_level = o.max_trace_level;
        if (o.bailout >= 0.0) g_options.adc_bailout = o.bailout;
        g_photon_pass = true;
    }
    // Also clears the PhotonShooting record, so no light or target pointer is left in it once the
    // pass ends.
    ~PhotonPass() {
        g_options.max_trace_level = trace_level_;
        g_options.adc_bailout = bailout_;
        g_photon_pass = false;
        thread_state().photon_shooting = PhotonShooting{};
        // Photons bouncing to the limit leave no black spots in the picture to warn about.
        thread_state().highest_trace_level = highest_;
    }
    // Copying is deleted because each copy's destructor would restore the globals again.
    PhotonPass(const PhotonPass&) = delete;
    PhotonPass& operator=(const PhotonPass&) = delete;

private:
    int trace_level_;
    double bailout_;
    int highest_;
};

// Scales tracer_rand's result by 1/32767; used for the jitter and the ring start offsets.
double fraction() { return tracer_rand() / 32767.0; }

// Hermite ramp between lo and hi: for lo 0.8, hi 0.9 and x 0.85, t is 0.5 and the result is 0.5.
double smoothstep(double lo, double hi, double x) {
    if (x < lo) return 0.0;
    if (x >= hi) return 1.0;
    const double t = (x - lo) / (hi - lo);
    return t * t * (3.0 - 2.0 * t);
}

// Only spot lights weaken off their axis. c is the cosine to the light's direction, raised to the
// tightness and, when radius is positive, scaled by a smoothstep that compares c itself with
// falloff and radius; directions behind the spot give 0.
double emission(const LightSource* light, const Vector3& direction) {
    if (light->light_type != kSpotLight) return 1.0;
    const double c = dot(direction, light->direction);
    if (c <= 0.0) return 0.0;
    double e = std::pow(c, light->tightness);
    if (light->radius > 0.0) e *= smoothstep(light->falloff, light->radius, c);
    return e;
}

// v rotated about the unit axis by angle.
Vector3 rotate_about(const Vector3& v, const Vector3& axis, double angle) {
    // Rodrigues' formula: the part of v along the axis is kept and the rest turns by angle.
    const double c = std::cos(angle), s = std::sin(angle);
    return v * c + cross(axis, v) * s + axis * (dot(axis, v) * (1.0 - c));
}

// The interiors the light sits in, which every photon of the light starts inside.
void light_interiors(const LightSource* light, Ray& ray) {
    // Starts empty; light-source objects are skipped, so a light's own shape never counts as an
    // interior around it.
    ray.index = -1;
    for (SceneObject* object = g_scene.object_list; object != nullptr; object = object->next) {
        if (object->interior == nullptr || (object->type & kTypeLightSource)) continue;
        if (!inside_object(light->centre, object)) continue;
        // Checked before the pre-increment, so at most kMaxContainingInteriors − 1 interiors are
        // stored before the fatal error.
        if (ray.index >= kMaxContainingInteriors - 2) fatal_error("Too many nested objects");
        ray.interiors[++ray.index] = object->interior;
    }
}

void store(PhotonMap& map, const Vector3& point, const Ray& ray, const Colour& colour, double distance) {
    // The colour is scaled by distance² × step², the area one ring cell covers at that distance:
    // travelled 10 with step 0.01 gives 0.01.
    const double step = thread_state().photon_shooting.step;
    const double scale = distance * distance * step * step;
    Photon& photon = add_photon(map);
    photon.position[0] = float(point.x);
    photon.position[1] = float(point.y);
    photon.position[2] = float(point.z);
    pack_photon_colour(photon.colour, scale_colour(colour, scale));
    // The stored direction points from the landing point towards the arriving ray's origin.
    pack_photon_direction(photon, normalize(ray.origin - point));
}

// Runs after the maps are filled or loaded; empty maps are left alone, and only the media map is
// passed true.
void prepare_for_gathering() {
    RenderFrame& f = g_frame;
    if (f.surface_photons.count > 0) estimate_gather_radius(f.surface_photons, false);
    if (f.global_photons.count > 0) estimate_gather_radius(f.global_photons, false);
    if (f.media_photons.count > 0) estimate_gather_radius(f.media_photons, true);
}

void print_statistics() {
    const RenderFrame& f = g_frame;
    notice_message("Photon maps: %ld photons shot, %d surface photons, %d media photons.\n", f.photons_shot,
                   f.surface_photons.count, f.media_photons.count);
    if (f.surface_photons.count > 0)
        notice_message("Surface photon gather radius: %g\n", f.surface_photons.gather_radius);
    if (f.media_photons.count > 0) notice_message("Media photon gather radius: %g\n", f.media_photons.gather_radius);
}

// Steps 3 and 4 of the build: the count pass when a count is wanted, then the shooting.
void shoot_all() {
    // A non-const reference, because the count pass rewrites surface_spacing in the render options
    // themselves.
    PhotonOptions& o = g_options.photon;
    // Visits each light that is not shadowless with each photon-target object that is not itself a
    // light source, in list order; with a non-null estimate shoot_at_target only adds to it.
    auto for_each_pair = [](double* estimate) {
        for (LightSource* light = g_scene.light_list; light != nullptr; light = light->next_light) {
            if (light->light_type == kShadowlessLight) continue;
            for (SceneObject* object = g_scene.object_list; object != nullptr; object = object->next)
                if ((object->flags & kPhotonTargetFlag) && !(object->type & kTypeLightSource))
                    shoot_at_target(light, object, estimate);
        }
    };
    // The photon count per target grows with 1/spacing², so the spacing is scaled by the square
    // root of estimate over the wanted count: an estimate of 40000 for a count of 10000 doubles
    // the spacing and leaves about 10000 photons.
    if (o.surface_count > 0) {
        double estimate = 0.0;
        for_each_pair(&estimate);
        // Without any target the estimate is 0 and the spacing stays as it is.
        if (estimate > 0.0) o.surface_spacing *= std::sqrt(estimate / o.surface_count);
    }
    // The negated comparison also catches NaN, which a zero spacing becomes after the rescaling
    // above (0 × ∞).
    if (!(o.surface_spacing > 0.0) || !std::isfinite(o.surface_spacing)) {
        warning(0, "Photon spacing must be greater than 0; no photons are shot.");
        return;
    }
    // The real pass reads the spacing as the count pass may have rescaled it.
    for_each_pair(nullptr);
}

}  // namespace

bool reflection_photons_in_effect(std::uint32_t light_flags, std::uint32_t object_flags) {
    return in_effect(light_flags, object_flags, kPhotonReflectionOnFlag, kPhotonReflectionOffFlag);
}

bool refraction_photons_in_effect(std::uint32_t light_flags, std::uint32_t object_flags) {
    return in_effect(light_flags, object_flags, kPhotonRefractionOnFlag, kPhotonRefractionOffFlag);
}

void check_photon_flags(SceneObject*, std::uint32_t) {
    // Only objects that pass photons through to their parts would need their flags spread;
    // every object of this system is a single shape, so the flags stay as the builder set them.
}

void init_photons() {
    // With photon mapping off nothing is allocated.
    if (!g_options.photons) return;
    RenderFrame& f = g_frame;
    init_photon_map(f.surface_photons, 2);
    init_photon_map(f.global_photons, 1);
    init_photon_map(f.media_photons, 1);
    // The gather lists are sized by max_gather_count.
    prepare_photon_gather(g_state.photon_gather, g_options.photon.max_gather_count);
}

void free_photons() {
    RenderFrame& f = g_frame;
    free_photon_map(f.surface_photons);
    free_photon_map(f.global_photons);
    free_photon_map(f.media_photons);
    release_photon_gather(g_state.photon_gather);
    // Clearing the switch makes a later init_photons do nothing until the options turn photons on
    // again.
    g_options.photons = false;
}

void store_surface_photon(const Vector3& point, const Ray& ray, const Colour& colour) {
    // Weighted by the distance the photon has come so far, which the shading keeps in the thread's
    // PhotonShooting.
    store(g_frame.surface_photons, point, ray, colour, thread_state().photon_shooting.travelled);
}

void store_media_photon(const Vector3& point, const Ray& ray, const Colour& colour, double extra_distance) {
    // The media code's extra_distance is added to the travelled distance before weighting.
    store(g_frame.media_photons, point, ray, colour, thread_state().photon_shooting.travelled + extra_distance);
}

void shoot_at_target(LightSource* light, SceneObject* target, double* estimate) {
    // Nothing is shot or counted when neither kind of photon is in effect for this pair.
    const bool reflection = reflection_photons_in_effect(light->flags, target->flags);
    const bool refraction = refraction_photons_in_effect(light->flags, target->flags);
    if (!reflection && !refraction) return;

    // The target is approximated by the sphere around its bounding box: centre at the box middle,
    // radius half the diagonal.
    const BoundingBox& box = target->bounding_box;
    const Vector3 lengths{box.lengths[0], box.lengths[1], box.lengths[2]};
    const Vector3 centre = Vector3{box.corner[0], box.corner[1], box.corner[2]} + lengths * 0.5;
    const double radius = 0.5 * length(lengths);
    Vector3 d = centre - light->centre;
    double distance = length(d);
    // A light at the box centre gets the z axis as its aim, so the normalization never divides by
    // zero.
    d = distance > 0.0 ? d * (1.0 / distance) : Vector3{0.0, 0.0, 1.0};
    // u is a unit vector perpendicular to d; the first form vanishes when d is nearly ±z, so then
    // the second, also orthogonal to d, is used.
    Vector3 u = std::fabs(std::fabs(d.z) - 1.0) >= 0.1 ? normalize(Vector3{d.y, -d.x, 0.0})
                                                       : normalize(Vector3{-d.z, 0.0, d.x});
    const double spacing = target->photon_spacing_multiplier * g_options.photon.surface_spacing;

    if (estimate != nullptr) {
        // Count pass: disc area over spacing², ×4.5 with both kinds on, ×2 with refraction alone,
        // then halved; radius 5 and spacing 0.5 with reflection only add about 314 / 2 = 157.
        double n = kPi * (radius / spacing) * (radius / spacing);
        if (reflection && refraction) n *= 1.5;
        if (refraction) n *= reflection ? 3.0 : 2.0;
        *estimate += n / 2.0;
        return;
    }

    // Half-angle of the cone towards the sphere, or π (the whole sphere) when the light is inside
    // it; radius 1 at distance 10 gives atan 0.1, about 0.0997.
    double extent = radius <= distance ? std::atan2(radius / distance, 1.0) : kPi;
    // A light at the centre uses fixed axes and takes the radius as its distance, so the step
    // below does not divide by zero when the radius is not zero.
    if (distance < 1e-10) {
        d = {0.0, 0.0, 1.0};
        u = {0.0, 1.0, 0.0};
        distance = radius;
    }
    // step is the spacing seen from the light as a tangent and angle_step the matching angle:
    // spacing 0.1 at distance 10 gives about 0.01 for both.
    const double step = spacing / distance;
    const double angle_step = std::atan2(step, 1.0);
    // Guards the ring loop: an angle step that is zero, negative or NaN would never advance phi.
    if (!(angle_step > 0.0) || !std::isfinite(extent)) return;

    RenderThreadState& state = thread_state();
    PhotonShooting& shooting = state.photon_shooting;
    // Set for the rest of this pair's shooting, where store reads the step.
    shooting.light = light;
    shooting.target = target;
    shooting.step = step;

    Ray start;
    start.origin = light->centre;
    // Every photon copies this start ray, so the interiors around the light are found once per
    // pair.
    light_interiors(light, start);

    const double jitter = g_options.photon.jitter;
    // Baseline for counting the surface photons this pair stores, for the status and progress
    // texts.
    const int stored_before = g_frame.surface_photons.count;
    long shot = 0;
    bool reached = false;
    for (double phi = 0.0; phi < extent; phi += angle_step) {
        // The azimuth step keeps neighbours on a ring about angle_step apart; at phi 0 the step is
        // a full turn, so that ring is a single photon along d.
        const double azimuth_step = phi < 1e-10 ? 2.0 * kPi : angle_step / std::sin(phi);
        // A random start within the first half step keeps the rings' first photons from lining up.
        const double psi0 = -kPi + fraction() * azimuth_step / 2.0;
        shooting.target_hit = false;
        // The bound stops half a step short of a full turn, so the last photon does not fall on
        // the first.
        for (double psi = psi0; psi < psi0 + 2.0 * kPi - azimuth_step / 2.0; psi += azimuth_step) {
            // Each angle moves by up to ±jitter/2 of its step: jitter 0.4 gives ±0.2 steps.
            const double psi_j = psi + (fraction() - 0.5) * azimuth_step * jitter;
            const double phi_j = phi + (fraction() - 0.5) * angle_step * jitter;
            // d is tilted by phi_j towards −u, then turned about d by psi_j.
            const Vector3 tilted = d * std::cos(phi_j) - u * std::sin(phi_j);
            const Vector3 direction = normalize(rotate_about(tilted, d, psi_j));
            const double e = emission(light, direction);
            // Directions the spot barely lights are neither traced nor counted as shot.
            if (e < 0.00001) continue;
            Colour colour = scale_colour(light->colour, e);
            colour.filter = colour.transmit = 0.0f;

            Ray ray;
            assign_ray(ray, start);
            ray.direction = direction;
            // Each photon restarts the trace depth, the reflection flag and the travelled
            // distance.
            state.trace_level = 1;
            state.in_reflection = false;
            shooting.travelled = 0.0;
            trace_ray(&ray, colour, 1.0);
            ++g_frame.photons_shot;

            if (++shot % 100 == 0) {
                status_message("\rBuilding Photon Maps... this=%d, total=%d, m=%d, area %d, %d",
                               g_frame.surface_photons.count - stored_before, g_frame.surface_photons.count,
                               g_frame.media_photons.count, 1, 1);
                // A render cancelled while photons are shot stops here rather than after them.
                check_abort();
            }
        }
        // target_hit is cleared before each ring. Rings before the first hit never end the loop;
        // after one, the first missing ring with phi past autostop × extent does, e.g. past 0.05
        // for extent 0.1 and autostop 0.5.
        if (shooting.target_hit)
            reached = true;
        else if (reached && g_options.photon.autostop * extent < phi)
            break;
    }

    RenderHost* host = g_frame.host;
    // The host's progress callback receives this pair's surface photon count and the total.
    if (host != nullptr && host->progress_text != nullptr) {
        const int mine = g_frame.surface_photons.count - stored_before;
        const int total = g_frame.surface_photons.count;
        char text[96];
        std::snprintf(text, sizeof text, "Building Photon Maps... this=%d, total=%d, m=%d", mine, total,
                      g_frame.media_photons.count);
        host->progress_text(host, text, mine, total);
    }
}

void build_photon_maps() {
    PhotonOptions& o = g_options.photon;
    RenderFrame& f = g_frame;
    // Loading needs both a file name and the load switch.
    if (!o.file_name.empty() && o.load) {
        status_message("\nLoading Photon Maps...");
        show_status("Loading Photon Maps");
        std::string error;
        // On success the maps are used as read: no shooting and no balancing, only the gather
        // radii and the statistics.
        if (read_photon_file(o.file_name, f.surface_photons, f.global_photons, f.media_photons, error)) {
            prepare_for_gathering();
            print_statistics();
            return;
        }
        // A damaged or missing file costs the saved time, not the render.
        warning(0, "Could not load photon map (%s): %s. The photons are shot instead.", o.file_name.c_str(),
                error.c_str());
    }

    status_message("\nBuilding Photon Maps...");
    show_status("Building Photon Maps");
    // Every render shoots the same photons.
    tracer_srand(0);
    {
        // The pass's scope closes before balancing, so the trace limits and photon mode are back
        // to normal for the rest of the build.
        PhotonPass pass;
        shoot_all();
    }

    // Only maps that hold photons are balanced.
    if (f.surface_photons.count > 0) balance_photon_map(f.surface_photons);
    if (f.global_photons.count > 0) balance_photon_map(f.global_photons);
    if (f.media_photons.count > 0) balance_photon_map(f.media_photons);
    prepare_for_gathering();
    print_statistics();

    // Saving needs a file name with load off, so photons shot after a failed load are not written
    // to that file.
    if (!o.file_name.empty() && !o.load) {
        if (f.surface_photons.count + f.global_photons.count + f.media_photons.count == 0) {
            warning(0, "Could not save photon map - no photons!");
        } else {
            status_message("\nSaving Photon Maps...");
            show_status("Saving Photon Maps");
            if (!write_photon_file(o.file_name, f.surface_photons, f.global_photons, f.media_photons))
                warning(0, "Could not save photon map.");
        }
    }
}

}  // namespace tracer
