#include "engine/scene/scene_selector.h"

#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "scene/test_entity.h"

namespace engine {
namespace {

using KSceneSelectorTest = EngineTest;

struct RecordingObserver : KSelectionObserver {
    std::vector<std::string> seen;
    void selection_changed(KSceneSelector&, const std::string& what) override {
        seen.push_back(what);
    }
};

TEST_F(KSceneSelectorTest, StartsEmptyWithAnInactiveMoveToolAndNoPress) {
    KSceneSelector selector;
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_EQ(selector.requested_tool(), kToolMove);
    EXPECT_EQ(selector.last_press_x(), -1.0f);
    EXPECT_EQ(selector.last_press_y(), -1.0f);
    ASSERT_NE(selector.active_tool(), nullptr);
    EXPECT_EQ(selector.active_tool()->kind(), kToolMove);
    EXPECT_EQ(selector.active_tool()->name(), "KToolMove");
    EXPECT_FALSE(selector.active_tool()->active());
    EXPECT_TRUE(near_vector(selector.centre(), {0, 0, 0}));
}

TEST_F(KSceneSelectorTest, CentreAveragesTheWorldCentresOfTheSelection) {
    TestEntity a, b;
    a.at({2, 0, 0});
    b.at({0, 4, 0});
    b.transforms().push(KMatrix::scale(3, 3, 3));  // scaling about its own origin keeps the centre
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.add(&a);
    EXPECT_EQ(selector.selected(), (KEntityList{&a, &b}));
    EXPECT_TRUE(near_vector(selector.centre(), {1, 2, 0}));
}

TEST_F(KSceneSelectorTest, ClearDeselectsEverythingAndSwitchesTheToolOff) {
    TestEntity a, b;
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.active_tool()->place(selector.centre());
    EXPECT_TRUE(a.is_selected());
    EXPECT_TRUE(selector.active_tool()->active());
    selector.clear();
    EXPECT_FALSE(a.is_selected());
    EXPECT_FALSE(b.is_selected());
    EXPECT_TRUE(selector.selected().empty());
    EXPECT_FALSE(selector.active_tool()->active());
}

TEST_F(KSceneSelectorTest, RemoveDropsOneEntity) {
    TestEntity a, b;
    KSceneSelector selector;
    selector.add(&a);
    selector.add(&b);
    selector.remove(&a);
    EXPECT_FALSE(a.is_selected());
    EXPECT_EQ(selector.selected(), KEntityList{&b});
}

TEST_F(KSceneSelectorTest, ObserversHearEachNotificationOnce) {
    RecordingObserver observer;
    KSceneSelector selector;
    selector.add_observer(&observer);
    selector.add_observer(&observer);
    selector.notify("Selection");
    selector.notify("DeSelection");
    selector.remove_observer(&observer);
    selector.notify("Selection");
    EXPECT_EQ(observer.seen, (std::vector<std::string>{"Selection", "DeSelection"}));
}

}  // namespace
}  // namespace engine
