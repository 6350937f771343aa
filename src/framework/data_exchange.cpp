/*
 * Moves values between a panel's members and its controls, row by row, as a FieldTable describes
 * them. The public builders fill Field records through make_field and with_range. update_data then
 * runs write_field on each row to fill the controls, or read_field on each row to save, stopping
 * at the first refused row. Text is parsed and formatted with from_chars and to_chars, so the
 * decimal point is '.' whatever the process locale. A refusal goes out through show_message and
 * moves the focus to the failing control.
 */
#include "framework/data_exchange.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "framework/messages.h"

namespace framework {

namespace {

// Shown for edit text that is empty, is not wholly a number, or is not finite; the integer message
// also covers text with a fraction or beyond 32 bits.
constexpr char kNotANumber[] = "Please enter a number.";
constexpr char kNotAnInteger[] = "Please enter an integer.";

// Each kind must be paired with its own pointer alternative (check, combo and int with int32_t*,
// colour with uint32_t*), as the builders below do; std::get in read_field and write_field throws
// bad_variant_access on a mismatch.
Field make_field(int control_id, FieldKind kind, FieldMember member, std::string label) {
    Field field;
    field.control_id = control_id;
    field.kind = kind;
    field.member = member;
    field.label = std::move(label);
    return field;
}

// No order is checked: a minimum above the maximum puts every value out of range.
Field with_range(Field field, double minimum, double maximum) {
    field.has_range = true;
    field.minimum = minimum;
    field.maximum = maximum;
    return field;
}

// Returns an empty view when the text is all spaces, which the parsers then refuse.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

// from_chars takes no leading '+'; a single one is accepted as people type it.
std::string_view without_plus(std::string_view text) {
    // The size test keeps a lone "+", which then fails; "+5" becomes "5", while "++5" and "+-5"
    // keep their signs and are refused.
    if (text.size() > 1 && text[0] == '+' && text[1] != '+' && text[1] != '-')
        text.remove_prefix(1);
    return text;
}

// Locale-independent parsing: the whole text (after surrounding spaces) must be the number.
std::optional<double> parse_number(const std::string& raw) {
    std::string_view text = without_plus(trimmed(raw));
    double value = 0.0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A stop before the end refuses "2.5x" and "1,5", and an overflow such as "1e400" comes back
    // as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // from_chars accepts "inf" and "nan", so they are refused here.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parse_integer(const std::string& raw) {
    std::string_view text = without_plus(trimmed(raw));
    long long value = 0;
    // A decimal point stops the parse, so "1.5" is refused; parsing into long long lets the 32-bit
    // test below reject 3000000000.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

// Uses %g style with the given number of significant digits: with 6 digits, 1234567 becomes
// "1.23457e+06" and 0.5 becomes "0.5".
std::string format_general(double value, int precision) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
    if (error != std::errc()) return "0";
    return std::string(buffer, end);
}

// Replaces the first "%1" and the first "%2"; each template passed in holds one of each.
std::string range_message(const char* format, const std::string& low, const std::string& high) {
    std::string text = format;
    text.replace(text.find("%1"), 2, low);
    text.replace(text.find("%2"), 2, high);
    return text;
}

// Reads one control into its member; answers the failure message, empty when it succeeded.
// A refused value leaves the member as it was, so nothing downstream sees it.
std::string read_field(const Field& field, FieldControls& controls) {
    switch (field.kind) {
        case FieldKind::float_value: {
            std::optional<double> parsed = parse_number(controls.text(field.control_id));
            if (!parsed) return kNotANumber;
            // Narrowed before the check: 1e39 is a finite double but becomes infinite as a float,
            // so it is refused as not a number.
            float value = static_cast<float>(*parsed);
            if (!std::isfinite(value)) return kNotANumber;
            // The bounds are compared as floats too, so with a maximum of 1 the text 1.00000001
            // rounds to 1.0f and is accepted.
            if (field.has_range && (value < static_cast<float>(field.minimum) ||
                                    value > static_cast<float>(field.maximum))) {
                return range_message("Please enter a number between %1 and %2.",
                                     format_float(static_cast<float>(field.minimum)),
                                     format_float(static_cast<float>(field.maximum)));
            }
            *std::get<float*>(field.member) = value;
            return {};
        }
        case FieldKind::double_value: {
            std::optional<double> parsed = parse_number(controls.text(field.control_id));
            if (!parsed) return kNotANumber;
            // The bounds are inclusive: with 0 and 100, the value 100 is accepted and 100.5 is
            // refused.
            if (field.has_range && (*parsed < field.minimum || *parsed > field.maximum)) {
                return range_message("Please enter a number between %1 and %2.",
                                     format_double(field.minimum), format_double(field.maximum));
            }
            *std::get<double*>(field.member) = *parsed;
            return {};
        }
        case FieldKind::int_value: {
            std::optional<std::int32_t> parsed = parse_integer(controls.text(field.control_id));
            if (!parsed) return kNotAnInteger;
            // The int range was stored as double, which holds every int32_t exactly, so this
            // comparison and the casts back in the message are exact.
            if (field.has_range && (*parsed < field.minimum || *parsed > field.maximum)) {
                return range_message("Please enter an integer between %1 and %2.",
                                     std::to_string(static_cast<std::int32_t>(field.minimum)),
                                     std::to_string(static_cast<std::int32_t>(field.maximum)));
            }
            *std::get<std::int32_t*>(field.member) = *parsed;
            return {};
        }
        // The non-text kinds cannot fail: whatever the control reports is stored without a range
        // test.
        case FieldKind::check:
            *std::get<std::int32_t*>(field.member) = controls.check(field.control_id);
            return {};
        case FieldKind::combo_index:
            *std::get<std::int32_t*>(field.member) = controls.combo_index(field.control_id);
            return {};
        case FieldKind::string_value:
            *std::get<std::string*>(field.member) = controls.text(field.control_id);
            return {};
        case FieldKind::colour:
            *std::get<std::uint32_t*>(field.member) = controls.colour(field.control_id);
            return {};
    }
    // Reached only for a kind outside the enumerators; the member is left untouched and the read
    // counts as a success.
    return {};
}

// Writes each member as it stands, with no range test, so a value that is out of range is still
// shown.
void write_field(const Field& field, FieldControls& controls) {
    switch (field.kind) {
        case FieldKind::float_value:
            controls.set_text(field.control_id, format_float(*std::get<float*>(field.member)));
            break;
        case FieldKind::double_value:
            controls.set_text(field.control_id, format_double(*std::get<double*>(field.member)));
            break;
        case FieldKind::int_value:
            controls.set_text(field.control_id,
                              std::to_string(*std::get<std::int32_t*>(field.member)));
            break;
        case FieldKind::check:
            controls.set_check(field.control_id, *std::get<std::int32_t*>(field.member));
            break;
        case FieldKind::combo_index:
            controls.set_combo_index(field.control_id, *std::get<std::int32_t*>(field.member));
            break;
        case FieldKind::string_value:
            controls.set_text(field.control_id, *std::get<std::string*>(field.member));
            break;
        case FieldKind::colour:
            controls.set_colour(field.control_id, *std::get<std::uint32_t*>(field.member));
            break;
    }
}

}  // namespace

// The plain builders leave has_range false, so any finite value that parses is accepted.
Field float_field(int control_id, float& member, std::string label) {
    return make_field(control_id, FieldKind::float_value, &member, std::move(label));
}
Field float_field(int control_id, float& member, double minimum, double maximum,
                  std::string label) {
    return with_range(float_field(control_id, member, std::move(label)), minimum, maximum);
}
Field double_field(int control_id, double& member, std::string label) {
    return make_field(control_id, FieldKind::double_value, &member, std::move(label));
}
Field double_field(int control_id, double& member, double minimum, double maximum,
                   std::string label) {
    return with_range(double_field(control_id, member, std::move(label)), minimum, maximum);
}
Field int_field(int control_id, std::int32_t& member, std::string label) {
    return make_field(control_id, FieldKind::int_value, &member, std::move(label));
}
Field int_field(int control_id, std::int32_t& member, std::int32_t minimum, std::int32_t maximum,
                std::string label) {
    return with_range(int_field(control_id, member, std::move(label)), minimum, maximum);
}
Field check_field(int control_id, std::int32_t& member, std::string label) {
    return make_field(control_id, FieldKind::check, &member, std::move(label));
}
Field combo_field(int control_id, std::int32_t& member, std::vector<std::string> choices,
                  std::string label) {
    Field field = make_field(control_id, FieldKind::combo_index, &member, std::move(label));
    field.choices = std::move(choices);
    return field;
}
Field string_field(int control_id, std::string& member, std::string label) {
    return make_field(control_id, FieldKind::string_value, &member, std::move(label));
}
Field colour_field(int control_id, std::uint32_t& member, std::string label) {
    return make_field(control_id, FieldKind::colour, &member, std::move(label));
}

// digits10 is 6 for float, so 0.1f shows as "0.1" rather than as its longer binary expansion.
std::string format_float(float value) {
    return format_general(value, std::numeric_limits<float>::digits10);
}

std::string format_double(double value) {
    return format_general(value, std::numeric_limits<double>::digits10);
}

// Filling the controls never fails and returns the default result, which is ok with no control;
// saving an empty table also returns ok.
ExchangeResult update_data(const FieldTable& fields, FieldControls& controls, bool save) {
    if (!save) {
        for (const Field& field : fields) write_field(field, controls);
        return {};
    }
    for (const Field& field : fields) {
        // Rows are read in table order, so the members of earlier rows keep their new values even
        // when a later row is refused.
        std::string failure = read_field(field, controls);
        if (!failure.empty()) {
            // The message is shown before the focus moves, then returned so that callers and tests
            // can see which control stopped the save.
            show_message(failure);
            controls.focus(field.control_id);
            return ExchangeResult{false, field.control_id, failure};
        }
    }
    return {};
}

}  // namespace framework
