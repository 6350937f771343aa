/*
 * Keeps one static table of node kinds, giving each kind's item text, panel classes, menu title
 * and Add commands, and builds nodes and item texts from it. Adding a child takes three steps:
 * offered_kind maps the parent's kind and a command id to the kind to create, create_node fills
 * that node's panels from the table, and node_item_text names the item. Each item owns its
 * children, and the tree owns the roots. A null parent pointer means the item belongs to the root
 * list. Freeing and counting walk subtrees with an explicit stack instead of recursion.
 */
#include "materials/material_tree.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"

namespace materials {

namespace {

// Panel class names; create_node also stores each panel under its class name as the key.
constexpr const char* kTransformation = "CTransformation";
constexpr const char* kNoiseModifier = "CNoiseModifier";
constexpr const char* kWarp = "CWarpDlg";
constexpr const char* kNoisePattern = "CNoisePattern";
constexpr const char* kBlockPattern = "CBlockPattern";
constexpr const char* kMapEntry = "CMapEntry";
constexpr const char* kSelectColor = "CSelectColor";
constexpr const char* kBitmap = "CBitmapModifier";

// Menus shared by several kinds.
const std::vector<NodeCommand> kPigmentCommands = {
    {"solid color", 25310, kSolidColourNode},
    {"block pattern with solid colors", 32773, kBlockPatternColoursNode},
    {"block pattern with pigments", 32774, kBlockPatternPigmentsNode},
    {"colormap pattern", 32775, kColourMapNode},
    {"pigmentmap pattern", 32776, kPigmentMapNode},
    {"image map", 25315, kImageMapNode},
};
const std::vector<NodeCommand> kNormalCommands = {
    {"normal pattern", 32777, kNormalPatternNode},
    {"block pattern with normals", 32778, kBlockPatternNormalsNode},
    {"normalmap pattern", 32779, kNormalMapNode},
    {"bump map", 25453, kBumpMapNode},
};
// The colormap command reuses id 32775 from the pigment menu, so under a density node it also
// creates a colour map node.
const std::vector<NodeCommand> kDensityCommands = {
    {"density pattern", 138, kDensityPatternNode},
    {"block pattern with densities", 139, kBlockPatternDensitiesNode},
    {"colormap pattern", 32775, kColourMapNode},
    {"densitymap pattern", 141, kDensityMapNode},
};

// The texture kinds a material offers, on the ids of one menu (first id for the standard
// texture); the plain material adds its interior, the others a comment.
std::vector<NodeCommand> texture_commands(int first_id) {
    // Ids are consecutive from first_id: 25680 gives 25680 to 25684, and the plain material then
    // adds interior as 25685.
    return {{"standard texture", first_id, kStandardTextureNode},
            {"texture map", first_id + 1, kTextureMapNode},
            {"material map", first_id + 2, kMaterialMapNode},
            {"layered texture", first_id + 3, kLayeredTextureNode},
            {"block pattern texture", first_id + 4, kBlockPatternTextureNode}};
}

// The list is taken by value, so the shared command lists are never changed.
std::vector<NodeCommand> with(std::vector<NodeCommand> commands, NodeCommand extra) {
    commands.push_back(extra);
    return commands;
}

const std::vector<NodeKindInfo>& kind_table() {
    // Built once, on the first call. Each kind has one record. Commands whose creates is -1 add
    // nothing. A command id is looked up only within its parent's list, so the same id, such as
    // 25694, may appear under several kinds.
    static const std::vector<NodeKindInfo> table = {
        {kMaterialNode, "", {}, "Add to Material",
         with(texture_commands(25680), {"interior", 25685, kInteriorNode})},
        {kStandardTextureNode, "standard tex", {kTransformation}, "Add to StandardTexture",
         {{"&pigment", 25301, kPigmentNode},
          {"&normal", 25302, kNormalNode},
          {"&finish", 25303, kFinishNode},
          {"&comment", 25306, -1}}},
        {kPigmentNode, "PIGMENT", {kTransformation, kNoiseModifier, kWarp}, "Add to Pigment", kPigmentCommands},
        {kBlockPatternColoursNode, "I_BP_WITH_COLOR", {kBlockPattern}, "Add to Block Pattern Solid Color",
         {{"solid color", 25630, kSolidColourNode}}},
        {kBlockPatternPigmentsNode, "I_BP_WITH_PIGMENT", {kBlockPattern}, "Add to Block Pattern Pigment",
         {{"&pigment", 25631, kPigmentNode}}},
        {kColourMapNode, "I_COLOR_MAP", {kNoisePattern, kSelectColor}, "", {}},
        {kPigmentMapNode, "I_PIGMENT_MAP", {kNoisePattern}, "Add to Map",
         {{"Map Entry", kMapEntryCommand, kPigmentMapEntryNode}}},
        {kPigmentMapEntryNode, "PIG entry ", {kMapEntry, kTransformation, kNoiseModifier, kWarp}, "Add to Pigment",
         kPigmentCommands},
        {kImageMapNode, "I_IMAGE_MAP", {kBitmap}, "", {}},
        {kSolidColourNode, "solid color", {kSelectColor}, "", {}},
        {kNormalNode, "NORMAL", {kTransformation, kNoiseModifier, kWarp}, "Add to Normal", kNormalCommands},
        {kNormalPatternNode, "normal pattern", {kNoisePattern, "CSlopeMap"}, "Add to Normal Pattern",
         {{"&slopemap", 25602, -1}}},
        {kBlockPatternNormalsNode, "block norm", {kBlockPattern}, "Add to Block Pattern Normal",
         {{"&normal", 25632, kNormalNode}}},
        {kNormalMapNode, "normal pattern", {kNoisePattern}, "Add to Map",
         {{"Map Entry", kMapEntryCommand, kNormalMapEntryNode}}},
        {kNormalMapEntryNode, "NORMAL entry ", {kMapEntry, kTransformation, kNoiseModifier, kWarp}, "Add to Normal",
         kNormalCommands},
        {kBumpMapNode, "bump map", {kBitmap}, "", {}},
        {kFinishNode, "the finish", {"CFinishDlg"}, "", {}},
        {kTextureMapNode, "texture map", {kNoisePattern, kTransformation, kNoiseModifier, kWarp},
         "Add to Texture Pattern", {{"map entry", 25195, kTextureMapEntryNode}, {"&comment", 25574, -1}}},
        {kLayeredTextureNode, "layered tex", {}, "Add to Layered Texture",
         {{"standard texture", 25650, kStandardTextureNode}, {"&comment", 25651, -1}}},
        {kMaterialMapNode, "material map", {kTransformation, kBitmap}, "Add to Material Map",
         with(texture_commands(25620), {"&comment", 25627, -1})},
        {kBlockPatternTextureNode, "tex pattern", {kBlockPattern, kTransformation, kNoiseModifier, kWarp},
         "Add to BlockPattern Texture", with(texture_commands(25580), {"&comment", 25588, -1})},
        {kTextureMapEntryNode, "tex pattern entry at ", {kMapEntry, kNoiseModifier, kWarp},
         "Add to a texture map entry ", texture_commands(25660)},
        {kInteriorNode, "Interior", {"CInteriorDlg"}, "Add to Interior", {{"media", 25690, kMediaNode}}},
        {kMediaNode, "Media", {"CMediaDlg"}, "Add to Media",
         {{"absorption color", 25691, -1},
          {"emission color", 25692, -1},
          {"scattering color", 25693, -1},
          {"density", 25694, kDensityNode}}},
        {kDensityNode, "Denisty", {kTransformation, kNoiseModifier, kWarp}, "Add to Density", kDensityCommands},
        {kDensityPatternNode, "Denisty Pattern", {kNoisePattern}, "", {}},
        {kBlockPatternDensitiesNode, "Bp with denisty", {kBlockPattern}, "Add to Block Pattern Density",
         {{"&density", 25694, kDensityNode}}},
        {kDensityMapNode, "Denisty Map", {kNoisePattern}, "Add to Map",
         {{"Map Entry", kMapEntryCommand, kDensityMapEntryNode}}},
        {kDensityMapEntryNode, "Denisty entry ", {kMapEntry, kTransformation, kNoiseModifier, kWarp},
         "Add to Density", kDensityCommands},
        {kSkySphereNode, "Sky Sphere", {kTransformation}, "Add to SkySphere", {{"Pigment", 25301, kPigmentNode}}},
        {kRainbowMaterialNode, "Rainbow", {kSelectColor}, "Add to RainbowMat", {{"Rainbow", 148, kRainbowNode}}},
        {kRainbowNode, "rainbow", {kSelectColor, "CRainbowOptions"}, "", {}},
    };
    return table;
}

}  // namespace

const NodeKindInfo* node_kind_info(int kind) {
    // Linear search. The pointer returned points into static storage and stays valid for the whole
    // run.
    for (const NodeKindInfo& info : kind_table())
        if (info.kind == kind) return &info;
    return nullptr;
}

bool is_node_kind(int kind) { return node_kind_info(kind) != nullptr; }

std::unique_ptr<MaterialTreeNode> create_node(int kind, const std::string& name) {
    const NodeKindInfo* info = node_kind_info(kind);
    if (info == nullptr) return nullptr;
    auto node = std::make_unique<MaterialTreeNode>();
    node->kind = kind;
    node->name = name;
    // Panels are stored in the table's order, each at its defaults under its own class name.
    for (const char* class_name : info->panels) node->panels.set(class_name, create_panel(class_name));
    if (kind == kMediaNode) {
        // A media node also gets three colour panels under fixed keys, after its CMediaDlg panel.
        for (const char* key : {kEmissionColourKey, kAbsorptionColourKey, kScatteringColourKey})
            node->panels.set(key, std::make_shared<CSelectColor>());
    }
    // These kinds hold single colours, not ramps.
    if (kind == kSolidColourNode || kind == kMediaNode || kind == kRainbowMaterialNode) {
        // This runs after every panel is stored, so it also reaches the media node's three colour
        // panels.
        for (const auto& entry : node->panels)
            if (auto* colour = dynamic_cast<CSelectColor*>(entry.value.get())) colour->colour_map_mode = 0;
    }
    return node;
}

std::string node_item_text(const MaterialTreeNode& node) {
    // A material shows its own name; the table text for kind 0 is empty.
    if (node.kind == kMaterialNode) return node.name;
    const NodeKindInfo* info = node_kind_info(node.kind);
    if (info == nullptr) return {};
    std::string text = info->text;
    if (node.kind == kTextureMapEntryNode) {
        const CMapEntry* entry = node.panel<CMapEntry>();
        char value[64];
        // A missing entry panel counts as 0.0. For value 0.5 the text becomes "tex pattern entry
        // at 0.500000". snprintf cuts the text to fit the 64-byte buffer.
        std::snprintf(value, sizeof value, "%f", entry != nullptr ? entry->value : 0.0);
        text += value;
    }
    return text;
}

int offered_kind(int parent_kind, int command_id) {
    const NodeKindInfo* info = node_kind_info(parent_kind);
    if (info == nullptr) return -1;
    // The first command in the parent's list with that id wins. kMapEntryCommand appears only in
    // the map kinds' lists, each with its own entry kind, so under a pigment map it gives 7 and
    // under a normal map 15.
    for (const NodeCommand& command : info->commands)
        if (command.id == command_id) return command.creates;
    return -1;
}

MaterialTreeItem::~MaterialTreeItem() {
    // Each popped item gives up its children to the pending stack before it is destroyed. By then
    // its own children vector is empty, so its destructor finds nothing to free and the depth of
    // nested destructor calls stays constant.
    std::vector<std::unique_ptr<MaterialTreeItem>> pending = std::move(children);
    while (!pending.empty()) {
        std::unique_ptr<MaterialTreeItem> item = std::move(pending.back());
        pending.pop_back();
        for (auto& child : item->children) pending.push_back(std::move(child));
        item->children.clear();
    }
}

// ---- MaterialTree ------------------------------------------------------------------------------

void MaterialTree::take_roots(MaterialTree&& other) {
    for (auto& root : other.roots_) {
        // Roots must have a null parent, because siblings_of uses that to choose the root list.
        root->parent = nullptr;
        const std::string& name = root->node != nullptr ? root->node->name : std::string();
        // The search also covers roots already taken from other, so two roots in other with the
        // same name leave only the later one. A replaced root is destroyed with its subtree.
        auto same = name.empty() ? roots_.end()
                                 : std::find_if(roots_.begin(), roots_.end(), [&](const auto& mine) {
                                       return mine->node != nullptr && mine->node->name == name;
                                   });
        if (same != roots_.end())
            *same = std::move(root);
        else
            roots_.push_back(std::move(root));
    }
    // The moved-from entries are null pointers; clearing them leaves other empty.
    other.roots_.clear();
}

std::vector<std::unique_ptr<MaterialTreeItem>>& MaterialTree::siblings_of(const MaterialTreeItem* item) {
    // A precondition is that item belongs to this tree; a null parent selects roots_.
    return item->parent != nullptr ? item->parent->children : roots_;
}

const std::vector<std::unique_ptr<MaterialTreeItem>>& MaterialTree::siblings_of(const MaterialTreeItem* item) const {
    return item->parent != nullptr ? item->parent->children : roots_;
}

MaterialTreeItem* MaterialTree::append_root(std::string text, std::unique_ptr<MaterialTreeNode> node) {
    auto item = std::make_unique<MaterialTreeItem>();
    item->text = std::move(text);
    item->node = std::move(node);
    roots_.push_back(std::move(item));
    // The returned pointer stays valid while the item remains in the tree, because growing the
    // vector moves the unique_ptr, not the item.
    return roots_.back().get();
}

MaterialTreeItem* MaterialTree::append_child(MaterialTreeItem* parent, std::string text,
                                             std::unique_ptr<MaterialTreeNode> node) {
    auto item = std::make_unique<MaterialTreeItem>();
    item->text = std::move(text);
    item->node = std::move(node);
    item->parent = parent;
    // parent must not be null.
    parent->children.push_back(std::move(item));
    return parent->children.back().get();
}

MaterialTreeItem* MaterialTree::insert_after(MaterialTreeItem* sibling, std::string text,
                                             std::unique_ptr<MaterialTreeNode> node) {
    auto& list = siblings_of(sibling);
    // Searched from the back: a loaded library inserts after the newest item.
    auto at = std::find_if(list.rbegin(), list.rend(), [&](const auto& p) { return p.get() == sibling; });
    auto item = std::make_unique<MaterialTreeItem>();
    item->text = std::move(text);
    item->node = std::move(node);
    item->parent = sibling->parent;
    MaterialTreeItem* raw = item.get();
    // at.base() points one past the found element. In [A, B, C] with sibling B, it points at C, so
    // the insert gives [A, B, X, C].
    list.insert(at == list.rend() ? list.end() : at.base(), std::move(item));
    return raw;
}

MaterialTreeItem* MaterialTree::add_material(int kind, const std::string& name) {
    // Only the three root kinds are accepted, so create_node below always finds a record. Sky
    // sphere and rainbow items take their table text rather than the name.
    if (kind != kMaterialNode && kind != kSkySphereNode && kind != kRainbowMaterialNode) return nullptr;
    std::unique_ptr<MaterialTreeNode> node = create_node(kind, name);
    std::string text = node_item_text(*node);
    return append_root(std::move(text), std::move(node));
}

MaterialTreeItem* MaterialTree::run_add_command(MaterialTreeItem* parent, int command_id) {
    if (parent == nullptr || parent->node == nullptr) return nullptr;
    const int kind = offered_kind(parent->node->kind, command_id);
    // -1 covers a disabled command and a command that is not in the parent's menu.
    if (kind < 0) return nullptr;
    // A child node is created without a name; only a root material shows its name.
    std::unique_ptr<MaterialTreeNode> node = create_node(kind);
    std::string text = node_item_text(*node);
    return append_child(parent, std::move(text), std::move(node));
}

void MaterialTree::remove(MaterialTreeItem* item) {
    if (item == nullptr) return;
    auto& list = siblings_of(item);
    auto at = std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
    // Erasing the owning pointer frees the whole subtree. A pointer to any item in it dangles
    // afterwards. An item that is not in the list changes nothing.
    if (at != list.end()) list.erase(at);
}

MaterialTreeItem* MaterialTree::next_sibling(const MaterialTreeItem* item, const MaterialTree& tree) {
    const auto& list = tree.siblings_of(item);
    // Gives null for the last item, and for an item not found among its siblings.
    for (std::size_t i = 0; i + 1 < list.size(); ++i)
        if (list[i].get() == item) return list[i + 1].get();
    return nullptr;
}

std::size_t MaterialTree::size() const {
    std::size_t count = 0;
    std::vector<const MaterialTreeItem*> pending;
    for (const auto& root : roots_) pending.push_back(root.get());
    // Counts every item, roots included, with a depth-first walk on an explicit stack.
    while (!pending.empty()) {
        const MaterialTreeItem* item = pending.back();
        pending.pop_back();
        ++count;
        for (const auto& child : item->children) pending.push_back(child.get());
    }
    return count;
}

}  // namespace materials
