/*
 * Each fake keeps in public members whatever the code under test writes to it, so a test can read
 * the results and can also preset values before a call. FakeDocumentWindows owns one object tree,
 * one panel host and one option panel container built over that host. Because host is declared
 * before container, the host already exists when container{host} takes it. fake_window downcasts a
 * panel's window to FakePanelWindow, which holds only when FakePanelHost::create_window made that
 * window.
 */
#pragma once
// Stand-ins for the application's windows: a panel window over plain values, a page host that
// records its pages, an object tree that records its nodes, and the document's windows.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "scene/document.h"
#include "scene/object_tree.h"
#include "scene/option_panels.h"
#include "scene/panels/item_panel.h"

namespace scene {

// Reading a control id that was never written returns a default and adds no entry: empty text,
// check 0, combo 0 or colour 0.
class FakePanelWindow : public PanelWindow {
public:
    std::string text(int id) const override { return value(texts, id, std::string()); }
    void set_text(int id, const std::string& text) override { texts[id] = text; }
    int check(int id) const override { return value(checks, id, 0); }
    void set_check(int id, int state) override { checks[id] = state; }
    int combo_index(int id) const override { return value(combos, id, 0); }
    void set_combo_index(int id, int index) override { combos[id] = index; }
    std::uint32_t colour(int id) const override { return value(colours, id, 0u); }
    void set_colour(int id, std::uint32_t colour) override { colours[id] = colour; }
    void focus(int id) override { focused = id; }
    // Tests set pending to a control id to act as an edit whose text is typed but not yet
    // committed.
    int pending_control() const override { return pending; }

    std::map<int, std::string> texts;
    std::map<int, int> checks;
    std::map<int, int> combos;
    std::map<int, std::uint32_t> colours;
    int focused = 0;
    int pending = 0;

private:
    // Uses find rather than operator[], so a read never inserts and the maps hold only what was
    // written.
    template <class T>
    static T value(const std::map<int, T>& values, int id, T fallback) {
        auto found = values.find(id);
        return found == values.end() ? fallback : found->second;
    }
};

// The fake window of a panel that has one.
inline FakePanelWindow& fake_window(const ItemPanel& panel) {
    // Precondition: the panel has a window and FakePanelHost made it; any other window type makes
    // this downcast undefined.
    return static_cast<FakePanelWindow&>(*panel.window());
}

class FakePanelHost : public OptionPanelHost {
public:
    // Counts every window made; each panel gets a fresh FakePanelWindow with all its maps empty.
    std::unique_ptr<PanelWindow> create_window(ItemPanel&) override {
        ++windows_created;
        return std::make_unique<FakePanelWindow>();
    }
    // Records only the page title, in call order, so tests compare the shown pages by name.
    void add_page(const std::string& title, ItemPanel&) override { pages.push_back(title); }
    // Clears the titles and counts the call, so a test can see a teardown even when there were no
    // pages.
    void remove_all_pages() override {
        pages.clear();
        ++removals;
    }
    void expand_all() override { ++expansions; }

    std::vector<std::string> pages;
    int windows_created = 0;
    int removals = 0;
    int expansions = 0;
};

// Keeps root nodes as (handle, text) pairs in display order. Handles come from a counter that
// starts at 0, so the first handle is 1, and a handle is never handed out again after its node is
// removed.
class FakeObjectTree : public ObjectTree {
public:
    void set_enabled(bool on) override { enabled_changes.push_back(on); }
    TreeNodeHandle insert_root(const std::string& text) override {
        nodes.emplace_back(++last_handle, text);
        return last_handle;
    }
    // A position past the end is clamped to the size and appends; for example, position 9 with two
    // nodes inserts at 2.
    TreeNodeHandle insert_root_at(const std::string& text, std::size_t position) override {
        nodes.emplace(nodes.begin() + std::ptrdiff_t(std::min(position, nodes.size())), ++last_handle,
                      text);
        return last_handle;
    }
    // Linear search by handle; an unknown handle gives std::size_t(-1), the largest size_t.
    std::size_t position(TreeNodeHandle node) const override {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (nodes[i].first == node) return i;
        return std::size_t(-1);
    }
    // An unknown handle changes nothing.
    void set_text(TreeNodeHandle node, const std::string& text) override {
        for (auto& n : nodes)
            if (n.first == node) n.second = text;
    }
    void set_node_data(TreeNodeHandle node, ItemTreeEntry* entry) override { data[node] = entry; }
    // Drops the node and its entry pointer; the entry itself is not owned here, so it is not
    // deleted.
    void remove(TreeNodeHandle node) override {
        std::erase_if(nodes, [&](const auto& n) { return n.first == node; });
        data.erase(node);
    }
    void remove_all() override {
        nodes.clear();
        data.clear();
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> result;
        for (const auto& node : nodes) result.push_back(node.second);
        return result;
    }

    std::vector<std::pair<TreeNodeHandle, std::string>> nodes;
    std::map<TreeNodeHandle, ItemTreeEntry*> data;
    // Each set_enabled call appends, so tests see the whole sequence of enables and disables, not
    // just the last one.
    std::vector<bool> enabled_changes;
    TreeNodeHandle last_handle = 0;
};

class FakeDocumentWindows : public DocumentWindows {
public:
    ObjectTree& object_tree() override { return tree; }
    // Tests clear has_container to make option_panels return null, as for windows without a panel
    // container.
    OptionPanelContainer* option_panels() override { return has_container ? &container : nullptr; }
    bool main_window_is_frame() const override { return is_main_frame; }
    // Hints are kept in call order; tests check the last one, or that none came.
    void update_all_views(int hint) override { view_updates.push_back(hint); }
    void set_modified(bool on) override { modified = on; }

    FakeObjectTree tree;
    FakePanelHost host;
    OptionPanelContainer container{host};
    bool has_container = true;
    bool is_main_frame = true;
    std::vector<int> view_updates;
    bool modified = false;
};

}  // namespace scene
