#pragma once
// Field tables: a panel lists its members with the control that edits each, the kind of value
// and its range. update_data moves the values between the members and the controls; reading
// stops at the first value that is not a number or lies outside its range, shows the standard
// message, puts the focus on that control and reports it.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace framework {

enum class FieldKind {
    float_value,   // 32-bit float in an edit control
    double_value,  // 64-bit float in an edit control
    int_value,     // 32-bit integer in an edit control
    check,         // check box: 0 or 1
    combo_index,   // zero-based index of the chosen combo entry
    string_value,  // free text
    colour,        // packed red-green-blue, red in the low byte
};

using FieldMember = std::variant<float*, double*, std::int32_t*, std::string*, std::uint32_t*>;

struct Field {
    int control_id = 0;
    FieldKind kind = FieldKind::float_value;
    FieldMember member;
    bool has_range = false;
    double minimum = 0.0;
    double maximum = 0.0;
    std::string label;                 // caption shown beside the control
    std::vector<std::string> choices;  // combo entries, in index order
};

using FieldTable = std::vector<Field>;

// Table builders. The member must outlive the table.
Field float_field(int control_id, float& member, std::string label = {});
Field float_field(int control_id, float& member, double minimum, double maximum,
                  std::string label = {});
Field double_field(int control_id, double& member, std::string label = {});
Field double_field(int control_id, double& member, double minimum, double maximum,
                   std::string label = {});
Field int_field(int control_id, std::int32_t& member, std::string label = {});
Field int_field(int control_id, std::int32_t& member, std::int32_t minimum, std::int32_t maximum,
                std::string label = {});
Field check_field(int control_id, std::int32_t& member, std::string label = {});
Field combo_field(int control_id, std::int32_t& member, std::vector<std::string> choices,
                  std::string label = {});
Field string_field(int control_id, std::string& member, std::string label = {});
Field colour_field(int control_id, std::uint32_t& member, std::string label = {});

// The controls of one panel, addressed by control id. The widgets implement it in the
// application; tests implement it over plain values.
class FieldControls {
public:
    virtual ~FieldControls() = default;
    virtual std::string text(int control_id) const = 0;
    virtual void set_text(int control_id, const std::string& text) = 0;
    virtual int check(int control_id) const = 0;
    virtual void set_check(int control_id, int state) = 0;
    virtual int combo_index(int control_id) const = 0;
    virtual void set_combo_index(int control_id, int index) = 0;
    virtual std::uint32_t colour(int control_id) const = 0;
    virtual void set_colour(int control_id, std::uint32_t colour) = 0;
    virtual void focus(int control_id) = 0;
};

struct ExchangeResult {
    bool ok = true;
    int failed_control = 0;  // the control that stopped the reading
    std::string message;     // the message shown for it
};

// save = true: controls -> members, in table order, each member written as soon as its control
// has been read; save = false: members -> controls.
ExchangeResult update_data(const FieldTable& fields, FieldControls& controls, bool save);

// Text of a value as the edit controls show it (6 significant digits for floats, 15 for
// doubles), independent of the process locale.
std::string format_float(float value);
std::string format_double(double value);

}  // namespace framework
