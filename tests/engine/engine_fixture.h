#pragma once
// Shared test helpers: an engine made current for the test's lifetime, and vector checks.

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/math/matrix.h"

namespace engine {

class EngineTest : public ::testing::Test {
protected:
    EngineTest() { KEngine::set_current(&engine); }
    ~EngineTest() override { KEngine::set_current(nullptr); }
    KEngine engine;
};

inline ::testing::AssertionResult near_vector(const KVector& actual, const KVector& expected,
                                              float tolerance = 1e-5f) {
    if (std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") is not (" << expected.x
           << ", " << expected.y << ", " << expected.z << ")";
}

// Vertex i of a flat (x, y, z) array.
inline KVector vertex_at(const std::vector<float>& array, int i) {
    return {array[3 * i], array[3 * i + 1], array[3 * i + 2]};
}

}  // namespace engine
