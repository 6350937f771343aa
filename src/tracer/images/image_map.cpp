/*
 * Turns a point in space into a pixel position on an image and reads colours, palette indices and
 * heights there. map_image picks a projection from map_type, adds the offsets, flips v so that
 * rows count from the top, and wraps or rejects the result. Every public lookup calls it first and
 * then image_lookup, which reads one pixel or blends four by the interpolation setting. Pixel
 * reads add into the caller's colour and return the palette index or -1, which material maps, the
 * image pattern and bump maps use in place of colour for palette images.
 */
#include "tracer/images/image_map.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tracer/core/messages.h"

namespace tracer {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Grey weights of image patterns and bump maps (not the tracer's colour intensity weights).
double image_grey(const Colour& c) {
    return 0.229 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

// Angle of (x, z) around the y axis, 0 on +x, growing towards +z.
double longitude(double x, double z) {
    const double s = std::sqrt(x * x + z * z);
    if (s == 0.0) return 0.0;
    if (z == 0.0) return x > 0.0 ? 0.0 : kPi;
    // The clamp keeps rounding from pushing x / s past ±1, where acos gives NaN; acos covers [0,
    // π] and z < 0 mirrors it, so (0, -1) gives 3π/2 and every result lies in [0, 2π).
    const double lambda = std::acos(std::clamp(x / s, -1.0, 1.0));
    return z < 0.0 ? kTwoPi - lambda : lambda;
}

// Brings a coordinate within one size of the range into [0, size). A value a rounding error
// below 0 lands on size itself when the size is added; that is the seam, so it becomes 0.
double wrap_once(double c, double size) {
    // For example c = -1e-17 with size 100 gives exactly 100 after the addition, so it is set to
    // 0.
    if (c < 0.0) {
        c += size;
        if (c >= size) c = 0.0;
    } else if (c >= size) {
        c -= size;
    }
    return c;
}

bool outside_unit(double t) {
    return t < 0.0 || t > 1.0;
}

bool map_planar(const Vector3& p, const Image& image, double& u, double& v) {
    for (int axis = 0; axis < 3; ++axis) {
        // Only the sign of each component counts, and with several of one sign the last axis wins;
        // the default {1, -1, 0} takes u from x and v from y.
        const double g = image.gradient[axis];
        if (g == 0.0) continue;
        const double t = p[axis];
        if (image.once && outside_unit(t)) return false;
        // fmod keeps the sign of t, so negative coordinates give negative u or v here, which
        // map_image wraps afterwards.
        if (g > 0.0)
            u = std::fmod(t * image.real_width, image.real_width);
        else
            v = std::fmod(t * image.real_height, image.real_height);
    }
    return true;
}

bool map_spherical(const Vector3& p, const Image& image, double& u, double& v) {
    const double r = length(p);
    // The origin has no direction to project, so it gets no colour.
    if (r == 0.0) return false;
    const double latitude = std::asin(std::clamp(p.y / r, -1.0, 1.0));
    const Vector3 n = normalize(p);
    u = longitude(n.x, n.z) / kTwoPi * image.real_width;
    // Latitude from -π/2 to π/2 spreads v over [0, height], while longitude spreads u over [0,
    // width).
    v = (latitude / kPi + 0.5) * image.real_height;
    return true;
}

bool map_cylindrical(const Vector3& p, const Image& image, double& u, double& v) {
    if (image.once && outside_unit(p.y)) return false;
    v = std::fmod(p.y * image.real_height, image.real_height);
    u = longitude(p.x, p.z) / kTwoPi * image.real_width;
    return true;
}

void map_toroidal(const Vector3& p, const Image& image, double& u, double& v) {
    const double lambda = longitude(p.x, p.z);
    // c is the distance from the y axis minus the major radius, d the distance from the core
    // circle; phi is 0 on the ring's inner side (c < 0, y = 0), π on its outer side, and points
    // above y = 0 take the half from π to 2π.
    const double c = std::sqrt(p.x * p.x + p.z * p.z) - image.major_radius;
    const double d = std::sqrt(p.y * p.y + c * c);
    // A point on the core circle has no minor angle; 0 keeps it on the image.
    double phi = d == 0.0 ? 0.0 : std::acos(std::clamp(-c / d, -1.0, 1.0));
    if (p.y > 0.0) phi = kTwoPi - phi;
    u = lambda / kTwoPi * image.real_width;
    v = phi / kTwoPi * image.real_height;
}

// A pixel coordinate moved off the image: repeated, or held at the border of once-only images.
int wrap_pixel(int i, int size, bool once) {
    // Size is at least 1 whenever rows exist. The remainder keeps the sign of i, so -1 in a width
    // of 10 stays -1 and then becomes 9.
    if (once) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    i %= size;
    return i < 0 ? i + size : i;
}

// Adds the colour of pixel (i, j), which lies in the image; the palette index or -1.
int pixel_colour(const Image& image, int i, int j, Colour& c) {
    // Channels are added, not assigned, so callers start from a zeroed colour; 8-bit samples are
    // divided by 255 and 16-bit ones by 65535.
    switch (image_kind(image)) {
        case ImageKind::Palette: {
            // The stored index picks the colour map entry directly, and palette pixels return here
            // without filter_all or transmit_all.
            const int index = image.rows.indices[j][i];
            const ImageColour& entry = image.colour_map[index];
            c.red += entry.red / 255.0;
            c.green += entry.green / 255.0;
            c.blue += entry.blue / 255.0;
            c.filter += entry.filter / 255.0;
            c.transmit += entry.transmit / 255.0;
            return index;
        }
        case ImageKind::Colour8: {
            const ImageLine& line = image.rows.lines[j];
            c.red += line.red[i] / 255.0;
            c.green += line.green[i] / 255.0;
            c.blue += line.blue[i] / 255.0;
            if (line.alpha != nullptr) c.transmit += line.alpha[i] / 255.0;
            break;
        }
        case ImageKind::Grey16: {
            const double grey = image.rows.grey16[j][i] / 65535.0;
            c.red += grey;
            c.green += grey;
            c.blue += grey;
            break;
        }
        case ImageKind::Colour16: {
            const ImageLine16& line = image.rows.lines16[j];
            c.red += line.red[i] / 65535.0;
            c.green += line.green[i] / 65535.0;
            c.blue += line.blue[i] / 65535.0;
            if (line.alpha != nullptr) c.transmit += line.alpha[i] / 65535.0;
            break;
        }
    }
    c.filter += image.filter_all;
    c.transmit += image.transmit_all;
    return -1;
}

int lookup_pixel(const Image& image, int i, int j, Colour& c) {
    return pixel_colour(image, wrap_pixel(i, image.width, image.once),
                        wrap_pixel(j, image.height, image.once), c);
}

// The four pixels blended for a position: (i, j - 1) is the reference corner.
struct Corners {
    Colour colour[4];
    int index[4];
};

Corners corner_colours(const Image& image, int i, int j) {
    Corners k{};
    k.index[0] = lookup_pixel(image, i, j - 1, k.colour[0]);
    k.index[1] = lookup_pixel(image, i + 1, j - 1, k.colour[1]);
    k.index[2] = lookup_pixel(image, i, j, k.colour[2]);
    k.index[3] = lookup_pixel(image, i + 1, j, k.colour[3]);
    return k;
}

int dominant(const double weight[4]) {
    int best = 0;
    // Strict comparison sends ties to the lowest corner.
    for (int k = 1; k < 4; ++k)
        if (weight[k] > weight[best]) best = k;
    return best;
}

int lookup_bilinear(const Image& image, double x, double y, Colour& colour) {
    const int i = int(x), j = int(y);
    const double fx = x - i, fy = y - j;
    const Corners k = corner_colours(image, i, j);
    // Weights sum to 1. With fx = 0.25 and fy = 0.5 they are 0.375, 0.125, 0.375 and 0.125, and
    // corner 0 wins the tie for the index.
    const double weight[4] = {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};
    for (int channel = 0; channel < 5; ++channel) {
        double sum = 0.0;
        for (int corner = 0; corner < 4; ++corner)
            sum += weight[corner] * k.colour[corner][channel];
        colour[channel] += sum;
    }
    return k.index[dominant(weight)];
}

// Squared distances below this count as standing on the pixel: its weight would swamp the
// others beyond what a float channel can show anyway.
constexpr double kOnPixel = 1e-10;

int lookup_normalized_distance(const Image& image, double x, double y, Colour& colour) {
    const int i = int(x), j = int(y);
    const double fx = x - i, fy = y - j;
    const Corners k = corner_colours(image, i, j);
    const double distance[4] = {fx * fx + fy * fy, (1.0 - fx) * (1.0 - fx) + fy * fy,
                                fx * fx + (1.0 - fy) * (1.0 - fy),
                                (1.0 - fx) * (1.0 - fx) + (1.0 - fy) * (1.0 - fy)};
    for (int corner = 0; corner < 4; ++corner) {
        // Taking that corner alone also keeps the division below from meeting a zero distance.
        if (distance[corner] < kOnPixel) {
            for (int channel = 0; channel < 5; ++channel)
                colour[channel] += k.colour[corner][channel];
            return k.index[corner];
        }
    }
    double total = 0.0;
    double weight[4];
    for (int corner = 0; corner < 4; ++corner) {
        // At fx = fy = 0.5 every distance is 0.5 and every weight 2, total 8, so each corner gives
        // a quarter and corner 0 supplies the index.
        weight[corner] = 1.0 / distance[corner];
        total += weight[corner];
    }
    for (int channel = 0; channel < 5; ++channel) {
        double sum = 0.0;
        for (int corner = 0; corner < 4; ++corner)
            sum += k.colour[corner][channel] / distance[corner];
        colour[channel] += sum / total;
    }
    return k.index[dominant(weight)];
}

// Height of a bump-map pixel before the amount: its palette index or its grey value.
double pixel_height(const Image& image, int index, const Colour& c) {
    if (image_kind(image) == ImageKind::Palette && !image.use_index) return index;
    return image_grey(c);
}

}  // namespace

bool map_image(const Vector3& point, const Image& image, ImagePosition& position) {
    const double width = image.real_width, height = image.real_height;
    double u = 0.0, v = 0.0;
    switch (image.map_type) {
        case kSphericalMap:
            if (!map_spherical(point, image, u, v)) return false;
            break;
        case kCylindricalMap:
            if (!map_cylindrical(point, image, u, v)) return false;
            break;
        case kToroidalMap:
            map_toroidal(point, image, u, v);
            break;
        default:
            if (!map_planar(point, image, u, v)) return false;
            break;
    }

    // The offsets, in pixels, and the 0.001 shift are applied before the once-only test, which
    // then judges the shifted position as a fraction of each size.
    u += image.offset_u + 0.001;
    v += image.offset_v + 0.001;
    if (image.once && (outside_unit(u / width) || outside_unit(v / height))) return false;

    // trunc leaves u and v between minus and plus one size, keeping their sign. With height 100, v
    // = 130.001 becomes 30.001 and is flipped to 69.999; v = -20 stays, flips to 120, and
    // wrap_once brings it to 20.
    u -= width * std::trunc(u / width);
    v -= height * std::trunc(v / height);
    v = height - v;
    u = wrap_once(u, width);
    v = wrap_once(v, height);
    // Written so that NaN (a non-finite point, or an image without pixels) fails as well.
    if (!(u >= 0.0 && u < width && v >= 0.0 && v < height))
        fatal_error("Picture index out of range.");
    position = {u, v};
    return true;
}

int image_lookup(const Image& image, double x, double y, Colour& colour) {
    // Without rows the colour is left untouched and -1 comes back, as for a colour pixel.
    if (image.rows.indices == nullptr) return -1;
    switch (image.interpolation) {
        case kBilinearInterpolation:
            return lookup_bilinear(image, x, y, colour);
        case kNormalizedDistanceInterpolation:
            return lookup_normalized_distance(image, x, y, colour);
        default:
            return lookup_pixel(image, int(x), int(y), colour);
    }
}

bool image_map_colour(const Image& image, const Vector3& point, Colour& colour) {
    ImagePosition position;
    if (!map_image(point, image, position)) {
        // A point the projection rejects, or one off a once-only image, gets this fixed colour
        // instead of a pixel, and false is returned.
        colour = {1.0f, 1.0f, 1.0f, 0.0f, 1.0f};
        return false;
    }
    colour = {};
    image_lookup(image, position.x, position.y, colour);
    return true;
}

int material_map_index(const Image& image, const Vector3& point, int material_count) {
    if (material_count <= 0) return -1;
    int n = 0;
    ImagePosition position;
    if (map_image(point, image, position)) {
        Colour colour;
        const int index = image_lookup(image, position.x, position.y, colour);
        n = image_kind(image) == ImageKind::Palette ? index : int(colour.red * 255.0);
    }
    // With 4 materials, 9 becomes 1, while 4 escapes the modulo because it is not above the count
    // and becomes 3 below.
    if (n > material_count) n %= material_count;
    // Walking n entries down the list stops at its last one.
    return std::min(n, material_count - 1);
}

double image_pattern_value(const Image& image, const Vector3& point) {
    ImagePosition position;
    if (!map_image(point, image, position)) return 0.0;
    Colour colour;
    const int index = image_lookup(image, position.x, position.y, colour);
    const double value = image_kind(image) == ImageKind::Palette && !image.use_index
                             ? index / 255.0
                             : image_grey(colour);
    return std::clamp(value, 0.0, 1.0);
}

void bump_map(const Image& image, double amount, const Vector3& point, Vector3& normal) {
    ImagePosition p;
    if (!map_image(point, image, p)) return;
    const double width = image.real_width, height = image.real_height;
    // The other two samples come from the next row down, since rows count from the top: one pixel
    // left and one right, wrapped across the seams.
    const double below = wrap_once(p.y + 1.0, height);
    Colour c1, c2, c3;
    const int index1 = image_lookup(image, p.x, p.y, c1);
    const int index2 = image_lookup(image, wrap_once(p.x - 1.0, width), below, c2);
    const int index3 = image_lookup(image, wrap_once(p.x + 1.0, width), below, c3);
    const double h1 = amount * pixel_height(image, index1, c1);
    const double h2 = amount * pixel_height(image, index2, c2);
    const double h3 = amount * pixel_height(image, index3, c3);

    // d1 and d2 are the height steps from the lower-left sample to the centre and to the
    // lower-right one. (2d1 - d2, -d2, 2) scaled by k has length 1, and a flat area gives (0, 0,
    // 1), leaving only n.
    const double d1 = h1 - h2, d2 = h3 - h2;
    const double k = 1.0 / std::sqrt((2.0 * d1 - d2) * (2.0 * d1 - d2) + d2 * d2 + 4.0);
    const double a1 = k * (2.0 * d1 - d2), a2 = k * -d2, a3 = k * 2.0;

    Vector3 n = normal;
    // t1 is horizontal and perpendicular to n, because n · t1 = -n.x n.z + n.z n.x = 0; it shrinks
    // to nothing only when n lies near the y axis.
    Vector3 t1{-n.z, 0.0, n.x};
    const double t1_length = std::sqrt(n.x * n.x + n.z * n.z);
    if (t1_length < kEpsilon) {
        // The normal runs along y: any horizontal tangent will do.
        t1 = {1.0, 0.0, 0.0};
        // In that case the normal itself is replaced by exactly +y when n.y is within 0.001 of 1,
        // and by -y otherwise.
        n = std::fabs(n.y - 1.0) >= 0.001 ? Vector3{0.0, -1.0, 0.0} : Vector3{0.0, 1.0, 0.0};
    } else {
        t1 *= 1.0 / t1_length;
    }
    const Vector3 t2 = normalize(cross(t1, n));
    normal = a3 * n + a2 * t1 - a1 * t2;
}

}  // namespace tracer
