#pragma once
// Display colours of the engine: red, green, blue, alpha, each 0..1.

namespace engine {

struct KColour {
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};

inline bool operator==(const KColour& p, const KColour& q) {
    return p.r == q.r && p.g == q.g && p.b == q.b && p.a == q.a;
}

}  // namespace engine
