#pragma once
// The option panel container: while exactly one object is selected it shows that object's
// panels, one page per panel, in the order of the item's panel map. The application supplies
// the pages (a roll-up) and the panels' windows through OptionPanelHost.

#include <memory>
#include <string>
#include <vector>

namespace engine {
class KSceneSelector;
}

namespace scene {

class EngGenScene;
class ItemPanel;
class PanelWindow;

class OptionPanelHost {
public:
    virtual ~OptionPanelHost() = default;
    // Creates the panel's window, hidden, as a child of the container.
    virtual std::unique_ptr<PanelWindow> create_window(ItemPanel& panel) = 0;
    // Shows the panel's window as a page titled title.
    virtual void add_page(const std::string& title, ItemPanel& panel) = 0;
    // Hides every page's window and gives it back to its panel.
    virtual void remove_all_pages() = 0;
    virtual void expand_all() = 0;
};

class OptionPanelContainer {
public:
    explicit OptionPanelContainer(OptionPanelHost& host) : host_(host) {}

    OptionPanelHost& host() { return host_; }
    // "Selection" shows the panels of the one selected object (none for more or fewer);
    // "DeSelection" empties the container. scene finds the object's item.
    void selection_changed(const engine::KSceneSelector& selector, const std::string& what,
                           const EngGenScene* scene);
    // Reads every shown panel's controls into its members, then removes the pages.
    void remove_all_panels();
    // The panels on show, in page order.
    const std::vector<ItemPanel*>& shown() const { return shown_; }

private:
    OptionPanelHost& host_;
    std::vector<ItemPanel*> shown_;
};

}  // namespace scene
