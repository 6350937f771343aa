#pragma once
// The document's logic: it owns the engine with the scene and its items, runs New and the
// contents reset, creates and deletes items and forwards selection changes to the option panel
// container. It reaches the application's windows only through DocumentWindows, so it runs
// and is tested without a display.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/scene/scene.h"

#include "scene/items/item_types.h"
#include "scene/settings/render_settings.h"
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
inline constexpr char kEmptyNameMessage[] = "Please enter a name.";
// %1 is the name asked for.
inline constexpr char kTakenNameMessage[] = "The name \"%1\" is already in use.";

// An item taken out of the document whole (entity, name, panels, material, caustics flags) with
// the places it had in its list, the scene and the tree, so that it can come back as it was.
// Destroying it destroys the item and then its entity.
struct DetachedItem {
    struct EntityDeleter {
        void operator()(engine::KEntity* entity) const;
    };
    DetachedItem() = default;
    DetachedItem(DetachedItem&&) noexcept = default;
    DetachedItem& operator=(DetachedItem&&) noexcept = default;
    ~DetachedItem();

    // Declared first so that it goes last: the item's panels may still look at it.
    std::unique_ptr<engine::KEntity, EntityDeleter> entity;
    std::unique_ptr<EngGenItem> item;
    std::size_t list_position = 0;
    std::size_t tree_position = 0;
    engine::KScene::Place scene_place;
};
using DetachedItems = std::vector<DetachedItem>;

// The transform stacks of some entities, matrix by matrix.
using TransformState = std::vector<std::pair<engine::KEntity*, std::vector<engine::KMatrix>>>;
TransformState capture_transforms(const std::vector<engine::KEntity*>& entities);
// Gives each entity the stack it had; answers whether any stack changed.
bool restore_transforms(const TransformState& state);
// Whether two captures of the same entities place them alike (same local matrices).
bool same_placement(const TransformState& a, const TransformState& b);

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
    EngGenItem* create_item(ItemType type, bool announce = true);
    // Registers an item made elsewhere (imports) the same way; announce sets the modified flag
    // and updates the views.
    EngGenItem* add_item(std::unique_ptr<EngGenItem> item, bool announce = true);
    // Takes the selected objects' items, tree nodes and entities out, empties the selection and
    // the option container and updates the views. The items are handed over whole: dropping
    // them destroys them, keeping them lets them come back.
    DetachedItems delete_selection();
    // The items of the selected entities, each once, in selection order.
    std::vector<EngGenItem*> selected_items() const;
    // Takes the items out of the scene, the tree, the index and the selection without destroying
    // them; the option container lets go of their pages. Items not in the scene are skipped.
    DetachedItems detach_items(const std::vector<EngGenItem*>& items);
    // Puts detached items back where they were (in the reverse order of their taking), each with
    // a new tree node; the items are the scene's again and the list is emptied.
    void attach_items(DetachedItems& items);
    // Renames the item's entity, its index entry and its tree node. An empty name (after
    // trimming) or one the engine has given out already is refused with a message and changes
    // nothing, unless check is false (undoing a rename gives the old name back).
    bool rename_item(EngGenItem& item, const std::string& name, bool check = true);
    // The item whose entity has that name, or null.
    EngGenItem* item_named(const std::string& name) const;
    // The items of the scene in tree order: the other items, then the cameras.
    std::vector<EngGenItem*> all_items() const;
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
    // What the render dialog edits. It lives for the whole run (New keeps it); opening a scene
    // file takes the file's.
    RenderSettings render_settings;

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
