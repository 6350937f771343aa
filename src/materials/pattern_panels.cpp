/*
 * Gives each pattern panel its archive class, its table of dialog fields and its serialization.
 * fields() binds each member to a dialog control id and label, with a min/max range where one is
 * given. serialize() passes the members to the archive one at a time in a fixed order, and that
 * order is the stored format. The field table's order is independent of it and may differ.
 * Three-element arrays go through the local exchange3 helpers, which handle elements 0, 1 and 2 in
 * turn.
 */
#include "materials/pattern_panels.h"

#include <iterator>
#include <vector>

#include "framework/file_chooser.h"

namespace materials {

using framework::Archive;
using framework::ArchiveClass;
using framework::FieldTable;

namespace {

// Copies any range of C strings, such as a combo name table, into the string vector that a combo
// field takes. Table order is kept, so a combo index equals the table index.
std::vector<std::string> names_of(const auto& list) {
    return std::vector<std::string>(std::begin(list), std::end(list));
}

// Exchanges elements 0, 1 and 2 in that order, so a triple takes three consecutive values in the
// stored stream.
void exchange3(Archive& archive, float (&values)[3]) {
    for (float& v : values) archive.exchange(v);
}

// The integer version of the same loop, used for the noise pattern's three gradient check boxes.
void exchange3(Archive& archive, std::int32_t (&values)[3]) {
    for (std::int32_t& v : values) archive.exchange(v);
}

}  // namespace

// ---- CTransformation ---------------------------------------------------------------------------

const ArchiveClass& CTransformation::static_class() {
    // A function-local static, built on the first call and shared by every later caller. The same
    // pattern repeats for every panel class below.
    static const ArchiveClass c = framework::make_archive_class<CTransformation>("CTransformation", 1);
    return c;
}

// None of the nine float fields has a range, so any value is accepted. Rotation, scaling and
// translation each bind X, Y and Z to separate controls.
FieldTable CTransformation::fields() {
    using framework::float_field;
    return {float_field(1447, rotation[0], "Rotation X"),    float_field(1451, rotation[1], "Rotation Y"),
            float_field(1455, rotation[2], "Rotation Z"),    float_field(1438, scale[0], "Scaling X"),
            float_field(1441, scale[1], "Scaling Y"),        float_field(1444, scale[2], "Scaling Z"),
            float_field(1459, translation[0], "Translation X"),
            float_field(1462, translation[1], "Translation Y"),
            float_field(1465, translation[2], "Translation Z")};
}

// The stored order is rotation, scale, translation, each as X, Y, Z. Reordering these lines would
// load every value of an existing archive into the wrong member.
void CTransformation::serialize(Archive& archive) {
    exchange3(archive, rotation);
    exchange3(archive, scale);
    exchange3(archive, translation);
}

// ---- CNoiseModifier ----------------------------------------------------------------------------

const ArchiveClass& CNoiseModifier::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CNoiseModifier>("CNoiseModifier", 1);
    return c;
}

// When the uniform check box is set, the converter copies uniform_turbulence to all three axes and
// ignores the per-axis fields. wave_type indexes kWaveTypeNames. The exponent's lower bound of
// 0.001 keeps it above zero.
FieldTable CNoiseModifier::fields() {
    using namespace framework;
    return {check_field(1121, uniform, "Uniform"),
            float_field(1118, uniform_turbulence, 0, 5, " Turbulence "),
            float_field(1112, turbulence[0], 0, 5, "&X"),
            float_field(1113, turbulence[1], 0, 5, "&Y"),
            float_field(1114, turbulence[2], 0, 5, "&Z"),
            combo_field(1194, wave_type, names_of(kWaveTypeNames), "&Wavetype:"),
            int_field(1103, octaves, 1, 10, "Octa&ves:"),
            float_field(1111, phase, 0, 360, "&Phase:"),
            float_field(1107, omega, 0, 100, "&Omega:"),
            float_field(1109, lambda, 0, 100, "&Lambda:"),
            float_field(1110, frequency, 0, 100, "&Frequency:"),
            float_field(1115, exponent, 0.001, 100, "&Exp:")};
}

// Follows the members' declaration order. The turbulence triple takes three consecutive values
// between uniform_turbulence and wave_type.
void CNoiseModifier::serialize(Archive& archive) {
    archive.exchange(uniform);
    archive.exchange(uniform_turbulence);
    exchange3(archive, turbulence);
    archive.exchange(wave_type);
    archive.exchange(octaves);
    archive.exchange(phase);
    archive.exchange(omega);
    archive.exchange(lambda);
    archive.exchange(frequency);
    archive.exchange(exponent);
}

// ---- CWarpDlg ----------------------------------------------------------------------------------

const ArchiveClass& CWarpDlg::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CWarpDlg>("CWarpDlg", 1);
    return c;
}

// Two labels each appear twice: the first "&Repeat X" and "&Turbulence X" bind the black hole's
// repeat and turbulence, and the later ones bind the repeat warp and the turbulence warp. The
// three warps are switched by their own check boxes. Only octaves has a range, 0 to 10.
FieldTable CWarpDlg::fields() {
    using namespace framework;
    return {float_field(1163, black_hole_repeat[0], "&Repeat X"),
            float_field(1166, black_hole_repeat[1], "&Repeat Y"),
            float_field(1170, black_hole_repeat[2], "&Repeat Z"),
            float_field(1016, black_hole_turbulence[0], "&Turbulence X"),
            float_field(1017, black_hole_turbulence[1], "&Turbulence Y"),
            float_field(1018, black_hole_turbulence[2], "&Turbulence Z"),
            float_field(1115, black_hole_centre[0], "&Center X"),
            float_field(1116, black_hole_centre[1], "&Center Y"),
            float_field(1119, black_hole_centre[2], "&Center Z"),
            float_field(1144, repeat_flip[0], "&Flip X"),
            float_field(1147, repeat_flip[1], "&Flip Y"),
            float_field(1151, repeat_flip[2], "&Flip Z"),
            float_field(1135, repeat_offset[0], "&Offset X"),
            float_field(1137, repeat_offset[1], "&Offset Y"),
            float_field(1140, repeat_offset[2], "&Offset Z"),
            float_field(1128, repeat_repeat[0], "&Repeat X"),
            float_field(1130, repeat_repeat[1], "&Repeat Y"),
            float_field(1132, repeat_repeat[2], "&Repeat Z"),
            float_field(1154, turbulence[0], "&Turbulence X"),
            float_field(1157, turbulence[1], "&Turbulence Y"),
            float_field(1160, turbulence[2], "&Turbulence Z"),
            float_field(1239, black_hole_strength, "&Strength"),
            int_field(1103, octaves, 0, 10, "&Octaves"),
            float_field(1107, omega, "O&mega"),
            float_field(1222, black_hole_radius, "&Radius"),
            float_field(1109, lambda, "&Lambda"),
            check_field(1293, turbulence_warp, "Turbulence Warp"),
            check_field(1289, repeat_warp, "Repeat Warp"),
            check_field(1243, black_hole_inverse, "&Inverse"),
            check_field(1281, black_hole_warp, "Black hole Warp"),
            float_field(1233, black_hole_falloff, "&Falloff")};
}

// The seven triples come first, then the scalars and the four check boxes, all in member order.
void CWarpDlg::serialize(Archive& archive) {
    exchange3(archive, black_hole_repeat);
    exchange3(archive, black_hole_turbulence);
    exchange3(archive, black_hole_centre);
    exchange3(archive, repeat_flip);
    exchange3(archive, repeat_offset);
    exchange3(archive, repeat_repeat);
    exchange3(archive, turbulence);
    archive.exchange(black_hole_strength);
    archive.exchange(octaves);
    archive.exchange(omega);
    archive.exchange(black_hole_radius);
    archive.exchange(lambda);
    archive.exchange(turbulence_warp);
    archive.exchange(repeat_warp);
    archive.exchange(black_hole_inverse);
    archive.exchange(black_hole_warp);
    archive.exchange(black_hole_falloff);
}

// ---- CNoisePattern -----------------------------------------------------------------------------

const ArchiveClass& CNoisePattern::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CNoisePattern>("CNoisePattern", 1);
    return c;
}

// The pattern type combo uses kPatternTypeControl, so other code can refer to that control by
// name. Its index selects an entry in kNoisePatternNames and, in the converter, the entry at the
// same position in its pattern table. The converter reads gradient only for the gradient pattern,
// mandel_iterations only for mandel, number_of_arms only for the spirals, and bump_depth only for
// normal patterns.
FieldTable CNoisePattern::fields() {
    using namespace framework;
    return {combo_field(kPatternTypeControl, pattern_type, names_of(kNoisePatternNames), "Pattern Type:"),
            float_field(1793, bump_depth, "Bump depth:"),
            float_field(1728, agate_turbulence, 0, 10, "Agate Turbulence:"),
            check_field(1745, gradient[0], "&X"),
            check_field(1748, gradient[1], "&Y"),
            check_field(1752, gradient[2], "&Z"),
            int_field(1761, mandel_iterations, 1, 200, "Mandel Iterations:"),
            int_field(1792, number_of_arms, 1, 50, "Number of Arms:"),
            float_field(1783, quilted_control0, 0, 2, "Control 0"),
            float_field(1787, quilted_control1, 0, 2, "Control 1")};
}

// The gradient triple is stored as three integers through the int32 overload of exchange3.
void CNoisePattern::serialize(Archive& archive) {
    archive.exchange(pattern_type);
    archive.exchange(bump_depth);
    archive.exchange(agate_turbulence);
    exchange3(archive, gradient);
    archive.exchange(mandel_iterations);
    archive.exchange(number_of_arms);
    archive.exchange(quilted_control0);
    archive.exchange(quilted_control1);
}

// ---- CBlockPattern -----------------------------------------------------------------------------

const ArchiveClass& CBlockPattern::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CBlockPattern>("CBlockPattern", 1);
    return c;
}

// block_type indexes the inline list (checker, hexagon, bricks). The converter reads brick_x,
// brick_y, brick_z and mortar only for bricks.
FieldTable CBlockPattern::fields() {
    using namespace framework;
    return {combo_field(1632, block_type, {"checker", "hexagon", "bricks"}, "&Type:"),
            float_field(1208, brick_size, "&Bricksize"),
            float_field(1211, brick_x, "&X"),
            float_field(1212, brick_y, "&Y"),
            float_field(1214, brick_z, "&Z"),
            float_field(1206, mortar, "&Mortar")};
}

// Block patterns have always been saved without their values; libraries depend on that.
void CBlockPattern::serialize(Archive&) {}

// ---- CMapEntry ---------------------------------------------------------------------------------

const ArchiveClass& CMapEntry::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CMapEntry>("CMapEntry", 1);
    return c;
}

FieldTable CMapEntry::fields() {
    // One double limited to 0..1. The converter uses it as the entry's position in its blend map.
    return {framework::double_field(kValueControl, value, 0, 1, "Position:")};
}

// The whole stored record is this single double.
void CMapEntry::serialize(Archive& archive) { archive.exchange(value); }

// ---- CBitmapModifier ---------------------------------------------------------------------------

const ArchiveClass& CBitmapModifier::static_class() {
    static const ArchiveClass c = framework::make_archive_class<CBitmapModifier>("CBitmapModifier", 1);
    return c;
}

// The two combos have no label. Their indices follow the inline lists. For image maps and material
// maps the converter translates map_type indices 3 and 4, while bump maps pass the index through
// unchanged.
FieldTable CBitmapModifier::fields() {
    using namespace framework;
    return {string_field(kFileNameControl, file_name, "Filename:"),
            combo_field(1165, map_type, {"planer", "spherical", "cylindrical", "toroidal", "parametric"}),
            combo_field(1173, interpolation, {"none", "bilinear", "normalized distance"}),
            check_field(1012, once, "Once:"),
            check_field(1013, use_index, "Use Index:")};
}

// Stored as the file name first, then the two combo indices and the two check boxes.
void CBitmapModifier::serialize(Archive& archive) {
    archive.exchange(file_name);
    archive.exchange(map_type);
    archive.exchange(interpolation);
    archive.exchange(once);
    archive.exchange(use_index);
}

// Opens the file chooser in open mode, filtered to .bmp files and starting from the current name.
// If the user cancels (an empty optional), file_name is left as it was and the method returns
// false. Otherwise the chosen path replaces file_name and the method returns true, even when the
// path equals the old name.
bool CBitmapModifier::choose_file() {
    framework::FileChooserRequest request;
    request.mode = framework::FileChooserMode::open;
    request.filter = "bitmap|*.bmp";
    request.initial_name = file_name;
    const std::optional<std::string> chosen = framework::choose_file(request);
    if (!chosen) return false;
    file_name = *chosen;
    return true;
}

}  // namespace materials
