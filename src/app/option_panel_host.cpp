/*
 * Adapts the scene's option panel host to the roll-up control. Panel windows are built hidden as
 * children of the roll-up, and a panel's window is added to the roll-up as a titled page. Every
 * call does nothing once the roll-up has gone.
 */
#include "app/option_panel_host.h"

#include "app/panel_widget.h"

namespace app {

std::unique_ptr<scene::PanelWindow> RollupPanelHost::create_window(scene::ItemPanel& panel) {
    return make_panel_window(panel, rollup_);
}

void RollupPanelHost::add_page(const std::string& title, scene::ItemPanel& panel) {
    auto* handle = dynamic_cast<PanelWindowHandle*>(panel.window());
    // A page is added only when the panel's window is a PanelWindowHandle whose widget still
    // stands.
    if (rollup_ == nullptr || handle == nullptr || handle->widget() == nullptr) return;
    rollup_->add_page(QString::fromStdString(title), handle->widget());
}

void RollupPanelHost::remove_all_pages() {
    if (rollup_ == nullptr) return;
    for (int i = 0; i < rollup_->page_count(); ++i) {
        // Hiding an edit that has the focus would report it once more.
        if (auto* widget = qobject_cast<PanelWidget*>(rollup_->page_content(i)))
            widget->set_quiet(true);
    }
    // Quiet is lifted once each content is released, so the window reports again when it is next
    // shown.
    for (QWidget* content : rollup_->release_all_pages()) {
        if (auto* widget = qobject_cast<PanelWidget*>(content)) widget->set_quiet(false);
    }
}

void RollupPanelHost::expand_all() {
    if (rollup_ != nullptr) rollup_->expand_all(true);
}

}  // namespace app
