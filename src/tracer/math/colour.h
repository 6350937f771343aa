#pragma once
// Five-channel colour: red, green, blue, filter (tinted pass-through), transmit (untinted).
// Unclamped inside the renderer; clipped only on output.

#include <cmath>

namespace tracer {

struct Colour {
    float red = 0.0f, green = 0.0f, blue = 0.0f, filter = 0.0f, transmit = 0.0f;

    float& operator[](int i) {
        switch (i) {
            case 0: return red;
            case 1: return green;
            case 2: return blue;
            case 3: return filter;
            default: return transmit;
        }
    }
    float operator[](int i) const { return const_cast<Colour&>(*this)[i]; }
};

inline bool operator==(const Colour& a, const Colour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.filter == b.filter &&
           a.transmit == b.transmit;
}

inline Colour add_colour(const Colour& a, const Colour& b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue, a.filter + b.filter, a.transmit + b.transmit};
}

inline Colour scale_colour(const Colour& a, double s) {
    return {float(a.red * s), float(a.green * s), float(a.blue * s), float(a.filter * s),
            float(a.transmit * s)};
}

inline float clip_channel(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

inline Colour clip_colour(const Colour& a) {
    return {clip_channel(a.red), clip_channel(a.green), clip_channel(a.blue), clip_channel(a.filter),
            clip_channel(a.transmit)};
}

// Sum of the absolute differences of red, green, blue and transmit: the antialiasing measure.
inline double colour_difference(const Colour& a, const Colour& b) {
    return std::fabs(a.red - b.red) + std::fabs(a.green - b.green) + std::fabs(a.blue - b.blue) +
           std::fabs(a.transmit - b.transmit);
}

// Grey weights of the tracer's colour intensity.
inline double colour_intensity(const Colour& c) { return 0.297 * c.red + 0.589 * c.green + 0.114 * c.blue; }

}  // namespace tracer
