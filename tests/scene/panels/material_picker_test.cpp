/*
 * Tests pick_material, which asks a replaceable lister for the material names of one kind, drops
 * empty names, and passes the rest to a replaceable chooser, or takes the first name when no
 * chooser is set. When nothing is left to offer, it reports one message and returns an empty name.
 * Each test installs its own lister and chooser. The fixture captures messages and resets both
 * hooks when it is torn down.
 */
#include "scene/panels/material_picker.h"

#include <gtest/gtest.h>

#include "framework/messages.h"

namespace scene {
namespace {

class MaterialPickerTest : public ::testing::Test {
protected:
    // Resetting the hooks here keeps a lambda that captured a test's locals by reference, as the
    // chooser test does, from outliving those locals and leaking into the next test.
    ~MaterialPickerTest() override {
        set_material_lister({});
        set_material_chooser({});
    }
    framework::ScopedMessageCapture messages;
};

TEST_F(MaterialPickerTest, NoMaterialsGiveTheMessageAndAnEmptyChoice) {
    EXPECT_EQ(pick_material(kTextureMaterial), std::optional<std::string>(""));
    EXPECT_EQ(messages.messages(),
              std::vector<std::string>{"The Specified Item Not Exist in Material Library"});
}

TEST_F(MaterialPickerTest, UnnamedMaterialsAreNotOffered) {
    set_material_lister([](int) { return std::vector<std::string>{"", ""}; });
    EXPECT_EQ(pick_material(kTextureMaterial), std::optional<std::string>(""));
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST_F(MaterialPickerTest, TheChooserSeesTheNamesOfTheRequestedKind) {
    int asked_kind = -1;
    set_material_lister([&](int kind) {
        asked_kind = kind;
        return std::vector<std::string>{"Sky", "", "Dusk"};
    });
    std::vector<std::string> offered;
    set_material_chooser([&](const std::vector<std::string>& names) {
        offered = names;
        return std::optional<std::string>(names.back());
    });
    EXPECT_EQ(pick_material(kSkySphereMaterial), std::optional<std::string>("Dusk"));
    EXPECT_EQ(asked_kind, kSkySphereMaterial);
    EXPECT_EQ(offered, (std::vector<std::string>{"Sky", "Dusk"}));
    EXPECT_TRUE(messages.messages().empty());
}

TEST_F(MaterialPickerTest, WithoutAChooserTheFirstNameIsTaken) {
    set_material_lister([](int) { return std::vector<std::string>{"Gold", "Glass"}; });
    EXPECT_EQ(pick_material(kTextureMaterial), std::optional<std::string>("Gold"));
}

}  // namespace
}  // namespace scene
