/*
 * Builds the render dialog's field table, binding each RenderSettings member to its control id,
 * caption and, for the picture sides and the 0-to-1 values, a range. The two combos take their
 * entries from the choice builders here.
 */
#include "scene/settings/render_settings.h"

namespace scene {

std::vector<std::string> antialias_depth_choices() {
    std::vector<std::string> choices;
    // Entry i is the text of depth i + 1, so combo index 0 shows "1" and index 8 shows "9".
    for (int depth = 1; depth <= 9; ++depth) choices.push_back(std::to_string(depth));
    return choices;
}

std::vector<std::string> sampling_method_choices() {
    return {"adaptive supersampling", "non-adaptive supersampling"};
}

framework::FieldTable render_settings_fields(RenderSettings& s) {
    using namespace framework;
    // Entries follow the order in which the dialog's controls are read, not the struct's member
    // order.
    return {
        int_field(kMosaicStartBox, s.mosaic_start, "Start:"),
        int_field(kMosaicStopBox, s.mosaic_stop, "Stop:"),
        float_field(kThresholdBox, s.antialias_threshold, 0.0, 1.0, "&Threshold:"),
        float_field(kJitterBox, s.jitter, 0.0, 1.0, "&Jitter:"),
        check_field(kMosaicCheck, s.mosaic, "&Mosaic"),
        check_field(kAntialiasingCheck, s.antialiasing, "&Antialiasing"),
        combo_field(kSamplingCombo, s.sampling_method, sampling_method_choices(), "Sampling"),
        check_field(kRadiosityCheck, s.radiosity, "Use &Radiosity"),
        combo_field(kDepthCombo, s.antialias_depth, antialias_depth_choices(), "Depth:"),
        // A picture needs at least one pixel, and a side past this would not fit in memory.
        int_field(kHeightBox, s.height, 1, kMaxRenderSide, "Height"),
        int_field(kWidthBox, s.width, 1, kMaxRenderSide, "Width"),
    };
}

}  // namespace scene
