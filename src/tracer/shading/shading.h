#pragma once
// The colour of a ray/object hit: layered textures, lights and shadows, reflection and
// refraction, and the transparent-object filter used by shadow rays.

#include "tracer/math/colour.h"
#include "tracer/objects/object.h"

namespace tracer {

struct Finish;

// Quality flag bits read by the shading.
inline constexpr std::uint32_t kQualityShadows = 0x04;
inline constexpr std::uint32_t kQualityAreaLights = 0x08;
inline constexpr std::uint32_t kQualityRefraction = 0x10;
inline constexpr std::uint32_t kQualityReflection = 0x20;
inline constexpr std::uint32_t kQualityNormals = 0x40;
inline constexpr std::uint32_t kQualityMedia = 0x80;

// Adds the weighted surface colour of the nearest hit into colour (red, green, blue, transmit).
void shade_hit(Intersection* hit, Colour& colour, Ray* ray, double weight);
// Fills the current level's texture and weight lists; returns the count.
int determine_textures(Intersection* hit, double normal_dot_direction);
void do_texture_map(Colour& out, const Texture* texture, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                    double weight, Intersection* hit, bool shadow);
void shade_layers(Colour& out, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                  double weight, Intersection* hit);
// Photon mode of a plain texture: stores the arriving photon colour (when the photon was
// reflected or refracted before) and sends it on as reflected and refracted photons.
void photon_layers(Colour& colour, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                   double weight, Intersection* hit);
void shadow_layers(Colour& filter, const Texture* layers, const Vector3& point, const Vector3& raw_normal, Ray* ray,
                   Intersection* hit);
// The diffuse, phong, specular and iridescence terms of one light arriving from
// light_direction with light_colour, added to result. A shadowless light makes no highlights.
void add_light_terms(Colour& result, const Finish& finish, const Colour& layer_colour, const Vector3& point,
                     const Vector3& normal, const Ray* ray, const Vector3& light_direction, const Colour& light_colour,
                     double opacity, bool shadowless);
// Filters a light's colour through one object hit by a shadow ray.
void filter_through_object(Intersection* hit, Ray* shadow_ray, Colour& light_colour);
void reflect_ray(const Vector3& point, Ray* ray, const Vector3& normal, const Vector3& raw_normal, Colour& colour,
                 double weight);
// True when total internal reflection happened.
bool refract_ray(Interior* interior, const Vector3& point, Ray* ray, const Vector3& normal,
                 const Vector3& raw_normal, Colour& colour, double weight);

// The containing-interior list of a ray.
void copy_containing(Ray& to, const Ray& from);
void push_interior(Ray& ray, Interior* interior);
void remove_interior(Ray& ray, int index);
int find_interior(const Ray& ray, const Interior* interior);

// The metallic tint curve of a cosine: 0 head-on, 1 at grazing angles.
double metallic_curve(double cosine);
// The colour weight of sample j (1-based) of a dispersion fan of s samples.
Colour dispersion_hue(int j, int s);

// Lighting work lists, allocated once per render and freed at its end.
void initialize_lighting_lists();
void free_lighting_lists();

}  // namespace tracer
