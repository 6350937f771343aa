// Material library files: the byte layout, round trips of every node kind and panel, and
// damaged files that must change nothing.

#include "materials/material_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <variant>

#include "framework/messages.h"
#include "materials/colour_panel.h"
#include "materials/pattern_panels.h"
#include "materials/surface_panels.h"

namespace materials {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, lowest byte first, the same order in which the expected byte lists below are
// spelt out.
void put_dword(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}
void put_word(Bytes& b, std::uint16_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
// One length byte and then the characters with no terminator, so "Mat" becomes 03 4D 61 74.
void put_text(Bytes& b, const std::string& s) {
    b.push_back(std::uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
// Writes the float's bit pattern as a little-endian dword, so 1.0f becomes 00 00 80 3F.
void put_float(Bytes& b, float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    put_dword(b, v);
}

// The smallest non-empty tree: one material root named "Mat". The byte offsets counted in later
// tests start from its 34-byte layout.
MaterialTree single_material() {
    MaterialTree tree;
    tree.add_material(kMaterialNode, "Mat");
    return tree;
}

// The 34 bytes are: root count 1; a three-dword record header 0, 0, 1; item text "Mat"; kind 0 as
// a dword; node name "Mat"; a panel count word of 0; and a follow-up count dword of 0.
TEST(MaterialLibrary, OneMaterialIsTheBytesOfTheFirstExample) {
    const Bytes expected = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0,    0,    0, 0x03, 0x4D, 0x61, 0x74, 0,
                            0,    0, 0, 3, 0x4D, 0x61, 0x74, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(write_library(single_material()), expected);
    LibraryReadResult read = read_library(expected);
    ASSERT_TRUE(read.tree) << read.error;
    ASSERT_EQ(read.tree->roots().size(), 1u);
    EXPECT_EQ(read.tree->first_root()->text, "Mat");
    EXPECT_EQ(read.tree->first_root()->node->name, "Mat");
    EXPECT_EQ(read.tree->first_root()->node->kind, 0);
}

// The root now ends with a follow-up count of 1 and the child record follows with header 1, 1, 1.
// Its one panel is written as key, tag 0xFFFF, schema word 1, class name with a word length, nine
// floats and a closing follow-up count of 0. The sizes add up as 34 + 12 + 13 + 4 + 1 + 2 + 16 + 2
// + 2 + 2 + 15 + 36 + 4 = 143.
TEST(MaterialLibrary, AStandardTextureChildIsThe143BytesOfTheSecondExample) {
    MaterialTree tree = single_material();
    tree.run_add_command(tree.first_root(), 25680);
    Bytes expected;
    put_dword(expected, 1);
    for (std::uint32_t v : {0u, 0u, 1u}) put_dword(expected, v);
    put_text(expected, "Mat");
    put_dword(expected, 0);
    put_text(expected, "Mat");
    put_word(expected, 0);
    put_dword(expected, 1);
    for (std::uint32_t v : {1u, 1u, 1u}) put_dword(expected, v);
    put_text(expected, "standard tex");
    put_dword(expected, 1);
    put_text(expected, "");
    put_word(expected, 1);
    put_text(expected, "CTransformation");
    put_word(expected, 0xFFFF);
    put_word(expected, 1);
    put_word(expected, 15);
    for (char c : std::string("CTransformation")) expected.push_back(std::uint8_t(c));
    for (float f : {0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}) put_float(expected, f);
    put_dword(expected, 0);
    ASSERT_EQ(expected.size(), 143u);
    EXPECT_EQ(write_library(tree), expected);
    LibraryReadResult read = read_library(expected);
    ASSERT_TRUE(read.tree) << read.error;
    const MaterialTreeItem* child = read.tree->first_root()->children.at(0).get();
    EXPECT_EQ(child->text, "standard tex");
    ASSERT_NE(child->node->panel<CTransformation>(), nullptr);
    EXPECT_EQ(child->node->panel<CTransformation>()->scale[1], 1.0f);
}

// An empty tree is just a root count of zero, and reading those four bytes gives an empty tree
// rather than an error.
TEST(MaterialLibrary, EmptyTreeIsFourZeroBytes) {
    EXPECT_EQ(write_library(MaterialTree{}), Bytes({0, 0, 0, 0}));
    LibraryReadResult read = read_library(Bytes{0, 0, 0, 0});
    ASSERT_TRUE(read.tree);
    EXPECT_TRUE(read.tree->empty());
}

TEST(MaterialLibrary, ASecondRootFollowsTheFirstInMode2) {
    MaterialTree tree = single_material();
    tree.add_material(kMaterialNode, "B");
    const Bytes bytes = write_library(tree);
    // top count, root record header, then text, kind, name, no panels, one follow-up.
    std::size_t at = 4 + 12 + 4 + 4 + 4 + 2;
    std::uint32_t follow_ups, mode, serial;
    std::memcpy(&follow_ups, &bytes[at], 4);
    std::memcpy(&mode, &bytes[at + 4], 4);
    std::memcpy(&serial, &bytes[at + 8], 4);
    EXPECT_EQ(follow_ups, 1u);
    EXPECT_EQ(mode, 2u);
    EXPECT_EQ(serial, 1u);
    LibraryReadResult read = read_library(bytes);
    ASSERT_TRUE(read.tree);
    ASSERT_EQ(read.tree->roots().size(), 2u);
    EXPECT_EQ(read.tree->roots()[1]->text, "B");
}

TEST(MaterialLibrary, ASecondTransformationUsesTheClassIndexTag) {
    MaterialTree tree = single_material();
    tree.run_add_command(tree.first_root(), 25680);
    tree.run_add_command(tree.first_root(), 25680);
    const Bytes bytes = write_library(tree);
    const Bytes first = write_library([] {
        MaterialTree t = single_material();
        t.run_add_command(t.first_root(), 25680);
        return t;
    }());
    // The second record begins where the first child's record ended, less its follow-up count.
    const std::size_t second_key = first.size() - 4 + 4 + 12 + 13 + 4 + 1 + 2;
    ASSERT_LT(second_key + 18, bytes.size());
    EXPECT_EQ(std::string(bytes.begin() + long(second_key) + 1, bytes.begin() + long(second_key) + 16), "CTransformation");
    EXPECT_EQ(bytes[second_key + 16], 0x01);
    EXPECT_EQ(bytes[second_key + 17], 0x80);
}

// Where the key first appears in the bytes, as a length-prefixed text.
std::size_t key_position(const Bytes& bytes, const std::string& key) {
    // The needle is the length byte followed by the characters. A key that is absent gives
    // bytes.size(), since std::search then returns the end.
    Bytes needle{std::uint8_t(key.size())};
    needle.insert(needle.end(), key.begin(), key.end());
    return std::size_t(std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) - bytes.begin());
}

// The written order is checked by key positions. The read node's keys() must list the same order,
// so the reader keeps it as well.
TEST(MaterialLibrary, PanelMapsAreWrittenBucketByBucketNewestFirst) {
    // Buckets by h := h × 33 + character mod 17: CTransformation 9, CWarpDlg 11, and
    // CBlockPattern and CNoiseModifier both 16, where the later-made CNoiseModifier comes first.
    // Media: "Emmision Color" 0, "Absorbtion Color" 1, CMediaDlg 6, "Scattering Color" 16.
    const std::vector<std::pair<int, std::vector<std::string>>> cases = {
        {25684, {"CTransformation", "CWarpDlg", "CNoiseModifier", "CBlockPattern"}},
        {25685, {"Emmision Color", "Absorbtion Color", "CMediaDlg", "Scattering Color"}},
    };
    for (const auto& [command, order] : cases) {
        MaterialTree tree = single_material();
        MaterialTreeItem* item = tree.run_add_command(tree.first_root(), command);
        // The media case checks panels one level down, on a child made under the first item, so
        // both the add and the lookup below step into that child.
        if (command == 25685) tree.run_add_command(item, 25690);
        const Bytes bytes = write_library(tree);
        for (std::size_t i = 1; i < order.size(); ++i)
            EXPECT_LT(key_position(bytes, order[i - 1]), key_position(bytes, order[i])) << order[i];
        LibraryReadResult read = read_library(bytes);
        ASSERT_TRUE(read.tree);
        const MaterialTreeItem* loaded = read.tree->first_root()->children[0].get();
        if (command == 25685) loaded = loaded->children[0].get();
        EXPECT_EQ(loaded->node->panels.keys(), order);
    }
}

// The values set here do not come back: the read panel holds 0, 0.06 and 1, so the block pattern
// survives the round trip but these members come back at those values.
TEST(MaterialLibrary, ABlockPatternComesBackWithItsDefaults) {
    MaterialTree tree = single_material();
    MaterialTreeItem* texture = tree.run_add_command(tree.first_root(), 25684);
    CBlockPattern* block = texture->node->panel<CBlockPattern>();
    block->block_type = 2;
    block->mortar = 0.5f;
    block->brick_x = 7.0f;
    LibraryReadResult read = read_library(write_library(tree));
    ASSERT_TRUE(read.tree) << read.error;
    const CBlockPattern* loaded = read.tree->first_root()->children[0]->node->panel<CBlockPattern>();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->block_type, 0);
    EXPECT_FLOAT_EQ(loaded->mortar, 0.06f);
    EXPECT_FLOAT_EQ(loaded->brick_x, 1.0f);
}

// Gives every member of every panel a value other than its default.
void vary(MaterialPanel& panel, int seed) {
    // The base 1/8 + (seed mod 7)/16 and the step of 1/32 are exact binary fractions, so T(f) is
    // exact in float and double and the byte comparison after a round trip cannot fail on
    // rounding. Seed 3 gives 0.3125, and the first field gets 0.34375.
    float f = 0.125f + float(seed % 7) * 0.0625f;
    for (framework::Field& field : panel.fields()) {
        f += 0.03125f;
        std::visit(
            [&](auto* member) {
                using T = std::remove_pointer_t<decltype(member)>;
                if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
                    *member = T(f);
                } else if constexpr (std::is_same_v<T, std::int32_t>) {
                    *member = field.kind == framework::FieldKind::int_value ? 3 : 1;
                } else if constexpr (std::is_same_v<T, std::uint32_t>) {
                    *member = pack_rgb(10 + seed, 20, 30);
                } else {
                    *member = "image" + std::to_string(seed) + ".bmp";
                }
            },
            field.member);
    }
    // Colour panels also get a two-peg ramp and non-default start, background, quantisation and
    // interpolation, set apart from the field loop.
    if (auto* colour = dynamic_cast<CSelectColor*>(&panel)) {
        CPeg inner(pack_rgb(1, 2, 3), 0.3f);
        inner.filter = 100;
        inner.transmit = 200 + seed;
        colour->ramp.pegs = {inner, CPeg(pack_rgb(4, 5, 6), 0.6f)};
        colour->ramp.start_peg.colour = pack_rgb(9, 9, 9);
        colour->ramp.background_peg.colour = pack_rgb(7, 7, 7);
        colour->ramp.use_background = 1;
        colour->ramp.quantisation = 5;
        colour->ramp.interpolation = 2;
    }
    if (auto* slope = dynamic_cast<CSlopeMap*>(&panel)) {
        slope->add(0.0f, 0.25f, 1.0f);
        slope->add(1.0f, 0.75f, -1.0f);
    }
}

// A tree holding every node kind, each at least once, with varied panels.
MaterialTree every_kind_tree() {
    // One item is added for each offered path, so every kind but 12 appears. The map-entry command
    // is used under the map kinds, where it creates an entry.
    MaterialTree tree;
    MaterialTreeItem* material = tree.add_material(kMaterialNode, "All");
    std::vector<MaterialTreeItem*> made;
    auto add = [&](MaterialTreeItem* parent, int command) {
        MaterialTreeItem* item = tree.run_add_command(parent, command);
        EXPECT_NE(item, nullptr) << command;
        made.push_back(item);
        return item;
    };
    MaterialTreeItem* standard = add(material, 25680);
    MaterialTreeItem* pigment = add(standard, 25301);
    add(add(pigment, 32773), 25630);
    add(add(pigment, 32774), 25631);
    add(pigment, 32775);
    add(add(pigment, 32776), kMapEntryCommand);
    add(pigment, 25315);
    MaterialTreeItem* normal = add(standard, 25302);
    add(normal, 32777);
    add(add(normal, 32778), 25632);
    add(add(normal, 32779), kMapEntryCommand);
    add(normal, 25453);
    add(standard, 25303);
    add(add(material, 25681), 25195);
    add(material, 25682);
    add(add(material, 25683), 25650);
    add(material, 25684);
    MaterialTreeItem* media = add(add(material, 25685), 25690);
    MaterialTreeItem* density = add(media, 25694);
    add(density, 138);
    add(add(density, 139), 25694);
    add(add(density, 141), kMapEntryCommand);
    MaterialTreeItem* sky = tree.add_material(kSkySphereNode, "Sky");
    add(sky, 25301);
    MaterialTreeItem* bow = tree.add_material(kRainbowMaterialNode, "Bow");
    add(bow, 148);
    // The three roots are pushed last, so their panels get seeds after those of every child.
    made.push_back(material);
    made.push_back(sky);
    made.push_back(bow);
    int seed = 0;
    // Seeds start at 1 and rise by one for each panel across all items, so no two panels share a
    // seed.
    for (MaterialTreeItem* item : made)
        for (const auto& entry : item->node->panels) vary(*entry.value, ++seed);
    return tree;
}

TEST(MaterialLibrary, EveryKindAndPanelSurvivesWriteReadWriteByteForByte) {
    const MaterialTree tree = every_kind_tree();
    std::set<int> kinds;
    std::vector<const MaterialTreeItem*> pending;
    for (const auto& r : tree.roots()) pending.push_back(r.get());
    while (!pending.empty()) {
        const MaterialTreeItem* item = pending.back();
        pending.pop_back();
        kinds.insert(item->node->kind);
        for (const auto& c : item->children) pending.push_back(c.get());
    }
    // The kinds run from 0 to 32 without 12, which makes 32. The traversal uses a stack, so it
    // does not depend on recursion depth.
    EXPECT_EQ(kinds.size(), 32u) << "every kind but 12";

    const Bytes first = write_library(tree);
    LibraryReadResult read = read_library(first);
    ASSERT_TRUE(read.tree) << read.error;
    EXPECT_EQ(read.tree->size(), tree.size());
    // Write, read and write again must give identical bytes, which covers every panel member the
    // writer stores.
    EXPECT_EQ(write_library(*read.tree), first);
    // A few values checked by name.
    const MaterialTreeItem* bow = read.tree->roots()[2]->children[0].get();
    const CSelectColor* ramp = bow->node->panel<CSelectColor>();
    ASSERT_NE(ramp, nullptr);
    ASSERT_EQ(ramp->ramp.pegs.size(), 2u);
    EXPECT_FLOAT_EQ(ramp->ramp.pegs[0].position(), 0.3f);
    EXPECT_EQ(ramp->ramp.start_peg.colour, pack_rgb(9, 9, 9));
    // The material's sixth child comes from the sixth add under it (25685), and its first child is
    // the media.
    const MaterialTreeItem* media = read.tree->first_root()->children[5]->children[0].get();
    ASSERT_EQ(media->node->kind, kMediaNode);
    const CSelectColor* emission = media->node->panel<CSelectColor>(kEmissionColourKey);
    ASSERT_NE(emission, nullptr);
    EXPECT_EQ(emission->colour_map_mode, 0);
    EXPECT_EQ(green_of(emission->colour), 20);
    // Green 20 and transmit 3 are the values vary gives colour fields and int_value fields.
    EXPECT_EQ(emission->transmit, 3);
}

TEST(MaterialLibrary, EveryTruncationIsAnErrorAndEveryFlipIsSafe) {
    const Bytes full = write_library(every_kind_tree());
    // Every prefix shorter than the file, including the empty one, must fail and carry a message.
    for (std::size_t size = 0; size < full.size(); ++size) {
        LibraryReadResult read = read_library(Bytes(full.begin(), full.begin() + long(size)));
        EXPECT_FALSE(read.tree) << "truncated at " << size;
        EXPECT_FALSE(read.error.empty());
    }
    for (std::size_t at = 0; at < full.size(); ++at) {
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes damaged = full;
            damaged[at] ^= mask;
            LibraryReadResult read = read_library(damaged);
            // For each single byte flipped by 0x01, 0x80 or 0xFF, the result must be exactly one
            // of a tree or an error message, never both and never neither.
            EXPECT_TRUE(read.tree.has_value() != !read.error.empty());
        }
    }
}

struct DamageCase {
    std::string name;
    Bytes bytes;
    std::string message_part;
};

// Hand-builds a one-root file whose root holds a single panel: key and class are both name, with
// the given schema and nine zero floats, as in the 143-byte example.
Bytes with_panel_class(const std::string& name, std::uint16_t schema) {
    Bytes b;
    put_dword(b, 1);
    for (std::uint32_t v : {0u, 0u, 1u}) put_dword(b, v);
    put_text(b, "M");
    put_dword(b, 0);
    put_text(b, "M");
    put_word(b, 1);
    put_text(b, name);
    put_word(b, 0xFFFF);
    put_word(b, schema);
    put_word(b, std::uint16_t(name.size()));
    b.insert(b.end(), name.begin(), name.end());
    for (int i = 0; i < 9; ++i) put_float(b, 0.0f);
    put_dword(b, 0);
    return b;
}

TEST(MaterialLibrary, ForeignFilesAreRefusedWithAMessage) {
    Bytes unknown_kind = write_library(single_material());
    // Byte 20 is the root's kind dword (4 + 12 + 4 for count, header and "Mat").
    unknown_kind[4 + 12 + 4] = 12;
    Bytes bad_mode = write_library([] {
        MaterialTree t = single_material();
        t.run_add_command(t.first_root(), 25680);
        return t;
    }());
    // Byte 34 is the first dword of the child record's header, the placement mode, which becomes
    // 7.
    bad_mode[4 + 12 + 4 + 4 + 4 + 2 + 4] = 7;
    Bytes trailing = write_library(single_material());
    trailing.push_back(0);
    Bytes many_follow_ups = write_library(single_material());
    // The last dword is the root's follow-up count. Setting it to 3 promises records that never
    // come.
    many_follow_ups[many_follow_ups.size() - 4] = 3;
    Bytes huge_ramp_count;
    {
        MaterialTree t = single_material();
        MaterialTreeItem* bow = t.add_material(kRainbowMaterialNode, "R");
        t.run_add_command(bow, 148);
        huge_ramp_count = write_library(t);
    }
    const std::vector<DamageCase> cases = {
        {"unknown class", with_panel_class("CUnknownPanel", 1), "unknown class"},
        {"wrong schema", with_panel_class("CTransformation", 2), "version 2"},
        {"key of another class", with_panel_class("CTransformation", 1), ""},
        {"unknown kind", unknown_kind, "unknown kind 12"},
        {"unknown placement", bad_mode, "unknown way"},
        {"data after the end", trailing, "after its last"},
        {"three follow-ups", many_follow_ups, "follow-up"},
    };
    // The key/class case is made from a proper class under a wrong key.
    DamageCase wrong_key = cases[2];
    // Byte 27 is the first character of the key, after count 4, header 12, text 2, kind 4, name 2,
    // panel count 2 and the key's length byte 1. 'X' makes the key differ from the class it holds.
    wrong_key.bytes[4 + 12 + 2 + 4 + 2 + 2 + 1] = 'X';
    for (const DamageCase& c : cases) {
        // The wrong-key case has no message part to look for, so it is checked separately below
        // against its unchanged original.
        if (c.name == "key of another class") continue;
        LibraryReadResult read = read_library(c.bytes);
        EXPECT_FALSE(read.tree) << c.name;
        EXPECT_NE(read.error.find(c.message_part), std::string::npos) << c.name << ": " << read.error;
    }
    EXPECT_FALSE(read_library(wrong_key.bytes).tree);
    EXPECT_TRUE(read_library(cases[2].bytes).tree) << "the unchanged file is sound";
}

TEST(MaterialLibrary, ADamagedFileLeavesTheOpenTreeUntouched) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quorvane-mtl-test";
    std::filesystem::create_directories(dir);
    const std::string good = (dir / "good.mtl").string();
    const std::string bad = (dir / "bad.mtl").string();
    // The damaged file is the first half of the same bytes, so it fails through truncation and not
    // through content.
    ASSERT_TRUE(save_library_file(good, every_kind_tree()));
    Bytes damaged = write_library(every_kind_tree());
    damaged.resize(damaged.size() / 2);
    std::ofstream(bad, std::ios::binary).write(reinterpret_cast<const char*>(damaged.data()), long(damaged.size()));

    MaterialTree tree;
    ASSERT_TRUE(load_library_file(good, tree));
    // A snapshot of the loaded tree, to compare after the failed loads.
    const Bytes before = write_library(tree);
    framework::ScopedMessageCapture capture;
    EXPECT_FALSE(load_library_file(bad, tree));
    EXPECT_FALSE(load_library_file((dir / "missing.mtl").string(), tree));
    EXPECT_EQ(write_library(tree), before);
    // One message per failed load. The first names the damaged file's path and the truncation; the
    // second names the missing file.
    ASSERT_EQ(capture.messages().size(), 2u);
    EXPECT_NE(capture.messages()[0].find(bad), std::string::npos);
    EXPECT_NE(capture.messages()[0].find("ended unexpectedly"), std::string::npos);
    EXPECT_NE(capture.messages()[1].find("cannot be opened"), std::string::npos);
    // Saving to a folder that does not exist is reported and writes nothing.
    EXPECT_FALSE(save_library_file((dir / "no" / "such.mtl").string(), tree));
    // The failed save adds exactly one more message.
    EXPECT_EQ(capture.messages().size(), 3u);
    std::filesystem::remove_all(dir);
}

TEST(MaterialLibrary, LongSiblingListsAreWrittenAndReadWithoutRecursion) {
    MaterialTree tree;
    // 50000 sibling roots and a 200-level chain under the first root; the size of 50200 counts
    // both. Identical bytes after the round trip show that order and nesting are kept.
    for (int i = 0; i < 50000; ++i) tree.add_material(kMaterialNode, "m");
    MaterialTreeItem* item = tree.first_root();
    for (int i = 0; i < 200; ++i) item = tree.append_child(item, "x", create_node(kLayeredTextureNode));
    const Bytes bytes = write_library(tree);
    LibraryReadResult read = read_library(bytes);
    ASSERT_TRUE(read.tree) << read.error;
    EXPECT_EQ(read.tree->size(), 50200u);
    EXPECT_EQ(write_library(*read.tree), bytes);
}

TEST(MaterialLibrary, ItemsNestedBeyondAnyRealTreeAreRefused) {
    MaterialTree tree;
    MaterialTreeItem* item = tree.add_material(kMaterialNode, "m");
    // A root with 300 items below it is refused, while the 201 levels of the previous test are
    // read. The depth limit lies between these.
    for (int i = 0; i < 300; ++i) item = tree.append_child(item, "x", create_node(kLayeredTextureNode));
    LibraryReadResult read = read_library(write_library(tree));
    EXPECT_FALSE(read.tree);
    EXPECT_NE(read.error.find("too deeply"), std::string::npos);
}

}  // namespace
}  // namespace materials
