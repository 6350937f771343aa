// Node kinds: the panels and text each kind is created with, the children each kind offers,
// and deleting subtrees.

#include "materials/material_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"

namespace materials {
namespace {

// One row per kind: the kind, the text node_item_text gives for it, and its panel keys.
struct KindCase {
    int kind;
    std::string text;
    std::vector<std::string> panels;  // keys, in any order
};

// Three panel keys shared by the pattern-like kinds, joined to other keys with plus.
const std::vector<std::string> kPattern3 = {"CTransformation", "CNoiseModifier", "CWarpDlg"};
// Takes a by value, so the constant lists it is called with stay unchanged.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Covers kinds 0 to 32 except 12, which has no node.
const std::vector<KindCase> kKinds = {
    {0, "Marble", {}},
    {1, "standard tex", {"CTransformation"}},
    {2, "PIGMENT", kPattern3},
    {3, "I_BP_WITH_COLOR", {"CBlockPattern"}},
    {4, "I_BP_WITH_PIGMENT", {"CBlockPattern"}},
    {5, "I_COLOR_MAP", {"CNoisePattern", "CSelectColor"}},
    {6, "I_PIGMENT_MAP", {"CNoisePattern"}},
    {7, "PIG entry ", plus({"CMapEntry"}, kPattern3)},
    {8, "I_IMAGE_MAP", {"CBitmapModifier"}},
    {9, "solid color", {"CSelectColor"}},
    {10, "NORMAL", kPattern3},
    {11, "normal pattern", {"CNoisePattern", "CSlopeMap"}},
    {13, "block norm", {"CBlockPattern"}},
    {14, "normal pattern", {"CNoisePattern"}},
    {15, "NORMAL entry ", plus({"CMapEntry"}, kPattern3)},
    {16, "bump map", {"CBitmapModifier"}},
    {17, "the finish", {"CFinishDlg"}},
    {18, "texture map", plus({"CNoisePattern"}, kPattern3)},
    {19, "layered tex", {}},
    {20, "material map", {"CTransformation", "CBitmapModifier"}},
    {21, "tex pattern", plus({"CBlockPattern"}, kPattern3)},
    {22, "tex pattern entry at 0.000000", {"CMapEntry", "CNoiseModifier", "CWarpDlg"}},
    {23, "Interior", {"CInteriorDlg"}},
    {24, "Media", {"CMediaDlg", "Emmision Color", "Absorbtion Color", "Scattering Color"}},
    {25, "Denisty", kPattern3},
    {26, "Denisty Pattern", {"CNoisePattern"}},
    {27, "Bp with denisty", {"CBlockPattern"}},
    {28, "Denisty Map", {"CNoisePattern"}},
    {29, "Denisty entry ", plus({"CMapEntry"}, kPattern3)},
    {30, "Sky Sphere", {"CTransformation"}},
    {31, "Rainbow", {"CSelectColor"}},
    {32, "rainbow", {"CSelectColor", "CRainbowOptions"}},
};

TEST(MaterialTreeNode, EveryKindIsCreatedWithItsPanelsAndText) {
    for (const KindCase& c : kKinds) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        // Only kind 0 is given a name, and its text is that name. Every other kind is made with an
        // empty name, and its text comes from the kind alone.
        std::unique_ptr<MaterialTreeNode> node = create_node(c.kind, c.kind == 0 ? "Marble" : "");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->kind, c.kind);
        EXPECT_EQ(node_item_text(*node), c.text);
        std::vector<std::string> keys = node->panels.keys();
        std::vector<std::string> expected = c.panels;
        // Both lists are sorted, so only the set of keys matters, not the order of the panel map.
        std::sort(keys.begin(), keys.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keys, expected);
        for (const auto& entry : node->panels) {
            ASSERT_NE(entry.value, nullptr);
            // A key without a space names the panel's own class. Keys with a space name colour
            // roles and must hold a CSelectColor.
            if (entry.key.find(' ') == std::string::npos) {
                EXPECT_EQ(entry.value->class_name(), entry.key);
            } else {
                EXPECT_EQ(entry.value->class_name(), "CSelectColor");
            }
        }
    }
}

TEST(MaterialTreeNode, KindTwelveAndUnknownKindsHaveNoNode) {
    // 12 lies inside the range but has no node, 33 is one past the last kind, and -1 and 1000 are
    // far outside.
    for (int kind : {12, 33, -1, 1000}) {
        EXPECT_EQ(create_node(kind), nullptr) << kind;
        EXPECT_FALSE(is_node_kind(kind)) << kind;
    }
}

TEST(MaterialTreeNode, ColourPanelsAreSolidExactlyWhereSingleColoursAreEdited) {
    // Every CSelectColor panel of each listed kind must have the given mode: 1 for kinds 5 and 32,
    // and 0 for kinds 9, 24 and 31, including all three colour panels of kind 24.
    const std::map<int, int> expected_mode = {{5, 1}, {9, 0}, {24, 0}, {31, 0}, {32, 1}};
    for (const auto& [kind, mode] : expected_mode) {
        std::unique_ptr<MaterialTreeNode> node = create_node(kind);
        for (const auto& entry : node->panels) {
            if (auto* colour = dynamic_cast<CSelectColor*>(entry.value.get())) {
                EXPECT_EQ(colour->colour_map_mode, mode) << "kind " << kind << " key " << entry.key;
            }
        }
    }
}

// (parent kind, command id) -> created kind, -1 for none.
struct OfferCase {
    int parent;
    int command;
    int creates;
};

const std::vector<OfferCase> kOffers = {
    {0, 25680, 1}, {0, 25681, 18}, {0, 25682, 20}, {0, 25683, 19}, {0, 25684, 21}, {0, 25685, 23},
    {1, 25301, 2}, {1, 25302, 10}, {1, 25303, 17}, {1, 25306, -1},
    {2, 25310, 9}, {2, 32773, 3}, {2, 32774, 4}, {2, 32775, 5}, {2, 32776, 6}, {2, 25315, 8},
    {3, 25630, 9}, {4, 25631, 2}, {6, 32780, 7},
    {7, 25310, 9}, {7, 32773, 3}, {7, 32774, 4}, {7, 32775, 5}, {7, 32776, 6}, {7, 25315, 8},
    {10, 32777, 11}, {10, 32778, 13}, {10, 32779, 14}, {10, 25453, 16},
    {11, 25602, -1}, {13, 25632, 10}, {14, 32780, 15},
    {15, 32777, 11}, {15, 32778, 13}, {15, 32779, 14}, {15, 25453, 16},
    {18, 25195, 22}, {18, 25574, -1}, {19, 25650, 1}, {19, 25651, -1},
    {20, 25620, 1}, {20, 25621, 18}, {20, 25622, 20}, {20, 25623, 19}, {20, 25624, 21}, {20, 25627, -1},
    {21, 25580, 1}, {21, 25581, 18}, {21, 25582, 20}, {21, 25583, 19}, {21, 25584, 21}, {21, 25588, -1},
    {22, 25660, 1}, {22, 25661, 18}, {22, 25662, 20}, {22, 25663, 19}, {22, 25664, 21},
    {23, 25690, 24},
    {24, 25691, -1}, {24, 25692, -1}, {24, 25693, -1}, {24, 25694, 25},
    {25, 138, 26}, {25, 139, 27}, {25, 32775, 5}, {25, 141, 28},
    {27, 25694, 25}, {28, 32780, 29},
    {29, 138, 26}, {29, 139, 27}, {29, 32775, 5}, {29, 141, 28},
    {30, 25301, 2}, {31, 148, 32},
};

TEST(MaterialTree, OfferedChildrenPerKindFollowTheMenus) {
    std::map<int, int> offers_per_parent;
    for (const OfferCase& c : kOffers) {
        EXPECT_EQ(offered_kind(c.parent, c.command), c.creates) << c.parent << " / " << c.command;
        // Counts only offers that create something, to match against the kind's own command list
        // below.
        if (c.creates >= 0) ++offers_per_parent[c.parent];
    }
    // Nothing else is offered: each kind's menu creates exactly the kinds listed above.
    for (int kind = 0; kind <= 32; ++kind) {
        const NodeKindInfo* info = node_kind_info(kind);
        if (info == nullptr) continue;
        int creating = 0;
        for (const NodeCommand& command : info->commands) creating += command.creates >= 0;
        EXPECT_EQ(creating, offers_per_parent[kind]) << "kind " << kind;
    }
    // Leaves offer nothing.
    for (int kind : {5, 8, 9, 16, 17, 26, 32}) EXPECT_TRUE(node_kind_info(kind)->commands.empty()) << kind;
}

// The map-entry command creates the entry kind of the map it is run on. Under a pigment or a
// material it returns null and adds no child.
TEST(MaterialTree, MapEntryFollowsTheMapKindAndCreatesNothingElsewhere) {
    MaterialTree tree;
    MaterialTreeItem* material = tree.add_material(kMaterialNode, "M");
    MaterialTreeItem* standard = tree.run_add_command(material, 25680);
    MaterialTreeItem* pigment = tree.run_add_command(standard, 25301);
    MaterialTreeItem* pigment_map = tree.run_add_command(pigment, 32776);
    MaterialTreeItem* entry = tree.run_add_command(pigment_map, kMapEntryCommand);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->node->kind, kPigmentMapEntryNode);
    EXPECT_EQ(entry->text, "PIG entry ");
    EXPECT_EQ(tree.run_add_command(pigment, kMapEntryCommand), nullptr);
    EXPECT_EQ(tree.run_add_command(material, kMapEntryCommand), nullptr);
    EXPECT_EQ(pigment->children.size(), 1u);
    // Disabled items create nothing.
    EXPECT_EQ(tree.run_add_command(standard, 25306), nullptr);
    EXPECT_EQ(standard->children.size(), 1u);
}

// Each add command appends after the existing children, so the order is the order of the commands,
// with parent and sibling links set to match.
TEST(MaterialTree, AddCommandsAppendAsLastChildInOrder) {
    MaterialTree tree;
    MaterialTreeItem* material = tree.add_material(kMaterialNode, "Glass");
    EXPECT_EQ(material->text, "Glass");
    EXPECT_EQ(material->node->name, "Glass");
    tree.run_add_command(material, 25680);
    tree.run_add_command(material, 25685);
    tree.run_add_command(material, 25681);
    ASSERT_EQ(material->children.size(), 3u);
    EXPECT_EQ(material->children[0]->text, "standard tex");
    EXPECT_EQ(material->children[1]->text, "Interior");
    EXPECT_EQ(material->children[2]->text, "texture map");
    EXPECT_EQ(material->children[1]->parent, material);
    EXPECT_EQ(tree.next_sibling(material->children[0].get()), material->children[1].get());
    EXPECT_EQ(tree.next_sibling(material->children[2].get()), nullptr);
    // A standard texture cannot be a root. Sky sphere and rainbow roots show their kind's text,
    // not the name they were given.
    EXPECT_EQ(tree.add_material(kStandardTextureNode, "x"), nullptr);
    EXPECT_EQ(tree.add_material(kSkySphereNode, "Sky")->text, "Sky Sphere");
    EXPECT_EQ(tree.add_material(kRainbowMaterialNode, "Bow")->text, "Rainbow");
}

// The size counts every item: A, standard, pigment, solid, finish and B make 6. Removing standard
// takes its four-item subtree, leaving 2.
TEST(MaterialTree, DeletingAnItemTakesItsWholeSubtree) {
    MaterialTree tree;
    MaterialTreeItem* a = tree.add_material(kMaterialNode, "A");
    MaterialTreeItem* standard = tree.run_add_command(a, 25680);
    MaterialTreeItem* pigment = tree.run_add_command(standard, 25301);
    tree.run_add_command(pigment, 25310);
    tree.run_add_command(standard, 25303);
    MaterialTreeItem* b = tree.add_material(kMaterialNode, "B");
    EXPECT_EQ(tree.size(), 6u);
    tree.remove(standard);
    EXPECT_EQ(tree.size(), 2u);
    EXPECT_TRUE(a->children.empty());
    tree.remove(a);
    ASSERT_EQ(tree.roots().size(), 1u);
    EXPECT_EQ(tree.first_root(), b);
}

// A 200000-level chain must be cleared without deep recursion.
TEST(MaterialTree, ADeepChainIsFreedWithoutRecursion) {
    MaterialTree tree;
    MaterialTreeItem* item = tree.add_material(kMaterialNode, "Deep");
    for (int i = 0; i < 200000; ++i) item = tree.append_child(item, "x", create_node(kLayeredTextureNode));
    tree.clear();
    EXPECT_TRUE(tree.empty());
}

// A library taken into a tree: a material named as one of the tree's takes its place, with its
// subtree; new ones come last; an unnamed root never replaces another.
TEST(MaterialTree, TakingRootsReplacesNamesakesAndAppendsTheRest) {
    MaterialTree scene;
    scene.add_material(kMaterialNode, "Stone");
    MaterialTreeItem* old_glass = scene.add_material(kMaterialNode, "Glass");
    // A root without a name, which take_roots must never treat as a namesake.
    scene.append_root("sky", create_node(kSkySphereNode));  // no name

    MaterialTree library;
    MaterialTreeItem* glass = library.add_material(kMaterialNode, "Glass");
    ASSERT_NE(library.run_add_command(glass, 25680), nullptr);  // a standard texture below it
    ASSERT_NE(library.add_material(kMaterialNode, "Bow"), nullptr);
    library.append_root("sky", create_node(kSkySphereNode));
    // Kept so the test can check that the library's node object itself lands in the scene.
    const MaterialTreeNode* new_glass_node = glass->node.get();
    ASSERT_NE(old_glass->node.get(), new_glass_node);

    scene.take_roots(std::move(library));
    // The move leaves the library without roots.
    EXPECT_TRUE(library.empty());
    std::vector<std::string> names;
    for (const auto& root : scene.roots()) names.push_back(root->node->name);
    // Glass keeps its place at index 1, the scene's unnamed sky stays, and the library's Bow and
    // unnamed sky come last.
    EXPECT_EQ(names, (std::vector<std::string>{"Stone", "Glass", "", "Bow", ""}));
    EXPECT_EQ(scene.roots()[1]->node.get(), new_glass_node);
    ASSERT_EQ(scene.roots()[1]->children.size(), 1u);
    // The taken subtree is reparented to its new root, and every root has a null parent.
    EXPECT_EQ(scene.roots()[1]->children[0]->parent, scene.roots()[1].get());
    for (const auto& root : scene.roots()) EXPECT_EQ(root->parent, nullptr);
    // Stone, Glass and its child, the scene's sky, Bow and the library's sky make 6; the old Glass
    // is gone.
    EXPECT_EQ(scene.size(), 6u);
}

}  // namespace
}  // namespace materials
