/*
 * Tests the table-driven exchange between panel members and controls. update_data with true reads
 * control values into members, checking each number against its kind and optional range. A refused
 * value is reported through show_message, returned in the result and given focus. With false,
 * update_data writes the members into the controls instead. FakeControls stands in for widgets by
 * keeping each control's value in maps keyed by control id and recording focus requests.
 * ScopedMessageCapture collects shown messages for comparison, and the format helpers fix the text
 * that numbers become, which the round-trip test relies on.
 */
#include "framework/data_exchange.h"

#include <gtest/gtest.h>

#include <map>

#include "framework/messages.h"

namespace framework {
namespace {

// Controls held as plain values, as a panel's widgets would hold them.
class FakeControls : public FieldControls {
public:
    // Each getter returns a fallback for an id never set: empty text, check state 0, combo index
    // -1 and colour 0. Reading an untouched control therefore behaves like an empty widget.
    std::string text(int id) const override { return value_or(texts, id, std::string()); }
    void set_text(int id, const std::string& text) override { texts[id] = text; }
    int check(int id) const override { return value_or(checks, id, 0); }
    void set_check(int id, int state) override { checks[id] = state; }
    int combo_index(int id) const override { return value_or(combos, id, -1); }
    void set_combo_index(int id, int index) override { combos[id] = index; }
    std::uint32_t colour(int id) const override { return value_or(colours, id, 0u); }
    void set_colour(int id, std::uint32_t colour) override { colours[id] = colour; }
    // Focus requests are appended rather than replaced, so a test sees both which control got
    // focus and how many times it was asked.
    void focus(int id) override { focused.push_back(id); }

    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, int> combos;
    std::map<int, std::uint32_t> colours;
    std::vector<int> focused;

private:
    // Looks the id up without inserting it, unlike the maps' operator[], so a read never creates
    // an entry that a later expectation would see.
    template <class M, class V>
    static V value_or(const M& map, int id, V fallback) {
        auto it = map.find(id);
        return it == map.end() ? fallback : it->second;
    }
};

// One row of the read table: the control text, the field kind, whether a range applies and its
// bounds, the message expected on refusal, and the value the member must hold when the text is
// accepted.
struct ReadCase {
    const char* text;
    FieldKind kind;
    bool ranged;
    double minimum, maximum;
    const char* message;  // null: accepted
    double stored;
};

TEST(UpdateData, ReadsEditTextsWithTheStandardMessages) {
    // Accepted rows cover surrounding whitespace, a plus sign, exponents and a leading dot.
    // Refused rows cover trailing junk, doubled signs, inf, nan and 1e39, which is past the float
    // range while 1e300 fits a double. 3000000000 exceeds int32. Bounds are inclusive, as 5 in
    // 0..5 and 10 in 1..10 show.
    const ReadCase cases[] = {
        {"0.5", FieldKind::float_value, false, 0, 0, nullptr, 0.5},
        {"  2.5\t", FieldKind::float_value, false, 0, 0, nullptr, 2.5},
        {"+3", FieldKind::float_value, false, 0, 0, nullptr, 3},
        {"-1e2", FieldKind::float_value, false, 0, 0, nullptr, -100},
        {".25", FieldKind::float_value, false, 0, 0, nullptr, 0.25},
        {"abc", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"1.5x", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"+-1", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"inf", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"nan", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"1e39", FieldKind::float_value, false, 0, 0, "Please enter a number.", 0},
        {"5", FieldKind::float_value, true, 0, 5, nullptr, 5},
        {"5.01", FieldKind::float_value, true, 0, 5, "Please enter a number between 0 and 5.", 0},
        {"0.0001", FieldKind::float_value, true, 0.001, 100,
         "Please enter a number between 0.001 and 100.", 0},
        {"1e300", FieldKind::double_value, false, 0, 0, nullptr, 1e300},
        {"1.5", FieldKind::double_value, true, 0, 1, "Please enter a number between 0 and 1.", 0},
        {"7", FieldKind::int_value, false, 0, 0, nullptr, 7},
        {" -12 ", FieldKind::int_value, false, 0, 0, nullptr, -12},
        {"1.5", FieldKind::int_value, false, 0, 0, "Please enter an integer.", 0},
        {"", FieldKind::int_value, false, 0, 0, "Please enter an integer.", 0},
        {"3000000000", FieldKind::int_value, false, 0, 0, "Please enter an integer.", 0},
        {"0", FieldKind::int_value, true, 1, 10, "Please enter an integer between 1 and 10.", 0},
        {"10", FieldKind::int_value, true, 1, 10, nullptr, 10},
    };
    for (const ReadCase& c : cases) {
        float f = 0;
        double d = 0;
        std::int32_t i = 0;
        // Each kind binds the field to its own local, all starting at zero, so a refused read
        // shows as the local staying 0. The id 1365 only has to match the text set below.
        Field field = c.kind == FieldKind::float_value    ? float_field(1365, f)
                      : c.kind == FieldKind::double_value ? double_field(1365, d)
                                                          : int_field(1365, i);
        // The range members are set after construction so that one table can switch the range on
        // or off for any kind.
        field.has_range = c.ranged;
        field.minimum = c.minimum;
        field.maximum = c.maximum;
        FakeControls controls;
        controls.texts[1365] = c.text;
        // The capture is opened before update_data so the refusal message lands in it rather than
        // in whatever handler is installed.
        ScopedMessageCapture capture;
        ExchangeResult result = update_data({field}, controls, true);
        // The bound local is widened to double so that one comparison serves all three kinds.
        double stored = c.kind == FieldKind::float_value    ? f
                        : c.kind == FieldKind::double_value ? d
                                                            : i;
        if (c.message == nullptr) {
            EXPECT_TRUE(result.ok) << c.text;
            EXPECT_TRUE(capture.messages().empty()) << c.text;
            EXPECT_FLOAT_EQ(stored, c.stored) << c.text;
        } else {
            // A refusal must report the failing control's id, return the message and show it
            // exactly once, and move focus to that control.
            EXPECT_FALSE(result.ok) << c.text;
            EXPECT_EQ(result.failed_control, 1365) << c.text;
            EXPECT_EQ(result.message, c.message) << c.text;
            EXPECT_EQ(capture.messages(), std::vector<std::string>{c.message}) << c.text;
            EXPECT_EQ(controls.focused, std::vector<int>{1365}) << c.text;
            EXPECT_EQ(stored, 0) << c.text << ": a refused value must not reach the member";
        }
    }
}

// A small panel: its members and its table.
struct TestPanel {
    float ambient = 0.1f;
    std::int32_t octaves = 6;
    float phong_size = 25.0f;
    std::int32_t reflection = 0;
    std::int32_t wave = 0;
    std::string file_name;
    std::uint32_t colour = 0x0000FF;

    // The table binds each control id to a member by reference, so update_data reads and writes
    // the panel's members directly. Entries are processed in table order, which the
    // stop-at-first-failure test relies on. For the ranged fields, the minimum comes before the
    // maximum.
    FieldTable fields() {
        return {float_field(1365, ambient, 0, 1, "&Ambient:"),
                int_field(1103, octaves, 1, 10),
                float_field(1297, phong_size, 0, 100),
                check_field(1363, reflection),
                combo_field(1194, wave, {"ramp", "triangle", "sin"}),
                string_field(1142, file_name),
                colour_field(1500, colour)};
    }
};

TEST(UpdateData, ReadingStopsAtTheFirstBadControl) {
    TestPanel panel;
    FakeControls controls;
    // 1103 holds 11, outside octaves' range of 1..10, between two valid texts. This shows that
    // 1365 before it is read and 1297 after it is not.
    controls.texts = {{1365, "0.5"}, {1103, "11"}, {1297, "50"}};
    ScopedMessageCapture capture;
    ExchangeResult result = update_data(panel.fields(), controls, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failed_control, 1103);
    EXPECT_EQ(capture.messages(),
              std::vector<std::string>{"Please enter an integer between 1 and 10."});
    EXPECT_EQ(controls.focused, std::vector<int>{1103});
    EXPECT_EQ(panel.ambient, 0.5f);      // read before the failure
    EXPECT_EQ(panel.octaves, 6);         // refused
    EXPECT_EQ(panel.phong_size, 25.0f);  // never read
}

TEST(UpdateData, WritingAndReadingBackEveryKindRoundTrips) {
    TestPanel panel;
    panel.ambient = 0.1f;
    panel.octaves = 8;
    // A value this small formats in exponent notation, 2.5e-07, and that text must still read back
    // to the same float.
    panel.phong_size = 2.5e-7f;
    panel.reflection = 1;
    panel.wave = 2;
    panel.file_name = "C:/maps/wood.bmp";
    panel.colour = 0x00123456;
    FakeControls controls;
    // Writing must succeed and fill every kind of control: numbers and the file name as texts, the
    // check and combo states, and the colour.
    EXPECT_TRUE(update_data(panel.fields(), controls, false).ok);
    // 0.1f prints as 0.1 because six significant digits hide its float rounding, and parsing 0.1
    // as a float gives 0.1f back.
    EXPECT_EQ(controls.texts[1365], "0.1");
    EXPECT_EQ(controls.texts[1103], "8");
    EXPECT_EQ(controls.texts[1297], "2.5e-07");
    EXPECT_EQ(controls.checks[1363], 1);
    EXPECT_EQ(controls.combos[1194], 2);
    EXPECT_EQ(controls.texts[1142], "C:/maps/wood.bmp");
    EXPECT_EQ(controls.colours[1500], 0x00123456u);

    TestPanel reread;
    reread.phong_size = 0;  // within range either way
    ScopedMessageCapture capture;
    // Reading back from the same controls must restore every original value, so formatting and
    // parsing undo each other for all these kinds.
    EXPECT_TRUE(update_data(reread.fields(), controls, true).ok);
    EXPECT_EQ(reread.ambient, 0.1f);
    EXPECT_EQ(reread.octaves, 8);
    EXPECT_EQ(reread.phong_size, 2.5e-7f);
    EXPECT_EQ(reread.reflection, 1);
    EXPECT_EQ(reread.wave, 2);
    EXPECT_EQ(reread.file_name, "C:/maps/wood.bmp");
    EXPECT_EQ(reread.colour, 0x00123456u);
    EXPECT_TRUE(capture.messages().empty());
}

// Floats get six significant digits with trailing zeros dropped: 25.0f gives 25, and 1/3 gives
// 0.333333. Doubles get fifteen digits, so 1/3 gives fifteen threes.
TEST(FieldFormat, FloatsShowSixSignificantDigits) {
    EXPECT_EQ(format_float(25.0f), "25");
    EXPECT_EQ(format_float(0.06f), "0.06");
    EXPECT_EQ(format_float(1.0f / 3.0f), "0.333333");
    EXPECT_EQ(format_float(-5.7f), "-5.7");
    EXPECT_EQ(format_double(0.1), "0.1");
    EXPECT_EQ(format_double(1.0 / 3.0), "0.333333333333333");
}

}  // namespace
}  // namespace framework
