#pragma once
// Material panels: the records that hold one group of a material node's parameters. Each is
// an archivable object (its class name is also its key in the node's panel map), lists its
// members with their controls in a field table for the editing widgets, and remembers the
// dialog template its window is built after.

#include <memory>
#include <string>

#include "framework/archive.h"
#include "framework/class_registry.h"
#include "framework/data_exchange.h"

namespace materials {

class MaterialPanel : public framework::Serializable {
public:
    // The class name: the panel's key in a node's map and its page title.
    const std::string& class_name() const { return archive_class().name; }
    virtual int template_id() const = 0;
    // The members with their controls, in reading order (the storage order).
    virtual framework::FieldTable fields() { return {}; }
    // A panel with the same values (and its own sub-objects).
    virtual std::unique_ptr<MaterialPanel> clone() const = 0;
};

// The panels that edit an object directly name it here; material panels leave it empty.
class CAccessDialog : public MaterialPanel {
public:
    void* target = nullptr;
};

// Base of a concrete panel: the template number and the archive class come from the derived
// class, which defines `static const framework::ArchiveClass& static_class()`. Every material
// panel is a CAccessDialog except the slope map, which is a plain panel.
template <class Derived, int Template, class Base = CAccessDialog>
class PanelOf : public Base {
public:
    static constexpr int kTemplate = Template;
    int template_id() const override { return Template; }
    const framework::ArchiveClass& archive_class() const override {
        return Derived::static_class();
    }
    std::unique_ptr<MaterialPanel> clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// The registry of every class a material library may hold (the panels and the slope-map
// entries) and nothing else, so a library never creates an object of another layer.
const framework::ClassRegistry& material_class_registry();

// A new panel of the named class at its defaults, or null for a name that is not a panel.
std::unique_ptr<MaterialPanel> create_panel(const std::string& class_name);

}  // namespace materials
