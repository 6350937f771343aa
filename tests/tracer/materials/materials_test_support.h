/*
 * Gives the material tests a shared fixture and record builders. MaterialsTest resets g_options,
 * sends messages into its messages string and builds the noise tables before each test. Afterwards
 * it frees the tables and restores the default output. The free helpers count substrings, make
 * colours, plain pigments, x gradients and colour maps, and compare colours and vectors within a
 * tolerance.
 */
#pragma once
// Shared set-up of the material tests: noise tables built as at render start, messages
// captured instead of printed, and small builders for records.

#include <gtest/gtest.h>

#include <string>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/blend_map.h"
#include "tracer/materials/noise.h"
#include "tracer/materials/pigment.h"
#include "tracer/render/options.h"
#include "tracer/render/render_state.h"

namespace tracer::testing {

class MaterialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Options are reset before initialize_noise so the tables are built from default settings.
        // Tests that change options rebuild the tables themselves.
        g_options = RenderOptions{};
        set_message_output(&capture, &messages);
        initialize_noise();
    }
    void TearDown() override {
        // The tables are freed while messages are still captured, and only then is the output
        // restored.
        free_noise_tables();
        set_message_output(nullptr, nullptr);
    }

    // Appends each message's text to the string passed as context. The integer argument is
    // ignored.
    static void capture(int, const char* text, void* context) {
        static_cast<std::string*>(context)->append(text);
    }

    std::string messages;
};

// The search restarts one past each match, so overlapping matches count: "aaa" contains "aa"
// twice.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Filter and transmit default to 0, giving an opaque colour.
inline Colour rgb(float r, float g, float b, float f = 0.0f, float t = 0.0f) {
    return {r, g, b, f, t};
}

inline Pigment* plain_pigment(const Colour& colour) {
    Pigment* p = create_pigment();
    p->type = kPlainPattern;
    p->colour = colour;
    return p;
}

// A gradient along x: the pattern value is the x coordinate (wrapped into [0, 1)).
template <class Record>
void make_gradient_x(Record* record) {
    record->type = kGradientPattern;
    record->vals.gradient = {1.0, 0.0, 0.0};
}

struct ColourStop {
    float value;
    Colour colour;
};

// Stops are stored in the order given, without sorting, and the count is narrowed to int16. Fields
// other than value and colour keep the zeroed defaults. The caller must destroy the map.
inline BlendMap* colour_map(std::initializer_list<ColourStop> stops) {
    BlendMap* map = create_blend_map();
    map->map_type = kColourMap;
    map->count = static_cast<std::int16_t>(stops.size());
    map->entries = create_blend_map_entries(map->count);
    int i = 0;
    for (const ColourStop& s : stops) {
        map->entries[i].value = s.value;
        map->entries[i].colour = s.colour;
        ++i;
    }
    return map;
}

inline void expect_colour_near(const Colour& actual, const Colour& expected,
                               double tolerance = 1e-6) {
    // Compares all five channels by index, 0 through 4.
    for (int k = 0; k < 5; ++k) EXPECT_NEAR(actual[k], expected[k], tolerance) << "channel " << k;
}

inline void expect_vector_near(const Vector3& actual, const Vector3& expected,
                               double tolerance = 1e-9) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace tracer::testing
