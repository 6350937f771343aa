#pragma once
// The engine: one exists at a time, reachable from everywhere through the current-engine
// pointer that its owner (the document) sets. It holds the named registries of cameras,
// scenes, viewports, selectors, materials, textures and images, the unique-name registry, the
// redraw listeners of the pane windows and the render device.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/name_map.h"
#include "engine/core/name_registry.h"
#include "engine/scene/material.h"

namespace engine {

class KCamera;
class KRenderDevice;
class KScene;
class KSceneSelector;
class KViewport;

// Something registered under a camera name that exposes its view camera (the document's
// camera items).
class KCameraItem {
public:
    virtual ~KCameraItem() = default;
    virtual KCamera& camera() = 0;
};

// A pane window's redraw interface: redraw at once. A window also hears when the engine goes,
// before any of the engine's objects are destroyed, so that it drops what it holds of them.
class KRedrawListener {
public:
    virtual ~KRedrawListener() = default;
    virtual void redraw() = 0;
    virtual void engine_destroyed() {}
};

// A GL texture object registered by name.
struct KTexture {
    std::uint32_t id = 0;
};

// A decoded picture with 32-bit pixels, registered by file name.
struct KImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

class KEngine {
public:
    // Without a render device: the first pane that draws the engine gives it the OpenGL one,
    // so that programs that only read and render scenes do not load the GL libraries.
    KEngine();
    ~KEngine();
    KEngine(const KEngine&) = delete;
    KEngine& operator=(const KEngine&) = delete;

    // The current engine, or null.
    static KEngine* current();
    // The current engine; a logic error when there is none (entities cannot be named without).
    static KEngine& require_current();
    static void set_current(KEngine* engine);

    std::string unique_name(std::string_view base) { return names_.unique_name(base); }
    KNameRegistry& names() { return names_; }

    KNameMap<KCameraItem>& cameras() { return cameras_; }
    KNameMap<KScene>& scenes() { return scenes_; }
    KNameMap<KViewport>& viewports() { return viewports_; }
    KNameMap<KSceneSelector>& selectors() { return selectors_; }
    KNameMap<KMaterial>& materials() { return materials_; }
    KNameMap<KTexture>& textures() { return textures_; }
    KNameMap<KImage>& images() { return images_; }

    // The shared material of that name; a new one is created with the defaults, named, passed
    // to on_create and registered.
    KMaterial& material(std::string_view name,
                        const std::function<void(KMaterial&)>& on_create = {});
    // The unnamed material created with the engine: red ambient and diffuse.
    KMaterial& default_material() { return *default_material_; }

    void add_redraw_listener(KRedrawListener* listener);
    void remove_redraw_listener(KRedrawListener* listener);
    void redraw_all();

    KRenderDevice* device() const { return device_.get(); }
    void set_device(std::unique_ptr<KRenderDevice> device);

private:
    std::vector<KRedrawListener*> redraw_listeners_;
    KNameMap<KCameraItem> cameras_;
    KNameMap<KScene> scenes_;
    KNameMap<KViewport> viewports_;
    KNameMap<KSceneSelector> selectors_;
    KNameMap<KMaterial> materials_;
    KNameMap<KTexture> textures_;
    KNameMap<KImage> images_;
    std::unique_ptr<KRenderDevice> device_;
    KNameRegistry names_;
    std::unique_ptr<KMaterial> default_material_;
};

}  // namespace engine
