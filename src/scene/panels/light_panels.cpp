/*
 * Builds the field tables of the four light panels and writes each edited control into the light
 * item or into the block the panel was given. The photon and shadow values go straight to the
 * target item. Colour, media and power go to the light block, and the area values go to the area
 * block. The spot values go to the item only when it is a spot light.
 */
#include "scene/panels/light_panels.h"

namespace scene {

using framework::check_field;
using framework::colour_field;
using framework::float_field;
using framework::int_field;

framework::FieldTable CLightOptions::fields() {
    return {check_field(kNoShadow, no_shadow, "No Shadow"),
            check_field(kMediaInteraction, media_interaction, "Allow Media interaction"),
            check_field(kMediaAttenuation, media_attenuation, "Allow Media Attenuation"),
            colour_field(kColour, colour, "Light Color"),
            float_field(kPower, power, "Power Multiplier")};
}

void CLightOptions::apply(int control_id) {
    switch (control_id) {
        case kNoShadow:
            // The checkbox stores the inverse of the flag: "No Shadow" checked (1) makes
            // casts_shadow 0, and unchecked makes it 1.
            target->casts_shadow = no_shadow == 0 ? 1 : 0;
            break;
        case kMediaInteraction:
            // Each block write needs the block pointer from the constructor. A null block skips
            // the write, and the flags are stored as 0 or 1 whatever nonzero value the member
            // holds.
            if (block_) block_->media_interaction = media_interaction != 0 ? 1 : 0;
            break;
        case kMediaAttenuation:
            if (block_) block_->media_attenuation = media_attenuation != 0 ? 1 : 0;
            break;
        case kColour:
            if (block_) block_->colour = colour;
            break;
        case kPower:
            if (block_) block_->power = power;
            break;
        default:
            break;
    }
}

framework::FieldTable CLightPhotons::fields() {
    return {check_field(kReflection, reflection, "Reflection"),
            check_field(kRefraction, refraction, "Refaction")};
}

void CLightPhotons::apply(int control_id) {
    // The two photon flags are written straight into the target item as the members hold them.
    if (control_id == kReflection) target->photon_reflection = reflection;
    if (control_id == kRefraction) target->photon_refraction = refraction;
}

framework::FieldTable CAreaLightOptions::fields() {
    // Both sample counts are limited by the field range to kMinSamples through kMaxSamples, which
    // is 1 to 1000.
    return {check_field(kEnable, enabled, "Enable Area Light"),
            int_field(kSamples1, samples_1, kMinSamples, kMaxSamples, "U :"),
            int_field(kSamples2, samples_2, kMinSamples, kMaxSamples, "V :"),
            float_field(kAxis1X, axis_1[0], "Axis_1 : X"),
            float_field(kAxis1Y, axis_1[1], "Axis_1 : Y"),
            float_field(kAxis1Z, axis_1[2], "Axis_1 : Z"),
            float_field(kAxis2X, axis_2[0], "Axis2 : X"),
            float_field(kAxis2Y, axis_2[1], "Axis2 : Y"),
            float_field(kAxis2Z, axis_2[2], "Axis2 : Z")};
}

void CAreaLightOptions::apply(int control_id) {
    // Without an area block, no control of this panel writes anything.
    if (block_ == nullptr) return;
    switch (control_id) {
        case kEnable:
            block_->enabled = enabled != 0 ? 1 : 0;
            break;
        case kSamples1:
            block_->samples_1 = samples_1;
            break;
        case kSamples2:
            block_->samples_2 = samples_2;
            break;
        case kAxis1X:
        case kAxis1Y:
        case kAxis1Z:
            // Any of an axis's three controls writes the whole axis, so the block always matches
            // the panel's three numbers.
            block_->axis_1 = {axis_1[0], axis_1[1], axis_1[2]};
            break;
        case kAxis2X:
        case kAxis2Y:
        case kAxis2Z:
            block_->axis_2 = {axis_2[0], axis_2[1], axis_2[2]};
            break;
        default:
            break;
    }
}

framework::FieldTable CSpotLightParams::fields() {
    return {float_field(kHotSpot, hot_spot, "Hot Spot/Beam"),
            float_field(kFallOff, fall_off, "Fall off/Field"),
            float_field(kTightness, tightness, "Tightness/Falloff rate")};
}

void CSpotLightParams::apply(int control_id) {
    // Spot values are written only when the target is a spot light; any other item is left
    // unchanged.
    auto* item = dynamic_cast<EngGenSpotLight*>(target);
    if (item == nullptr) return;
    if (control_id == kHotSpot) item->spot.hot_spot = hot_spot;
    if (control_id == kFallOff) item->spot.fall_off = fall_off;
    if (control_id == kTightness) item->spot.tightness = tightness;
}

}  // namespace scene
