#pragma once
// Material trees: every node has a kind, a name (root materials only) and its panels; the tree
// keeps the items in order with their texts, as the texture editor shows them.

#include <memory>
#include <string>
#include <vector>

#include "framework/string_map.h"
#include "materials/material_panel.h"

namespace materials {

// Node kinds, listed once. Kind 12 has no node.
enum NodeKind : int {
    kMaterialNode = 0,
    kStandardTextureNode = 1,
    kPigmentNode = 2,
    kBlockPatternColoursNode = 3,
    kBlockPatternPigmentsNode = 4,
    kColourMapNode = 5,
    kPigmentMapNode = 6,
    kPigmentMapEntryNode = 7,
    kImageMapNode = 8,
    kSolidColourNode = 9,
    kNormalNode = 10,
    kNormalPatternNode = 11,
    kBlockPatternNormalsNode = 13,
    kNormalMapNode = 14,
    kNormalMapEntryNode = 15,
    kBumpMapNode = 16,
    kFinishNode = 17,
    kTextureMapNode = 18,
    kLayeredTextureNode = 19,
    kMaterialMapNode = 20,
    kBlockPatternTextureNode = 21,
    kTextureMapEntryNode = 22,
    kInteriorNode = 23,
    kMediaNode = 24,
    kDensityNode = 25,
    kDensityPatternNode = 26,
    kBlockPatternDensitiesNode = 27,
    kDensityMapNode = 28,
    kDensityMapEntryNode = 29,
    kSkySphereNode = 30,
    kRainbowMaterialNode = 31,
    kRainbowNode = 32,
};

// Keys of the three colour panels of a media node.
inline constexpr const char* kEmissionColourKey = "Emmision Color";
inline constexpr const char* kAbsorptionColourKey = "Absorbtion Color";
inline constexpr const char* kScatteringColourKey = "Scattering Color";

// The "Map Entry" command: its node kind follows the map it is given.
inline constexpr int kMapEntryCommand = 32780;

struct MaterialTreeNode {
    int kind = kMaterialNode;
    framework::StringMap<std::shared_ptr<MaterialPanel>> panels;
    std::string name;

    // The panel under key when it is a T, else null.
    template <class T>
    T* panel(const std::string& key) const {
        const std::shared_ptr<MaterialPanel>* found = panels.find(key);
        return found != nullptr ? dynamic_cast<T*>(found->get()) : nullptr;
    }
    // The panel keyed by its own class name.
    template <class T>
    T* panel() const {
        return panel<T>(T::static_class().name);
    }
};

// One command of a node's context submenu. creates is the kind it adds, -1 for none (shown
// disabled).
struct NodeCommand {
    const char* text;
    int id;
    int creates;
};

// What a kind of node is made with.
struct NodeKindInfo {
    int kind;
    const char* text;  // item text when added; empty for a material (its name)
    std::vector<const char*> panels;  // class names in creation order (media colours apart)
    const char* menu_title;           // empty for none
    std::vector<NodeCommand> commands;
};

// The kind's record, or null for a kind that has no node (12, or anything else unknown).
const NodeKindInfo* node_kind_info(int kind);
bool is_node_kind(int kind);

// A new node of the kind with its panels at their defaults (colour panels of kinds 9, 24 and
// 31 in solid mode); null for a kind that has no node.
std::unique_ptr<MaterialTreeNode> create_node(int kind, const std::string& name = {});

// The item text a new node of the kind gets.
std::string node_item_text(const MaterialTreeNode& node);

struct MaterialTreeItem {
    MaterialTreeItem() = default;
    // Frees the subtree without recursion, so a deep tree read from a file cannot exhaust the
    // stack.
    ~MaterialTreeItem();
    MaterialTreeItem(const MaterialTreeItem&) = delete;
    MaterialTreeItem& operator=(const MaterialTreeItem&) = delete;

    std::string text;
    std::unique_ptr<MaterialTreeNode> node;
    MaterialTreeItem* parent = nullptr;
    std::vector<std::unique_ptr<MaterialTreeItem>> children;
};

class MaterialTree {
public:
    MaterialTree() = default;
    MaterialTree(MaterialTree&&) = default;
    MaterialTree& operator=(MaterialTree&&) = default;

    const std::vector<std::unique_ptr<MaterialTreeItem>>& roots() const { return roots_; }
    bool empty() const { return roots_.empty(); }
    MaterialTreeItem* first_root() const { return roots_.empty() ? nullptr : roots_.front().get(); }

    // Inserting items; each takes the node and answers the new item.
    MaterialTreeItem* append_root(std::string text, std::unique_ptr<MaterialTreeNode> node);
    MaterialTreeItem* append_child(MaterialTreeItem* parent, std::string text,
                                   std::unique_ptr<MaterialTreeNode> node);
    // Directly after sibling, under the same parent (or among the roots).
    MaterialTreeItem* insert_after(MaterialTreeItem* sibling, std::string text,
                                   std::unique_ptr<MaterialTreeNode> node);

    // A new root material of kind 0, 30 or 31 with its name; null for another kind.
    MaterialTreeItem* add_material(int kind, const std::string& name);
    // Runs an "Add" command of the parent's context menu: creates the offered kind as the
    // parent's last child; null when the command creates nothing for that parent.
    MaterialTreeItem* run_add_command(MaterialTreeItem* parent, int command_id);

    // Deletes the item with its whole subtree.
    void remove(MaterialTreeItem* item);
    // Takes every root of other with its subtree: a root whose node has the name of one of
    // this tree's roots (not empty) takes that root's place, so taking a library again brings
    // its materials up to date; the others come last, in their order. other is left empty.
    void take_roots(MaterialTree&& other);
    void clear() { roots_.clear(); }

    static MaterialTreeItem* next_sibling(const MaterialTreeItem* item, const MaterialTree& tree);
    MaterialTreeItem* next_sibling(const MaterialTreeItem* item) const { return next_sibling(item, *this); }
    static MaterialTreeItem* first_child(const MaterialTreeItem* item) {
        return item->children.empty() ? nullptr : item->children.front().get();
    }
    // Number of items in the whole tree.
    std::size_t size() const;

private:
    std::vector<std::unique_ptr<MaterialTreeItem>>& siblings_of(const MaterialTreeItem* item);
    const std::vector<std::unique_ptr<MaterialTreeItem>>& siblings_of(const MaterialTreeItem* item) const;

    std::vector<std::unique_ptr<MaterialTreeItem>> roots_;
};

// The kind that a command of the parent's menu creates, or -1 when it creates none (a
// disabled item, a command not in that menu, "Map Entry" under a node that is not a map).
int offered_kind(int parent_kind, int command_id);

}  // namespace materials
