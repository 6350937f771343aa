/*
 * Builds the camera panel's field table and copies its edited values into a camera item's focal
 * blur block. The table ties each member to its control id and label; apply, called after the
 * controls have been read, writes only the part of the block that the given control edits.
 */
#include "scene/panels/camera_options.h"

#include "scene/items/camera_item.h"

namespace scene {

using framework::float_field;
using framework::int_field;

framework::FieldTable CCameraOptions::fields() {
    return {float_field(kAperture, aperture, "Aperture"),
            int_field(kBlurSamples, blur_samples, "Blur Samples"),
            float_field(kConfidence, confidence, 0.00001, 1.0, "Confidence"),
            float_field(kVariance, variance, 0.0, 1.0, "Variance"),
            float_field(kFocalX, focal_point[0], "Focal Point X"),
            float_field(kFocalY, focal_point[1], "Focal Point Y"),
            float_field(kFocalZ, focal_point[2], "Focal Point Z")};
}

void CCameraOptions::apply(int control_id) {
    // The panel changes nothing unless its target is a camera item, so any other target is passed
    // over without a write.
    auto* item = dynamic_cast<EngGenCamera*>(target);
    if (item == nullptr) return;
    FocalBlurBlock& blur = item->focal_blur;
    switch (control_id) {
        case kAperture:
            blur.aperture = aperture;
            break;
        case kBlurSamples:
            // The block keeps the sample count as a float, so the whole number typed in the panel
            // is converted here.
            blur.blur_samples = static_cast<float>(blur_samples);
            break;
        case kConfidence:
            blur.confidence = confidence;
            break;
        case kVariance:
            blur.variance = variance;
            break;
        case kFocalX:
        case kFocalY:
        case kFocalZ:
            // Any one of the three focal controls writes all three coordinates, so the block
            // always gets the point exactly as the panel holds it.
            blur.focal_point = {focal_point[0], focal_point[1], focal_point[2]};
            break;
        default:
            break;
    }
}

}  // namespace scene
