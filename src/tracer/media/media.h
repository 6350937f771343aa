#pragma once
// Participating media: volumes that absorb, emit and scatter light, inside hollow interiors
// and in the scene's atmosphere. This file holds the records and their completion before a
// render; a list of media is linked through next_media.

#include <cstdint>

#include "tracer/math/colour.h"
#include "tracer/math/transform.h"

namespace tracer {

struct Pigment;

// Media::scattering_type.
inline constexpr int kIsotropicScattering = 1;
inline constexpr int kMieHazyScattering = 2;
inline constexpr int kMieMurkyScattering = 3;
inline constexpr int kRayleighScattering = 4;
inline constexpr int kHenyeyGreensteinScattering = 5;

// Media::sample_method.
inline constexpr int kUniformRandomSampling = 1;
inline constexpr int kStratifiedSampling = 2;
inline constexpr int kRecursiveSampling = 3;

struct Media {
    std::int32_t scattering_type = kIsotropicScattering;
    std::int32_t intervals = 10;
    std::int32_t min_samples = 1;
    std::int32_t max_samples = 1;
    std::int32_t sample_method = kUniformRandomSampling;
    double jitter = 0.0;
    std::int32_t is_constant = 0;  // set by post_media: no density pigment
    double eccentricity = 0.0;
    double scattering_extinction = 1.0;
    std::int32_t has_absorption = 0;  // the four flags are set by post_media
    std::int32_t has_emission = 0;
    std::int32_t has_extinction = 0;
    std::int32_t has_scattering = 0;
    Colour absorption;
    Colour emission;
    Colour extinction;  // computed by post_media
    Colour scattering;
    double ratio = 0.9;
    double confidence = 0.9;
    double variance = 1.0 / 128.0;
    double* sample_thresholds = nullptr;  // max_samples entries, computed by post_media
    double aa_threshold = 0.1;
    std::int32_t aa_level = 3;
    std::int32_t photons_ignored = 0;
    Pigment* density = nullptr;  // chain multiplied together; none means density 1
    Media* next_media = nullptr;
};

Media* create_media();  // the defaults above
// Deep copy of one record: density chain and threshold list included; next_media is left
// empty. Null gives null.
Media* copy_media(const Media* media);
// Copies a whole list in order. Null gives null.
Media* copy_media_list(const Media* list);
// Frees the whole list from this record on, with densities and thresholds. Accepts null.
void destroy_media(Media* list);
// Applies the transform to every density pigment of every record of the list.
void transform_media(Media* list, const Transform& transform);
// Completes every record of the list before rendering: extinction, the has-flags, constancy,
// the sample thresholds and the density pigments.
void post_media(Media* list);

// The value x with P(chi-square > x) = probability for the given degrees of freedom. Degrees
// below 1 or a probability outside [0, 1] are a fatal error.
double chdtri(double degrees_of_freedom, double probability);

}  // namespace tracer
