/*
 * Implements the engine and the process-wide current-engine pointer. The constructor gives the
 * default material red ambient and diffuse. The destructor first tells every redraw listener, then
 * releases the registries and the device, and clears the current pointer only when it points at
 * this engine. material() is a lookup that creates on a miss, and listener registration ignores
 * null and duplicates.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <stdexcept>

#include "engine/render/render_device.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_selector.h"
#include "engine/view/viewport.h"

namespace engine {

namespace {
KEngine* g_current_engine = nullptr;
}

KEngine::KEngine()
    : default_material_(std::make_unique<KMaterial>()) {
    default_material_->ambient = {1, 0, 0, 1};
    default_material_->diffuse = {1, 0, 0, 1};
    default_material_->specular = {0, 0, 0, 1};
    default_material_->emission = {0, 0, 0, 1};
}

KEngine::~KEngine() {
    // The list is copied and then cleared so that a listener that removes itself inside
    // engine_destroyed does not disturb the loop, and no listener is told twice.
    const std::vector<KRedrawListener*> listeners = redraw_listeners_;
    redraw_listeners_.clear();
    for (KRedrawListener* listener : listeners) listener->engine_destroyed();
    default_material_.reset();
    names_.clear();
    cameras_.clear();
    viewports_.clear();
    scenes_.clear();
    selectors_.clear();
    materials_.clear();
    textures_.clear();
    images_.clear();
    device_.reset();
    // Nothing may reach a destroyed engine through the current pointer.
    if (g_current_engine == this) g_current_engine = nullptr;
}

KEngine* KEngine::current() {
    return g_current_engine;
}

KEngine& KEngine::require_current() {
    if (g_current_engine == nullptr) throw std::logic_error("no current engine");
    return *g_current_engine;
}

void KEngine::set_current(KEngine* engine) {
    // The engine is not owned through this pointer, and null is accepted.
    g_current_engine = engine;
}

KMaterial& KEngine::material(std::string_view name,
                             const std::function<void(KMaterial&)>& on_create) {
    // A found material is returned unchanged and on_create is not called, so the first creation of
    // a name settles its settings.
    if (KMaterial* existing = materials_.find(name)) return *existing;
    auto created = std::make_unique<KMaterial>();
    created->name = std::string(name);
    // on_create sees the material already named but not yet registered.
    if (on_create) on_create(*created);
    return materials_.insert(name, std::move(created));
}

void KEngine::add_redraw_listener(KRedrawListener* listener) {
    if (listener && std::find(redraw_listeners_.begin(), redraw_listeners_.end(), listener) ==
                        redraw_listeners_.end()) {
        redraw_listeners_.push_back(listener);
    }
}

void KEngine::remove_redraw_listener(KRedrawListener* listener) {
    // Removes every occurrence; an unregistered listener is a no-op.
    std::erase(redraw_listeners_, listener);
}

void KEngine::redraw_all() {
    // A copy: a redraw may register or remove listeners.
    const std::vector<KRedrawListener*> listeners = redraw_listeners_;
    for (KRedrawListener* listener : listeners) listener->redraw();
}

void KEngine::set_device(std::unique_ptr<KRenderDevice> device) {
    // Replaces the device and destroys any previous one.
    device_ = std::move(device);
}

}  // namespace engine
