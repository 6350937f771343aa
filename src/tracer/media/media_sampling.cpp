/*
 * Integrates participating media along a ray segment for the render and, during the photon pass,
 * leaves photons in them. simulate_media and simulate_containing_media take a level of the
 * worker's scratch arrays through MediaLevelScope and hand it to integrate. integrate picks the
 * governing medium, lists the lights reaching the segment, splits the segment into lit and unlit
 * pieces, shares intervals among them and samples each interval through Sampler. Interval colours
 * are then combined front to back: each is dimmed by the extinction of the intervals before it,
 * and the incoming colour by the whole segment's. A nested call, such as a shadow ray cast while
 * sampling, takes a deeper level, so the arrays of an outer call stay intact.
 */
#include "tracer/media/media_sampling.h"

#include <algorithm>
#include <cmath>

#include "tracer/interior/interior.h"
#include "tracer/lights/light_source.h"
#include "tracer/lights/lighting.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"
#include "tracer/media/media.h"
#include "tracer/photons/photon_map.h"
#include "tracer/photons/photons.h"
#include "tracer/render/options.h"
#include "tracer/render/render.h"
#include "tracer/render/render_state.h"
#include "tracer/shading/shading.h"

namespace tracer {

namespace {

// Upper bound on the part of a segment that spot cones split or photons follow, so an unbounded
// depth still gives finite ends.
constexpr double kFarEnd = 10000000.0;

// True when every channel's magnitude is below the limit; it drops lights and photons too dim to
// matter.
bool all_below(const Colour& c, double limit) {
    return std::fabs(c.red) < limit && std::fabs(c.green) < limit && std::fabs(c.blue) < limit;
}

// Takes the next free level of the worker's media work arrays for as long as it lives.
class MediaLevelScope {
public:
    // Reuses the level at the current depth and makes a new one only when depth equals the count
    // made so far. Raising depth makes a nested scope take the next level, so scopes must end in
    // reverse order of creation, as locals do.
    MediaLevelScope() : scratch_(thread_state().media) {
        if (scratch_.depth >= int(scratch_.levels.size())) scratch_.levels.push_back(std::make_unique<MediaLevel>());
        level_ = scratch_.levels[std::size_t(scratch_.depth++)].get();
    }
    ~MediaLevelScope() { --scratch_.depth; }
    // Not copyable, so that depth is lowered exactly once for each level taken.
    MediaLevelScope(const MediaLevelScope&) = delete;
    MediaLevelScope& operator=(const MediaLevelScope&) = delete;
    MediaLevel& level() const { return *level_; }

private:
    MediaScratch& scratch_;
    MediaLevel* level_;
};

// What the media of one call share: the medium whose settings govern the sampling, and a few
// facts about all of them.
struct Governing {
    // The medium with the most intervals; on a tie the first met in list order is kept. Its
    // intervals, ratio, sample counts, method, jitter, thresholds and aa settings drive the whole
    // call.
    const Media* media = nullptr;
    bool all_constant = true;
    bool any_extinction = false;
    bool any_scattering = false;
    // Count of non-null lists, the divisor of the summed phase in add_in_scattering.
    int list_count = 0;
};

Governing find_governing(const Media* const* lists) {
    Governing g;
    for (const Media* const* list = lists; *list != nullptr; ++list) {
        ++g.list_count;
        for (const Media* m = *list; m != nullptr; m = m->next_media) {
            if (g.media == nullptr || m->intervals > g.media->intervals) g.media = m;
            // A density that starts with a solid colour does not vary along the segment.
            if (m->density != nullptr && m->density->type != kPlainPattern) g.all_constant = false;
            if (m->has_extinction) g.any_extinction = true;
            if (m->has_scattering) g.any_scattering = true;
        }
    }
    return g;
}

// Multiplies the colours of the whole density chain per channel, starting from 1, so a medium with
// no density has density 1. For example, red values 0.5 and 0.4 give a red density of 0.2.
void density_at(const Media& media, const Vector3& point, double out[3]) {
    out[0] = out[1] = out[2] = 1.0;
    for (const Pigment* p = media.density; p != nullptr; p = p->next) {
        Colour c;
        compute_pigment(c, p, point, nullptr);
        out[0] *= c.red;
        out[1] *= c.green;
        out[2] *= c.blue;
    }
}

// The media's coefficients at a point, each weighted by its density, added to the sums asked for.
void add_coefficients(const Media* const* lists, const Vector3& point, double extinction[3], double emission[3],
                      double scattering[3]) {
    // Extinction is always summed, but emission and scattering only when their array is given,
    // which lets shadow sampling skip them. The arrays are added to, so callers zero them first.
    for (const Media* const* list = lists; *list != nullptr; ++list)
        for (const Media* m = *list; m != nullptr; m = m->next_media) {
            double density[3];
            density_at(*m, point, density);
            for (int k = 0; k < 3; ++k) {
                extinction[k] += density[k] * m->extinction[k];
                if (emission != nullptr) emission[k] += density[k] * m->emission[k];
                if (scattering != nullptr) scattering[k] += density[k] * m->scattering[k];
            }
        }
}

// Whether a point lies within a spot light's falloff cone (on the side the light faces).
bool inside_spot_cone(const LightSource& light, const Vector3& point) {
    const Vector3 w = point - light.centre;
    const double distance = length(w);
    // A point at the light's centre has no offset to test and is taken as inside.
    if (distance == 0.0) return true;
    return dot(light.direction, w) >= light.falloff * distance;
}

// The part of [0, depth] of the ray inside the spot light's cone. The cone is convex, so the
// part is one range; it is found between the roots of the cone's quadratic.
bool spot_light_range(const LightSource& light, const Ray& ray, double depth, double& start, double& end) {
    // Squaring a·(v + t d) = falloff·|v + t d| gives qa t² + qb t + qc = 0, whose roots bound the
    // cone and its mirror behind the light. Squaring loses the sign, so each piece between cuts is
    // checked at its middle.
    const Vector3& a = light.direction;
    const Vector3 v = ray.origin - light.centre;
    const Vector3& d = ray.direction;
    const double f2 = light.falloff * light.falloff;
    const double ad = dot(a, d), av = dot(a, v);
    const double qa = ad * ad - f2 * dot(d, d);
    const double qb = 2.0 * (ad * av - f2 * dot(d, v));
    const double qc = av * av - f2 * dot(v, v);
    const double far_end = std::min(depth, kFarEnd);
    // cuts[0] is the segment start. The other entries are overwritten as cuts are added (at most
    // two roots and the far end), so five entries suffice.
    double cuts[5] = {0.0, far_end, far_end, far_end, far_end};
    int count = 1;
    auto add_cut = [&](double t) {
        // Only roots strictly inside (0, far_end) cut the segment; a NaN or infinite root from a
        // near-degenerate quadratic is dropped.
        if (std::isfinite(t) && t > 0.0 && t < far_end) cuts[count++] = t;
    };
    if (std::fabs(qa) > 1e-12) {
        const double disc = qb * qb - 4.0 * qa * qc;
        if (disc >= 0.0) {
            const double root = std::sqrt(disc);
            add_cut((-qb - root) / (2.0 * qa));
            add_cut((-qb + root) / (2.0 * qa));
        }
    } else if (std::fabs(qb) > 1e-12) {
        add_cut(-qc / qb);
    }
    cuts[count++] = far_end;
    for (int i = 1; i < count; ++i)  // a handful of values: insertion sort
        for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
    bool found = false;
    // The range runs from the start of the first inside piece to the end of the last, and
    // zero-length pieces from repeated cuts are skipped. Example: roots 3 and 7 on depth 10 give
    // cuts 0, 3, 7, 10; if only the middle of [3, 7] is inside, the range is [3, 7].
    for (int i = 0; i + 1 < count; ++i) {
        if (cuts[i + 1] <= cuts[i]) continue;
        const double middle = 0.5 * (cuts[i] + cuts[i + 1]);
        if (!inside_spot_cone(light, ray.origin + middle * d)) continue;
        if (!found) start = cuts[i];
        end = cuts[i + 1];
        found = true;
    }
    return found;
}

// Step 2: which lights light the segment, and where.
void fill_light_list(MediaLevel& level, const Ray& ray, double depth) {
    // Every scene light gets an entry, lit or not, in scene list order; add_in_scattering walks
    // this list.
    level.lights.clear();
    for (LightSource* light = g_scene.light_list; light != nullptr; light = light->next_light) {
        MediaLight entry;
        entry.light = light;
        if (light->media_interaction) {
            // Shadowless lights, and spot lights whose cone the segment misses, light nothing
            // here: they are left out of the lit pieces rather than given an empty range.
            if (light->light_type == kPointLight) {
                // A point light reaches the whole segment.
                entry.lit = true;
                entry.start = 0.0;
                entry.end = depth;
            } else if (light->light_type == kSpotLight) {
                entry.lit = spot_light_range(*light, ray, depth, entry.start, entry.end);
            }
            if (entry.lit) {
                // Keeps the lit range within [0, depth].
                entry.start = std::max(entry.start, 0.0);
                entry.end = std::min(entry.end, depth);
            }
        }
        level.lights.push_back(entry);
    }
}

void add_piece(MediaLevel& level, bool lit, double start, double end) {
    level.pieces.push_back({lit, start, end, end - start});
}

// Step 3: the segment split into lit and unlit pieces.
void fill_lit_pieces(MediaLevel& level, double depth, int mode) {
    level.pieces.clear();
    level.starts.clear();
    level.ends.clear();
    // Only surface mode gathers lit ranges, so in shadow mode the whole segment stays one unlit
    // piece.
    if (mode == kMediaSurfaceMode)
        for (const MediaLight& light : level.lights)
            if (light.lit) {
                level.starts.push_back(light.start);
                level.ends.push_back(light.end);
            }
    if (level.starts.empty()) {
        add_piece(level, false, 0.0, depth);
        return;
    }
    // Starts and ends are sorted separately and swept in step, merging ranges that overlap or
    // touch. Example: [2, 5] and [4, 8] over depth 10 give unlit [0, 2], lit [2, 8] and unlit [8,
    // 10].
    std::sort(level.starts.begin(), level.starts.end());
    std::sort(level.ends.begin(), level.ends.end());
    if (level.starts[0] > 0.0) add_piece(level, false, 0.0, level.starts[0]);
    add_piece(level, true, level.starts[0], level.ends[0]);
    for (std::size_t k = 1; k < level.starts.size(); ++k) {
        LitPiece& current = level.pieces.back();
        if (level.starts[k] <= current.end) {
            current.end = std::max(current.end, level.ends[k]);
        } else {
            const double gap_start = current.end;
            add_piece(level, false, gap_start, level.starts[k]);
            add_piece(level, true, level.starts[k], level.ends[k]);
        }
    }
    if (level.pieces.back().end < depth) add_piece(level, false, level.pieces.back().end, depth);
    // Merging extends a piece's end after add_piece has set its length, so every length is
    // recomputed.
    for (LitPiece& piece : level.pieces) piece.length = piece.end - piece.start;
}

void add_intervals(MediaLevel& level, const LitPiece& piece, int count, bool lit) {
    // Every caller passes a count of at least 1, so the division is defined.
    const double step = piece.length / count;
    for (int i = 0; i < count; ++i) {
        MediaInterval interval;
        interval.lit = lit;
        interval.start = piece.start + i * step;
        interval.end = interval.start + step;
        interval.length = step;
        level.intervals.push_back(interval);
    }
}

// Step 4: the sampling intervals, shared out between the pieces.
void fill_intervals(MediaLevel& level, const Media& governing) {
    level.intervals.clear();
    const int pieces = int(level.pieces.size());
    // Every piece gets at least one interval.
    const int n = std::max(governing.intervals, pieces);
    if (pieces == 1) {
        add_intervals(level, level.pieces[0], std::max(n, 1), true);
        return;
    }
    double total = 0.0;
    // A lit piece weighs ratio and an unlit one 1 − ratio.
    for (const LitPiece& piece : level.pieces) total += piece.lit ? governing.ratio : 1.0 - governing.ratio;
    int unassigned = n;
    for (int k = 0; k < pieces; ++k) {
        const LitPiece& piece = level.pieces[std::size_t(k)];
        const double weight = piece.lit ? governing.ratio : 1.0 - governing.ratio;
        // Each piece gets its floored share plus one, capped so later pieces can still get one
        // each. Example: 10 intervals, ratio 0.9, pieces unlit, lit, unlit: total 1.1 gives 1,
        // then min(9, 8) = 8, then 1, ten in all.
        int count = total > 0.0 ? int(std::floor(n * weight / total)) + 1 : 1;
        count = std::min(count, unassigned - (pieces - k - 1));
        count = std::max(count, 1);
        unassigned -= count;
        add_intervals(level, piece, count, piece.lit);
    }
}

// A single medium in any list with photons_ignored at 0 makes this false.
bool photons_ignored_by_all(const Media* const* lists) {
    for (const Media* const* list = lists; *list != nullptr; ++list)
        for (const Media* m = *list; m != nullptr; m = m->next_media)
            if (m->photons_ignored == 0) return false;
    return true;
}

// Everything one call samples with.
struct Sampler {
    // Holds references into the state of one integrate call and lives only inside it.
    MediaLevel& level;
    const Media* const* lists;
    const Ray& ray;
    const Governing& governing;
    int mode;

    // One sample at fraction x of the interval; its colour goes into the interval's sums.
    Colour sample(MediaInterval& interval, double x) const {
        const double t = interval.start + x * interval.length;
        const Vector3 point = ray.origin + t * ray.direction;
        double extinction[3] = {0.0, 0.0, 0.0};
        double emission[3] = {0.0, 0.0, 0.0};
        double scattering[3] = {0.0, 0.0, 0.0};
        if (mode == kMediaShadowMode)
            add_coefficients(lists, point, extinction, nullptr, nullptr);
        else
            add_coefficients(lists, point, extinction, emission, scattering);
        // Extinction is stored as extinction × interval length and recorded in every mode, so
        // shadow rays are still attenuated though they gather no colour.
        for (int k = 0; k < 3; ++k) interval.extinction_sum[k] += extinction[k] * interval.length;

        if (mode == kMediaSurfaceMode && governing.any_scattering && interval.lit)
            add_in_scattering(point, t, scattering, emission);
        if (mode == kMediaSurfaceMode) {
            const Colour photons = media_photon_contribution(point, lists);
            for (int k = 0; k < 3; ++k) emission[k] += photons[k];
        }

        Colour c;
        for (int k = 0; k < 3; ++k)
            c[k] = float(interval.length * std::exp(-x * interval.length * extinction[k]) * emission[k]);
        return c;
    }

    // The medium stands in for the lit surface: like a surface it takes photons, so photon
    // targets block the light that reaches it as photons, unless all its media leave photons
    // alone; then that light has to come through the targets here instead.
    void test_light_shadow_for_media(LightSource* light, double distance, Ray& light_ray, const Vector3& point,
                                     Colour& light_colour) const {
        // Restore's destructor puts back the saved flag once test_light_shadow returns. During the
        // photon pass the flag is not changed.
        PhotonShooting& shooting = thread_state().photon_shooting;
        const bool receives = shooting.lit_receives_photons;
        if (!g_photon_pass) shooting.lit_receives_photons = !photons_ignored_by_all(lists);
        struct Restore {
            PhotonShooting& shooting;
            bool receives;
            ~Restore() { shooting.lit_receives_photons = receives; }
        } restore{shooting, receives};
        test_light_shadow(light, distance, light_ray, ray, point, light_colour);
    }

    void add_in_scattering(const Vector3& point, double t, const double scattering[3], double emission[3]) const {
        if (scattering[0] == 0.0 && scattering[1] == 0.0 && scattering[2] == 0.0) return;
        for (const MediaLight& entry : level.lights) {
            // Skips lights that miss the segment or whose lit range does not contain t.
            if (!entry.lit || t < entry.start || t > entry.end) continue;
            auto* light = const_cast<LightSource*>(entry.light);
            double distance;
            Ray light_ray;
            setup_light_ray(light, distance, light_ray, ray, point);
            Colour light_colour = scale_colour(light->colour, light_attenuation(light, light_ray, distance));
            // A light too dim after attenuation is skipped before the costlier shadow test.
            if (all_below(light_colour, 1e-10)) continue;
            // The shadow test runs only when shadows are enabled and the light casts them. A fully
            // blocked light adds nothing.
            if ((g_options.quality_flags & kQualityShadows) && light->light_type != kShadowlessLight) {
                test_light_shadow_for_media(light, distance, light_ray, point, light_colour);
                if (all_below(light_colour, 1e-10)) continue;
            }
            const double cos_theta = dot(ray.direction, light_ray.direction);
            double phase = 0.0;
            // Sums the phase of every medium in every list, then divides by the number of lists.
            for (const Media* const* list = lists; *list != nullptr; ++list)
                for (const Media* m = *list; m != nullptr; m = m->next_media) phase += media_phase(*m, cos_theta);
            phase /= governing.list_count;
            // In-scattered light joins emission, so sample treats it as light given off at the
            // point.
            for (int k = 0; k < 3; ++k) emission[k] += phase * light_colour[k] * scattering[k];
        }
    }

    void add_to_sums(MediaInterval& interval, const Colour& c) const {
        for (int k = 0; k < 3; ++k) {
            interval.colour_sum[k] += c[k];
            // The square sums feed the variance test in integrate.
            interval.colour_square_sum[k] += double(c[k]) * c[k];
        }
        ++interval.samples;
    }

    double random_fraction() const { return tracer_rand() / 32767.0; }

    // Method 3: both ends of a sub-range, split again while they differ; the interval gets
    // the length-weighted mean as its one sample.
    void recursive_samples(MediaInterval& interval) const {
        // The copy collects extinction from zero over all sub-samples; dividing by their count
        // gives a mean on the same scale as one ordinary sample.
        MediaInterval scratch = interval;
        for (double& e : scratch.extinction_sum) e = 0.0;
        const Colour a = sample(scratch, 0.0);
        const Colour b = sample(scratch, 1.0);
        int taken = 2;
        double colour[3] = {0.0, 0.0, 0.0};
        // colour collects trapezoid areas over [0, 1], whose widths sum to 1, so the result is the
        // length-weighted mean colour.
        subdivide(scratch, 0.0, 1.0, a, b, 0, colour, taken);
        for (int k = 0; k < 3; ++k) {
            interval.extinction_sum[k] += scratch.extinction_sum[k] / taken;
            interval.colour_sum[k] += colour[k];
            interval.colour_square_sum[k] += colour[k] * colour[k];
        }
        ++interval.samples;
    }

    void subdivide(MediaInterval& scratch, double x0, double x1, const Colour& a, const Colour& b, int depth,
                   double out[3], int& taken) const {
        // A sub-range is halved while some channel of its ends differs by more than aa_threshold,
        // up to aa_level times. With aa_level 3 that means at most 8 sub-ranges and 9 samples.
        bool differ = false;
        for (int k = 0; k < 3; ++k)
            if (std::fabs(a[k] - b[k]) > governing.media->aa_threshold) differ = true;
        if (!differ || depth >= governing.media->aa_level) {
            for (int k = 0; k < 3; ++k) out[k] += (x1 - x0) * 0.5 * (a[k] + b[k]);
            return;
        }
        const double middle = 0.5 * (x0 + x1);
        const Colour m = sample(scratch, middle);
        ++taken;
        subdivide(scratch, x0, middle, a, m, depth + 1, out, taken);
        subdivide(scratch, middle, x1, m, b, depth + 1, out, taken);
    }
};

}  // namespace

double media_phase(const Media& media, double c) {
    // Isotropic and unknown types fall to the default, 1.
    switch (media.scattering_type) {
        case kMieHazyScattering:
            return (9.0 * std::pow(0.5 * (1.0 + c), 8.0) + 1.0) * 0.576655375;
        case kMieMurkyScattering:
            return (50.0 * std::pow(0.5 * (1.0 + c), 32.0) + 1.0) * 0.495714547;
        case kRayleighScattering:
            return (c * c + 1.0) * 0.799372013;
        case kHenyeyGreensteinScattering: {
            // (1 − g²)/(1 + g² − 2gc)^1.5 with eccentricity g. g = 0 gives 1 for every c; g = 0.5
            // at c = 1 gives 0.75/0.125 = 6.
            const double g = media.eccentricity;
            const double numerator = 1.0 - g * g;
            // |g| = 1 gathers all light into one direction: nothing comes from any other, and the
            // formula would divide zero by zero in that one.
            if (numerator <= 0.0) return 0.0;
            return numerator / std::pow(1.0 + g * g - 2.0 * g * c, 1.5);
        }
        default:
            return 1.0;
    }
}

Colour media_photon_contribution(const Vector3& point, const Media* const* media_lists) {
    // Light that photons left in the media reaches every point of them, whichever way it came.
    Colour light;
    if (!g_options.photons) return light;  // every media sample asks: no map, no walk
    // Returns after the first scattering medium, so media_photon_light runs at most once per point
    // however many media scatter.
    for (const Media* const* list = media_lists; *list != nullptr; ++list)
        for (const Media* m = *list; m != nullptr; m = m->next_media)
            if (m->has_scattering) {
                media_photon_light(point, light);
                return light;
            }
    return light;
}

namespace {

void integrate(MediaLevel& level, const Media* const* lists, const Ray& ray, double depth, Colour& colour, int mode) {
    const Governing governing = find_governing(lists);
    // No medium in any list: colour is untouched.
    if (governing.media == nullptr) return;
    // A shadow ray through media without extinction is not changed.
    if (mode == kMediaShadowMode && !governing.any_extinction) return;
    const Media& g = *governing.media;

    if (mode == kMediaSurfaceMode)
        fill_light_list(level, ray, depth);
    else
        level.lights.clear();
    fill_lit_pieces(level, depth, mode);
    fill_intervals(level, g);

    const Sampler sampler{level, lists, ray, governing, mode};
    // Shadow rays through media of constant density take one sample per interval, since extinction
    // is the same everywhere.
    const bool single = mode == kMediaShadowMode && governing.all_constant;
    for (MediaInterval& interval : level.intervals) {
        // Recursive sampling gives one combined sample per interval and skips the adaptive step.
        if (g.sample_method == kRecursiveSampling && !single) {
            sampler.recursive_samples(interval);
            continue;
        }
        const int count = single ? 1 : std::max(g.min_samples, 1);
        for (int i = 0; i < count; ++i) {
            double x;
            if (g.sample_method == kStratifiedSampling && !single)
                x = std::clamp(((sampler.random_fraction() - 0.5) * g.jitter + i + 0.5) / count, 0.0, 1.0);
            else
                x = sampler.random_fraction();
            sampler.add_to_sums(interval, sampler.sample(interval, x));
        }
        // Extra samples are taken only in surface mode, when max_samples exceeds min_samples and
        // thresholds exist.
        if (mode != kMediaSurfaceMode || g.max_samples <= g.min_samples || g.sample_thresholds == nullptr) continue;
        int n = interval.samples;
        if (n >= g.max_samples) continue;
        for (;;) {
            // The test compares each channel's variance of the mean, (E[c²] − mean²)/n, with the
            // threshold for n samples. A NaN compares false and counts as unsettled.
            const double threshold = g.sample_thresholds[n - 1];
            bool settled = true;
            for (int k = 0; k < 3; ++k) {
                const double mean = interval.colour_sum[k] / n;
                const double variance = (interval.colour_square_sum[k] / n - mean * mean) / n;
                if (!(variance < threshold)) settled = false;
            }
            if (settled) break;
            sampler.add_to_sums(interval, sampler.sample(interval, sampler.random_fraction()));
            n = interval.samples;
            if (n > g.max_samples) break;
        }
    }

    // Composes front to back: each interval's mean colour is dimmed by exp(−tau) of the intervals
    // before it, and then tau grows by its mean extinction. Example: two intervals with mean
    // extinction 0.5 and colour 1 give 1 + e^−0.5 ≈ 1.61, and the incoming colour is multiplied by
    // e^−1 ≈ 0.37.
    double tau[3] = {0.0, 0.0, 0.0};
    double gathered[3] = {0.0, 0.0, 0.0};
    for (const MediaInterval& interval : level.intervals) {
        const double n = interval.samples;
        for (int k = 0; k < 3; ++k) {
            gathered[k] += interval.colour_sum[k] / n * std::exp(-tau[k]);
            tau[k] += interval.extinction_sum[k] / n;
        }
    }
    double transmittance[3];
    for (int k = 0; k < 3; ++k) {
        transmittance[k] = std::exp(-tau[k]);
        colour[k] = float(gathered[k] + transmittance[k] * colour[k]);
    }
    // The three weights sum to 1, so equal transmittance t in every channel scales transmit by t.
    colour.transmit *= float(0.297 * transmittance[0] + 0.589 * transmittance[1] + 0.114 * transmittance[2]);
}

}  // namespace

namespace {

// A photon crossing media: it is followed in equal steps, leaves at the middle of each step the
// share its media scatter there, and goes on dimmed by their extinction over the step.
void shoot_through_media(const Media* const* lists, const Ray& ray, double depth, Colour& colour) {
    const int steps = g_options.photon.media_steps;
    const double length = std::min(depth, kFarEnd);
    // With no steps or no length, the photon passes unchanged.
    if (steps <= 0 || !(length > 0.0)) return;
    const double step = length / steps;
    for (int i = 0; i < steps; ++i) {
        // Each step is sampled at its middle. Example: depth 10 and 5 steps give step 2 and points
        // 1, 3, 5, 7, 9.
        const double t = (i + 0.5) * step;
        const Vector3 point = ray.origin + t * ray.direction;
        double extinction[3] = {0.0, 0.0, 0.0};
        double scattering[3] = {0.0, 0.0, 0.0};
        add_coefficients(lists, point, extinction, nullptr, scattering);
        Colour stored;
        for (int k = 0; k < 3; ++k)
            stored[k] = float(colour[k] * scattering[k] * step * g_options.photon.media_factor);
        if (!all_below(stored, 1e-10)) store_media_photon(point, ray, stored, t);
        for (int k = 0; k < 3; ++k) colour[k] = float(colour[k] * std::exp(-extinction[k] * step));
        // Following stops once every channel has dropped below 1e-10.
        if (all_below(colour, 1e-10)) return;
    }
}

}  // namespace

void simulate_media(const Media* const* media_lists, const Ray& ray, double depth, Colour& colour, int mode) {
    if (media_lists == nullptr || media_lists[0] == nullptr) return;
    if (g_photon_pass) {
        // In the photon pass only surface-mode rays carry photons through media; shadow mode
        // leaves colour alone.
        if (mode == kMediaSurfaceMode) shoot_through_media(media_lists, ray, depth, colour);
        return;
    }
    MediaLevelScope scope;
    integrate(scope.level(), media_lists, ray, depth, colour, mode);
}

bool inside_hollow_interiors(const Ray& ray) {
    // An index below 0 means the ray is in no interior.
    if (ray.index < 0) return false;
    for (int i = 0; i <= ray.index; ++i)
        if (ray.interiors[i] == nullptr || !ray.interiors[i]->hollow) return false;
    return true;
}

void simulate_containing_media(const Ray& ray, double depth, Colour& colour, int mode) {
    if (!inside_hollow_interiors(ray)) return;
    MediaLevelScope scope;
    MediaLevel& level = scope.level();
    // lists fills this level's array with the interiors' media in order, skipping interiors
    // without media, and ends it with null. integrate uses only the level's other arrays, so lists
    // stays intact while it runs.
    level.lists.clear();
    for (int i = 0; i <= ray.index; ++i)
        if (ray.interiors[i]->media != nullptr) level.lists.push_back(ray.interiors[i]->media);
    if (level.lists.empty()) return;
    level.lists.push_back(nullptr);
    if (g_photon_pass) {
        if (mode == kMediaSurfaceMode) shoot_through_media(level.lists.data(), ray, depth, colour);
        return;
    }
    integrate(level, level.lists.data(), ray, depth, colour, mode);
}

// Call it only while no MediaLevelScope is alive on this worker: it destroys the levels those
// scopes point at and resets depth to 0.
void free_media_scratch() {
    MediaScratch& scratch = thread_state().media;
    scratch.levels.clear();
    scratch.depth = 0;
}

}  // namespace tracer
