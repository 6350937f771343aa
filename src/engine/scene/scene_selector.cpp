#include "engine/scene/scene_selector.h"

#include <algorithm>

namespace engine {

KSceneSelector::~KSceneSelector() = default;

void KSceneSelector::add(KEntity* entity) {
    if (entity == nullptr ||
        std::find(selected_.begin(), selected_.end(), entity) != selected_.end()) {
        return;
    }
    entity->set_selected();
    selected_.push_back(entity);
}

void KSceneSelector::remove(KEntity* entity) {
    if (std::erase(selected_, entity) > 0) entity->clear_selected();
}

void KSceneSelector::clear() {
    for (KEntity* entity : selected_) entity->clear_selected();
    selected_.clear();
    active_tool_.reset();
}

KVector KSceneSelector::centre() const {
    if (selected_.empty()) return {0, 0, 0};
    KVector sum{0, 0, 0};
    for (KEntity* entity : selected_) {
        sum += transform_point(entity->world_matrix(), entity->transforms().local_centre());
    }
    return sum / static_cast<float>(selected_.size());
}

void KSceneSelector::add_observer(KSelectionObserver* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
        observers_.push_back(observer);
    }
}

void KSceneSelector::remove_observer(KSelectionObserver* observer) {
    std::erase(observers_, observer);
}

void KSceneSelector::notify(const std::string& what) {
    const std::vector<KSelectionObserver*> observers = observers_;
    for (KSelectionObserver* observer : observers) observer->selection_changed(*this, what);
}

}  // namespace engine
