#pragma once
// What a new document starts with: the scene "Scene1" with its selection "SceneSel1", the
// panes' view cameras and one display light. No item exists yet.

namespace engine {
class KEngine;
}

namespace scene {

inline constexpr char kSceneName[] = "Scene1";
inline constexpr char kSelectorName[] = "SceneSel1";
inline constexpr char kDefaultLightKey[] = "light1";
inline constexpr char kDefaultLightName[] = "DefaultLight";

// Registers the scene (an EngGenScene), its selector, the view cameras "Prespective", "Front",
// "Left", "Right" and "Top" and the display light in engine.
void set_up_default_scene(engine::KEngine& engine);

}  // namespace scene
