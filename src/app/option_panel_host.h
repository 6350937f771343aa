#pragma once
// The option panel container's pages in the "Options" bar: panel windows live hidden in the
// roll-up and are moved onto pages while their object is the only one selected.

#include <QPointer>

#include "app/rollup.h"
#include "scene/option_panels.h"

namespace app {

class RollupPanelHost : public scene::OptionPanelHost {
public:
    explicit RollupPanelHost(RollupCtrl* rollup) : rollup_(rollup) {}

    std::unique_ptr<scene::PanelWindow> create_window(scene::ItemPanel& panel) override;
    void add_page(const std::string& title, scene::ItemPanel& panel) override;
    void remove_all_pages() override;
    void expand_all() override;

private:
    QPointer<RollupCtrl> rollup_;
};

}  // namespace app
