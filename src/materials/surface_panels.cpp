/*
 * Gives the finish, interior, media and rainbow panels their archive classes, dialog field tables
 * and serialization. fields() binds each member to a control id and label, with a min/max range
 * where given, and decides only how the dialog shows and limits values. serialize() exchanges
 * members in a fixed order, and that order alone is the stored format. The order of fields() can
 * differ from it freely, but any change to a serialize sequence shifts the values that existing
 * archives load.
 */
#include "materials/surface_panels.h"

#include <iterator>
#include <string>
#include <vector>

namespace materials {

using framework::Archive;
using framework::ArchiveClass;
using framework::FieldTable;

namespace {

// Exchanges a float triple as three consecutive values, index 0 first. It is used here for the
// finish's iridescence turbulence and the rainbow's direction, right and up vectors.
void exchange3(Archive& archive, float (&values)[3]) {
    for (float& v : values) archive.exchange(v);
}

}  // namespace

// ---- CFinishDlg --------------------------------------------------------------------------------

const ArchiveClass& CFinishDlg::static_class() {
    // Built once on the first call and returned to every caller after that, like the other
    // static_class functions in this file.
    static const ArchiveClass c = framework::make_archive_class<CFinishDlg>("CFinishDlg", 1);
    return c;
}

// Three check boxes switch reflection, iridescence and metallic. The reflection amount's own float
// field has no label. The turbulence triple has three fields, but the converter copies only the X
// value into the finish. Most ranges are 0..1, brilliance goes up to 10 and phong size up to 100.
FieldTable CFinishDlg::fields() {
    using namespace framework;
    return {float_field(1365, ambient, 0, 1, "&Ambient:"),
            float_field(1347, iridescence_amount, 0, 1, "Amount:"),
            float_field(1288, brilliance, 0, 10, "Brilliance:"),
            float_field(1339, crand, "Crand:"),
            float_field(1284, diffuse, 0, 1, "&Diffuse:"),
            check_field(1363, reflection_enabled, "Reflection:"),
            float_field(1310, metallic_influence, 0, 2, "Influence:"),
            check_field(1342, iridescence_enabled, "Iridescence:"),
            check_field(1307, metallic_enabled, "Metallic:"),
            float_field(1292, phong, 0, 1, "Phong:"),
            float_field(1297, phong_size, 0, 100, "Phong Size:"),
            float_field(1367, reflection, 0, 1),
            float_field(1304, roughness, 0, 1, "Roughness:"),
            float_field(1301, specular, 0, 1, "Specular:"),
            float_field(1352, iridescence_thickness, 0, 2, "Thickness:"),
            float_field(1358, iridescence_turbulence[0], 0, 2, "Turbulence: X"),
            float_field(1359, iridescence_turbulence[1], 0, 2, "Y"),
            float_field(1361, iridescence_turbulence[2], 0, 2, "Z")};
}

// Stored in member order, with the iridescence turbulence triple last, as three values.
void CFinishDlg::serialize(Archive& archive) {
    archive.exchange(ambient);
    archive.exchange(iridescence_amount);
    archive.exchange(brilliance);
    archive.exchange(crand);
    archive.exchange(diffuse);
    archive.exchange(reflection_enabled);
    archive.exchange(metallic_influence);
    archive.exchange(iridescence_enabled);
    archive.exchange(metallic_enabled);
    archive.exchange(phong);
    archive.exchange(phong_size);
    archive.exchange(reflection);
    archive.exchange(roughness);
    archive.exchange(specular);
    archive.exchange(iridescence_thickness);
    exchange3(archive, iridescence_turbulence);
}

// ---- CInteriorDlg ------------------------------------------------------------------------------

const ArchiveClass& CInteriorDlg::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CInteriorDlg>("CInteriorDlg", 1);
    return c;
}

// Both power fields are labelled "Power:". Control 1319 is for caustics and control 1327 is for
// fade, and the converter uses each only when its check box is on. Dispersion's range starts at
// 1e-7, and the sample count starts at 2.
FieldTable CInteriorDlg::fields() {
    using namespace framework;
    return {float_field(1319, caustics_power, 0, 100, "Power:"),
            float_field(1327, fade_power, 0, 100, "Power:"),
            check_field(1322, fade_enabled, "Fade:"),
            check_field(1316, caustics_enabled, "Caustics:"),
            float_field(1315, ior, 0, 5, "IOR:"),
            float_field(1324, fade_distance, 0, 2000000, "Distance:"),
            int_field(1021, dispersion_samples, 2, 10000, "Dispersion Samples"),
            float_field(1020, dispersion, 1e-7, 1e9, "Dispersion")};
}

// Stored in member order: the two powers, the two check boxes, then the IOR, fade distance and the
// two dispersion values.
void CInteriorDlg::serialize(Archive& archive) {
    archive.exchange(caustics_power);
    archive.exchange(fade_power);
    archive.exchange(fade_enabled);
    archive.exchange(caustics_enabled);
    archive.exchange(ior);
    archive.exchange(fade_distance);
    archive.exchange(dispersion_samples);
    archive.exchange(dispersion);
}

// ---- CMediaDlg ---------------------------------------------------------------------------------

const ArchiveClass& CMediaDlg::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CMediaDlg>("CMediaDlg", 1);
    return c;
}

// The sample count and interval fields share the range 1..1000. confidence and variance start at
// 0.0001. The scattering combo lists kScatteringTypeNames in index order. The converter stores
// index + 1 in the media record and uses the eccentricity only for the fifth entry.
FieldTable CMediaDlg::fields() {
    using namespace framework;
    return {int_field(2180, intervals, 1, 1000, "Intervals:"),
            int_field(2181, samples_min, 1, 1000, "min:"),
            int_field(2182, samples_max, 1, 1000, "max:"),
            float_field(2161, confidence, 0.0001, 1, "Confidence:"),
            float_field(2162, variance, 0.0001, 1, "Variance:"),
            float_field(2163, ratio, 0, 1, "Ratio:"),
            float_field(1057, eccentricity, "Eccentricity:"),
            float_field(2167, extinction, 0, 5),
            check_field(2165, extinction_enabled, "Extinction:"),
            check_field(2164, scattering_enabled, "Scattering:"),
            combo_field(2166, scattering_type,
                        std::vector<std::string>(std::begin(kScatteringTypeNames), std::end(kScatteringTypeNames)),
                        "Type:")};
}

// Stored in member order, ending with the scattering check box and combo index.
void CMediaDlg::serialize(Archive& archive) {
    archive.exchange(intervals);
    archive.exchange(samples_min);
    archive.exchange(samples_max);
    archive.exchange(confidence);
    archive.exchange(variance);
    archive.exchange(ratio);
    archive.exchange(eccentricity);
    archive.exchange(extinction);
    archive.exchange(extinction_enabled);
    archive.exchange(scattering_enabled);
    archive.exchange(scattering_type);
}

// ---- CRainbowOptions ---------------------------------------------------------------------------

const ArchiveClass& CRainbowOptions::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CRainbowOptions>("CRainbowOptions", 1);
    return c;
}

// Angles are entered in degrees, and the converter turns them into radians. The field order, the
// member order and the stored order are three different sequences, and only serialize fixes the
// format.
FieldTable CRainbowOptions::fields() {
    using namespace framework;
    return {float_field(1041, falloff_angle, 0, 360, "Falloff Angle"),
            float_field(1040, arc_angle, 0, 360, "Arc Angle"),
            float_field(1324, distance, "Distance"),
            float_field(1042, falloff_width, "Falloff Width"),
            float_field(1817, jitter, "Jitter"),
            float_field(1035, right[0], "Right_Vector X"),
            float_field(1036, right[1], "Right_Vector Y"),
            float_field(1037, right[2], "Right_Vector Z"),
            float_field(1032, up[0], "Up_Vector X"),
            float_field(1033, up[1], "Up_Vector Y"),
            float_field(1034, up[2], "Up_Vector Z"),
            float_field(1813, width, "Width"),
            float_field(1044, angle, "Angle"),
            float_field(1043, direction[0], "Direction X"),
            float_field(1045, direction[1], "Direction Y"),
            float_field(1046, direction[2], "Direction Z")};
}

// Each exchange reads back into whatever member holds that position, so moving a line here would
// move saved values between members.
void CRainbowOptions::serialize(Archive& archive) {
    archive.exchange(falloff_angle);
    archive.exchange(arc_angle);
    exchange3(archive, direction);
    archive.exchange(distance);
    archive.exchange(falloff_width);
    archive.exchange(jitter);
    exchange3(archive, right);
    exchange3(archive, up);
    archive.exchange(width);
    archive.exchange(angle);
}

}  // namespace materials
