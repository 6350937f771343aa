#pragma once
// The document's logic: it owns the engine with the scene and its items, runs New and the
// contents reset, creates and deletes items and forwards selection changes to the option panel
// container. It reaches the application's windows only through DocumentWindows, so it runs
// and is tested without a display.

#include <memory>
#include <string>

#include "scene/items/item_types.h"
#include "scene/settings/scene_settings.h"

namespace engine {
class KEngine;
class KSceneSelector;
}  // namespace engine

namespace scene {

class EngGenScene;
class ObjectTree;
class OptionPanelContainer;

// View update hints.
inline constexpr int kHintRedraw = 0;
inline constexpr int kHintReset = 2;  // the document is being emptied: panes let go of the scene

inline constexpr char kNotMainFrame[] = "This Must not Happen!!!>>";

class DocumentWindows {
public:
    virtual ~DocumentWindows() = default;
    virtual ObjectTree& object_tree() = 0;
    // The option panel container, null while it has no window.
    virtual OptionPanelContainer* option_panels() = 0;
    // Whether the application's main window is this document's main frame.
    virtual bool main_window_is_frame() const = 0;
    virtual void update_all_views(int hint) = 0;
    virtual void set_modified(bool modified) = 0;
};

class SceneDocument {
public:
    explicit SceneDocument(DocumentWindows& windows);
    ~SceneDocument();
    SceneDocument(const SceneDocument&) = delete;
    SceneDocument& operator=(const SceneDocument&) = delete;

    // The contents reset, then a new current engine with the default scene; the scene's
    // selector is attached at once.
    void new_document();
    // Empties the views, the tree and the option container, destroys the engine (and with it
    // every item and entity) and forgets the scene, the selection and the chosen camera.
    void reset_contents();

    // Creates an item with its entity, tree node, index entry and panels; sets the modified
    // flag and updates the views. Null without a scene.
    EngGenItem* create_item(ItemType type);
    // Registers an item made elsewhere (imports) the same way; announce sets the modified flag
    // and updates the views.
    EngGenItem* add_item(std::unique_ptr<EngGenItem> item, bool announce = true);
    // Removes the selected objects' items, tree nodes and entities, empties the selection and
    // the option container and updates the views.
    void delete_selection();
    // Asks the selection for a manipulation tool (1 move, 2 rotate, 3 scale).
    void request_tool(int kind);
    // Passes a selection notification on to the option container.
    void forward_selection(const engine::KSceneSelector& selector, const std::string& what);

    engine::KEngine* engine() const { return engine_.get(); }
    engine::KSceneSelector* selection() const { return selection_; }
    void set_selection(engine::KSceneSelector* selection) { selection_ = selection; }
    EngGenScene* current_scene() const { return current_scene_; }

    // What the scene settings dialog edits; lives as long as the document (the fog entries go
    // with a contents reset).
    SceneSettings settings;

    // Camera chosen in the render dialog, and whether Quick Render should use it.
    std::string render_camera_name;
    bool camera_chosen = false;

private:
    void clear_option_panels_for_reset();

    DocumentWindows& windows_;
    std::unique_ptr<engine::KEngine> engine_;
    engine::KSceneSelector* selection_ = nullptr;
    EngGenScene* current_scene_ = nullptr;
};

}  // namespace scene
