/*
 * Creates, copies, destroys and prepares linked lists of media, and supplies the inverse
 * chi-square function their sampling thresholds come from. post_media derives each medium's
 * extinction, its flags and its threshold list from the raw fields. Each medium owns its density
 * pigment chain and its threshold array, so copying duplicates both and destruction frees both.
 * chdtri inverts the chi-square upper tail by bisection on a regularised incomplete gamma computed
 * here.
 */
#include "tracer/media/media.h"

#include <cmath>
#include <limits>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/pattern_header.h"
#include "tracer/materials/pigment.h"

namespace tracer {

namespace {

// Only red, green and blue count; filter and transmit do not decide whether a medium absorbs,
// emits or scatters.
bool has_rgb(const Colour& c) { return c.red != 0.0f || c.green != 0.0f || c.blue != 0.0f; }

// Regularised upper incomplete gamma Q(a, x), by its series below a + 1 and its continued
// fraction above.
double upper_gamma(double a, double x) {
    // Q(a, 0) is 1, and negative x is treated the same.
    if (x <= 0.0) return 1.0;
    // Logarithm of x^a e^−x / Γ(a), the factor both branches share, kept in log form so large a or
    // x does not overflow.
    const double log_prefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1.0) {
        // The series sums x^n / (a(a+1)…(a+n)) and stops when a term falls below 1e-16 of the sum,
        // or after 999 terms.
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 1000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
        }
        return 1.0 - sum * std::exp(log_prefix);
    }
    // Lentz's method for the continued fraction.
    constexpr double tiny = 1e-300;
    // Modified Lentz: tiny replaces zero denominators, c starts at 1/tiny, and h accumulates the
    // fraction until a step changes it by less than 1e-16.
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int n = 1; n < 1000; ++n) {
        const double an = -n * (n - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    return std::exp(log_prefix) * h;
}

void compute_thresholds(Media& media) {
    // Any earlier list is freed first, so calling post_media again replaces the thresholds without
    // leaking the old array.
    if (media.sample_thresholds != nullptr) {
        tracer_free(media.sample_thresholds);
        media.sample_thresholds = nullptr;
    }
    const int n = media.max_samples;
    // At least one slot is allocated even when max_samples is below 1.
    const int slots = n < 1 ? 1 : n;
    media.sample_thresholds =
        static_cast<double*>(tracer_calloc(std::size_t(slots), sizeof(double), "sample threshold list"));
    if (n < 2) {
        media.sample_thresholds[0] = 0.0;
        return;
    }
    // m scales the curve so threshold n−2 equals variance exactly; n = 3 gives m·chdtri(1, c),
    // variance, m·chdtri(3, c). A base of 0 (confidence 1) falls back to a tiny multiplier instead
    // of dividing by zero.
    const double base = chdtri(n - 1, media.confidence);
    const double m = base > 0.0 ? media.variance / base : media.variance * 1e-10;
    for (int i = 0; i < n; ++i) media.sample_thresholds[i] = m * chdtri(i + 1, media.confidence);
}

}  // namespace

Media* create_media() { return tracer_new<Media>("media"); }

Media* copy_media(const Media* media) {
    if (media == nullptr) return nullptr;
    Media* copy = create_media();
    *copy = *media;
    // The struct copy shares next_media, density and sample_thresholds with the source; each is
    // reset or duplicated so the copy owns its own.
    copy->next_media = nullptr;
    copy->density = copy_pigment(media->density);
    copy->sample_thresholds = nullptr;
    if (media->sample_thresholds != nullptr) {
        const int slots = media->max_samples < 1 ? 1 : media->max_samples;
        copy->sample_thresholds =
            static_cast<double*>(tracer_alloc(std::size_t(slots) * sizeof(double), "sample threshold list"));
        for (int i = 0; i < slots; ++i) copy->sample_thresholds[i] = media->sample_thresholds[i];
    }
    return copy;
}

Media* copy_media_list(const Media* list) {
    Media* head = nullptr;
    Media** tail = &head;
    // tail always points at the link to fill next, so the copies keep the source order; a null
    // list gives null.
    for (const Media* m = list; m != nullptr; m = m->next_media) {
        *tail = copy_media(m);
        tail = &(*tail)->next_media;
    }
    return head;
}

void destroy_media(Media* list) {
    while (list != nullptr) {
        // next is read before the node is freed.
        Media* next = list->next_media;
        destroy_pigment(list->density);
        if (list->sample_thresholds != nullptr) tracer_free(list->sample_thresholds);
        tracer_free(list);
        list = next;
    }
}

void transform_media(Media* list, const Transform& transform) {
    for (Media* m = list; m != nullptr; m = m->next_media)
        for (Pigment* p = m->density; p != nullptr; p = p->next) transform_tpattern(p, transform);
}

void post_media(Media* list) {
    for (Media* m = list; m != nullptr; m = m->next_media) {
        // Extinction covers all five channels, filter and transmit included: scattering scaled by
        // scattering_extinction, plus absorption.
        for (int k = 0; k < 5; ++k) m->extinction[k] = float(m->scattering_extinction * m->scattering[k] + m->absorption[k]);
        m->has_absorption = has_rgb(m->absorption);
        m->has_emission = has_rgb(m->emission);
        m->has_scattering = has_rgb(m->scattering);
        m->has_extinction = m->has_absorption || m->has_scattering;
        m->is_constant = m->density == nullptr;
        compute_thresholds(*m);
        if (m->density != nullptr) post_pigment(m->density);
    }
}

double chdtri(double degrees_of_freedom, double probability) {
    // The negated range test also rejects a NaN probability.
    if (degrees_of_freedom < 1.0 || !(probability >= 0.0 && probability <= 1.0))
        fatal_error("Illegal values fd=%f and y=%f in chdtri().", degrees_of_freedom, probability);
    if (probability == 1.0) return 0.0;
    if (probability == 0.0) return std::numeric_limits<double>::infinity();
    // Q(df/2, x/2) falls from 1 to 0 as x grows: bracket the root, then bisect it.
    const double a = degrees_of_freedom / 2.0;
    // high doubles until Q at it drops to probability or below, bracketing the root; bisection
    // then runs at most 200 steps or until the bracket is within 1e-15 of high.
    double low = 0.0, high = degrees_of_freedom + 10.0;
    while (upper_gamma(a, high / 2.0) > probability) high *= 2.0;
    for (int i = 0; i < 200 && high - low > 1e-15 * high; ++i) {
        const double mid = 0.5 * (low + high);
        if (upper_gamma(a, mid / 2.0) > probability)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

}  // namespace tracer
