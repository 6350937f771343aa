#pragma once
// The option panels of geometry items: material name, photon behaviour, shadow, torus radii.

#include <cstdint>
#include <string>

#include "scene/panels/item_panel.h"

namespace scene {

// Template 137: the material name (shown, not typed) and "Select Material".
class CObjMaterialDlg : public ItemPanel {
public:
    static constexpr int kTemplate = 137;
    static constexpr int kName = 1002;
    static constexpr int kSelect = 1048;

    const char* class_name() const override { return "CObjMaterialDlg"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;
    std::vector<PanelButton> buttons() const override;
    bool read_only(int control_id) const override { return control_id == kName; }
    // "Select Material": the chosen texture material becomes the panel's and the item's name.
    void button_clicked(int control_id) override;

    std::string material_name;

protected:
    void apply(int) override {}
};

// Template 139: which photons the object takes part in.
class CObjPhotonDlg : public ItemPanel {
public:
    static constexpr int kTemplate = 139;
    static constexpr int kReceive = 1005;
    static constexpr int kGenerate = 1004;
    static constexpr int kReflection = 1367;
    static constexpr int kRefraction = 1019;

    const char* class_name() const override { return "CObjPhotonDlg"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    std::int32_t receive_caustics = 0;
    std::int32_t generate_caustics = 0;
    std::int32_t reflection = 0;
    std::int32_t refraction = 0;

protected:
    // Unchecking "Generate Caustics" also clears the panel's own reflection and refraction
    // boxes; the item keeps its values for them.
    void apply(int control_id) override;
};

// Template 160: "No Shadow".
class CObjectOptions : public ItemPanel {
public:
    static constexpr int kTemplate = 160;
    static constexpr int kNoShadow = 1034;

    const char* class_name() const override { return "CObjectOptions"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    std::int32_t no_shadow = 0;

protected:
    void apply(int control_id) override;
};

// Template 156: the torus radii; an edited radius rebuilds the mesh and redraws the panes.
class CTorusOptions : public ItemPanel {
public:
    static constexpr int kTemplate = 156;
    static constexpr int kBigRadius = 1026;
    static constexpr int kSmallRadius = 1025;

    const char* class_name() const override { return "CTorusOptions"; }
    int template_id() const override { return kTemplate; }
    framework::FieldTable fields() override;

    float big_radius = 0.5f;
    float small_radius = 0.3f;

protected:
    void apply(int control_id) override;
};

}  // namespace scene
