#pragma once
// A new document over fake windows, for tests that need items with their panels.

#include <gtest/gtest.h>

#include "engine/scene/scene_selector.h"
#include "fake_windows.h"
#include "scene/gen_scene.h"

namespace scene {

class DocumentFixture : public ::testing::Test {
protected:
    DocumentFixture() { document.new_document(); }

    // The panel of type T that the item carries, with its fake window.
    template <class T>
    T& panel_of(EngGenItem& item, const char* class_name) {
        auto* panel = dynamic_cast<T*>(item.panel(class_name));
        EXPECT_NE(panel, nullptr) << class_name;
        return *panel;
    }

    FakeDocumentWindows windows;
    SceneDocument document{windows};
};

}  // namespace scene
