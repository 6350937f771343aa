#include "engine/core/name_registry.h"

#include <gtest/gtest.h>

#include <set>

namespace engine {
namespace {

TEST(KNameRegistry, NumbersEachBaseFromOne) {
    KNameRegistry names;
    EXPECT_EQ(names.unique_name("MeshSphere"), "MeshSphere_1");
    EXPECT_EQ(names.unique_name("MeshSphere"), "MeshSphere_2");
    EXPECT_EQ(names.unique_name("ViewPort"), "ViewPort_1");
    EXPECT_EQ(names.unique_name("MeshSphere"), "MeshSphere_3");
    EXPECT_TRUE(names.in_use("ViewPort_1"));
    EXPECT_FALSE(names.in_use("ViewPort_2"));
}

TEST(KNameRegistry, BasesThatLookNumberedDoNotCollide) {
    KNameRegistry names;
    std::set<std::string> seen;
    for (const char* base : {"A", "A_1", "A", "A_1", "A_1_1", "A"}) {
        EXPECT_TRUE(seen.insert(names.unique_name(base)).second) << base;
    }
}

TEST(KNameRegistry, ClearingStartsAgainFromOne) {
    KNameRegistry names;
    names.unique_name("Mesh");
    names.clear();
    EXPECT_FALSE(names.in_use("Mesh_1"));
    EXPECT_EQ(names.unique_name("Mesh"), "Mesh_1");
}

TEST(KNameRegistry, AClaimedNameIsGivenOnceAndLaterNamesGoOnAfterIt) {
    KNameRegistry names;
    names.claim_next("Mesh_3");
    EXPECT_EQ(names.unique_name("Mesh"), "Mesh_3");
    EXPECT_EQ(names.unique_name("Mesh"), "Mesh_4");
    // A claim of a name in use falls back to the next free one.
    names.claim_next("Mesh_4");
    EXPECT_EQ(names.unique_name("Mesh"), "Mesh_5");
    // A claimed name under another base is given as it is and leaves the counter alone.
    names.claim_next("Imported");
    EXPECT_EQ(names.unique_name("Box"), "Imported");
    EXPECT_EQ(names.unique_name("Box"), "Box_1");
}

}  // namespace
}  // namespace engine
