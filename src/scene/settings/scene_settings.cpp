/*
 * Builds the field tables of the scene settings panels: global settings, one fog entry, radiosity,
 * photon mapping and atmospheric media. Each table binds a record member to its page's control id,
 * a caption and, where given, a low and high bound. The captions also serve as the member's key
 * when a scene file writes a panel by field name. A fog list is written one entry at a time,
 * calling fog_entry_fields for each entry.
 */
#include "scene/settings/scene_settings.h"

namespace scene {

// Captions without one on the page name the member, so that a scene file's keys read well.

framework::FieldTable global_settings_fields(GlobalSettings& s) {
    using namespace framework;
    // Control ids are unique only within one page: 1022 and 1023 here are reused by the photon
    // page for other members.
    return {
        check_field(1599, s.heightfield_16bit, "Generate 16-bit &Heightfield"),
        float_field(1591, s.adc_bailout, 0.0, 1.0, "ADC Bailout"),
        float_field(1589, s.assumed_gamma, "Assumed &Gamma:"),
        int_field(1593, s.max_intersections, "Max Intersections"),
        int_field(1595, s.max_trace_level, "Max Trace Level"),
        int_field(1597, s.wave_sources, "Number of Waves"),
        colour_field(1023, s.ambient_light, "Ambient Light"),
        colour_field(1015, s.iridescence_wavelengths, "Irid Wavelength"),
        colour_field(1022, s.background, "Background"),
    };
}

// The position of each text is the integer kept in FogEntry::type, so reordering these changes
// what stored fog types mean.
std::vector<std::string> fog_type_choices() { return {"Constant Fog", "Ground Fog"}; }

// Fields follow FogEntry's member order, in which the up vector comes as z, then y, then x.
framework::FieldTable fog_entry_fields(FogEntry& f) {
    using namespace framework;
    return {
        float_field(1683, f.up_z, "Up Z"),
        int_field(1103, f.octaves, 1, 10, "O&ctaves:"),
        float_field(1682, f.up_y, "Up Y"),
        float_field(1679, f.up_x, "Up X"),
        float_field(1681, f.turbulence_z, "Turbulence Z"),
        float_field(1680, f.turbulence_y, "Turbulence Y"),
        float_field(1666, f.turbulence_x, "T&urbulence X"),
        float_field(1668, f.turbulence_depth, "Turbulence Depth"),
        float_field(1678, f.altitude, "Altitud&e:"),
        float_field(1324, f.distance, "D&istance:"),
        float_field(1109, f.lambda, "Lambda"),
        float_field(1676, f.offset, "O&ffset:"),
        float_field(1107, f.omega, "Omega"),
        combo_field(1662, f.type, fog_type_choices(), "Type"),
        int_field(1009, f.transmit, 0, 10000, "Transmit"),
        int_field(1010, f.filter, 0, 10000, "Filter"),
        colour_field(1007, f.colour, "Colour..."),
    };
}

// Recursion limit accepts only 1 or 2, and distance maximum allows up to 1e16, so its default 0
// lies at the low end.
framework::FieldTable radiosity_settings_fields(RadiositySettings& r) {
    using namespace framework;
    return {
        float_field(1604, r.brightness, 0.0, 100.0, "Brightness"),
        int_field(1606, r.count, 0, 1600, "Count"),
        float_field(1609, r.distance_maximum, 0.0, 1e16, "Distance Maximum"),
        float_field(1611, r.error_bound, 0.0, 1.0, "Error Bound"),
        float_field(1614, r.gray_threshold, 0.0, 1.0, "Gray Threshold"),
        float_field(1618, r.low_error_factor, 0.0, 1.0, "Low Error Factor"),
        float_field(1621, r.minimum_reuse, 0.0, 1.0, "Minimum Reuse"),
        int_field(1624, r.nearest_count, 0, 20, "Nearest Count"),
        int_field(1627, r.recursion_limit, 1, 2, "Recursion Limit"),
    };
}

// Spacing and jitter have small positive lower bounds, so neither can be entered as zero. Max
// trace level goes down to -1, its default.
framework::FieldTable photon_settings_fields(PhotonSettings& p) {
    using namespace framework;
    return {
        float_field(1022, p.spacing, 1e-8, 100.0, "Spacing"),
        check_field(1023, p.use_photon_mapping, "Use Photon Mapping"),
        float_field(1048, p.adc_bailout, "ADC Bailout"),
        string_field(1142, p.file_name, "File Name"),
        float_field(1817, p.jitter, 0.00001, 100.0, "Jitter"),
        float_field(1053, p.max_trace_level, -1.0, 100.0, "Max Trace Level"),
        int_field(1056, p.count, "Count"),
        check_field(1045, p.save_load, "Save/Load"),
        check_field(1047, p.use_files, "Use files to persist photons"),
        check_field(1055, p.use_spacing, "Use Spacing/Count"),
        check_field(1057, p.media_interaction, "Use Media/Photons Interaction"),
    };
}

// The media name is free text, matched by name against the material system's named media rather
// than chosen by index.
framework::FieldTable atmospheric_media_fields(AtmosphericMediaSettings& m) {
    using namespace framework;
    return {
        check_field(2160, m.enabled, "&Enabled"),
        string_field(2173, m.media_name, "&Named Media:"),
    };
}

}  // namespace scene
