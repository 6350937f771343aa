/*
 * Gives the camera panel its template, its control ids and its members with their starting values.
 * Confidence starts at 0.9, inside the 0.00001 to 1.0 range that its field accepts, and variance
 * starts at 0.0001, inside 0 to 1.
 */
#pragma once
// The option panel of a camera item: focal blur.

#include <cstdint>

#include "scene/panels/item_panel.h"

namespace scene {

// Template 157.
class CCameraOptions : public ItemPanel {
public:
    static constexpr int kTemplate = 157;
    static constexpr int kAperture = 1030;
    static constexpr int kBlurSamples = 1027;
    static constexpr int kConfidence = 2161;
    static constexpr int kVariance = 2162;
    static constexpr int kFocalX = 1031, kFocalY = 1032, kFocalZ = 1033;

    const char* class_name() const override { return "CCameraOptions"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    float aperture = 0.0f;
    std::int32_t blur_samples = 0;
    float confidence = 0.9f;
    float variance = 0.0001f;
    float focal_point[3] = {0, 0, 0};

protected:
    void apply(int control_id) override;
};

}  // namespace scene
