#pragma once
// The OpenGL 1.x fixed-function device (one per engine). It caches what it set, so that state
// is changed only when the next material differs from the last one, keeps the eight GL light
// slots and the model-view stack, and records the driver's capabilities. Every operation needs
// the GL context of the target being painted to be current; constructing the device does not.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/capabilities.h"
#include "engine/render/render_device.h"
#include "engine/scene/light.h"
#include "engine/scene/material.h"

namespace engine {

class KGLRenderDevice : public KRenderDevice {
public:
    KGLRenderDevice();

    const std::string& name() const { return name_; }
    KCapabilities& capabilities() { return capabilities_; }
    bool multitexture() const { return multitexture_; }
    // 1 without multitexture.
    int texture_units() const;

    void push_model_view() override;
    void pop_model_view() override;
    void multiply_model_view(const KMatrix& matrix) override;
    void load_model_view(const KMatrix& matrix) override;
    void load_projection(const KMatrix& matrix) override;
    void load_camera(const KCamera& camera) override;
    void set_viewport(int x, int y, int width, int height, bool scissor) override;
    void clear(const KColour& colour) override;
    void set_polygon_mode(int display_mode) override;
    int polygon_mode() const override { return polygon_mode_; }
    void enable_lighting(bool on) override;
    void enable_depth_test(bool on) override;
    void force_material() override { forced_ = true; }
    int apply_material(const KMaterial& material, int pass) override;
    int add_light(const KLight& light) override;
    void set_up_lights() override;
    void draw_line(const KVector& from, const KVector& to, const KColour& colour) override;
    void draw_buffer(const KVertexBuffer& buffer) override;
    void draw_vertices(const KVertexBuffer& buffer, std::uint32_t packed_colour) override;
    void set_line_width(float width) override;
    void finish() override;
    void begin_frame(KRenderTarget& target) override;
    void end_frame(KRenderTarget& target) override;

    // Indexed buffers (imported meshes, often hundreds of thousands of triangles) are drawn from
    // vertex buffer objects kept per render target, uploaded again only when the buffer's
    // revision changes. Answers how many buffers the target holds copies of.
    std::size_t stored_buffer_count(const KRenderTarget& target) const;

    // Further state operations, each wrapping its GL calls.
    void set_ambient_light(const KColour& colour);
    void set_shade_model(int shading);  // 0 flat, else smooth
    void set_material_colours(const KMaterial& material);
    void bind_texture(const std::string& name, int unit);
    void set_texture_filter(int unit, int filter);
    void set_anisotropy(int unit, int level);
    void set_blend(int source, int destination);
    void set_alpha_test(std::uint8_t reference);  // reference = byte / 128
    void set_cull_mode(int mode);
    void set_depth_write(bool on);
    void set_depth_function(int compare);
    void set_polygon_offset(std::int16_t units);
    void set_fog(bool on, const KColour& colour, float start, float end);
    void set_stencil(int compare, int reference, std::uint32_t mask);
    void set_stencil_operations(int fail, int depth_fail, int pass);
    void draw_triangle(const KVector& a, const KVector& b, const KVector& c);

    const std::array<std::optional<KLight>, kLightSlots>& light_slots() const {
        return light_slots_;
    }

protected:
    void target_removing(KRenderTarget& target) override;

private:
    // A buffer's arrays in the GL context of one target.
    struct StoredArrays {
        std::uint64_t revision = 0;
        unsigned vertices = 0;  // GL buffer names
        unsigned normals = 0;
        unsigned indices = 0;
        bool drawn = false;  // in the current frame
    };
    using StoredBuffers = std::unordered_map<const KVertexBuffer*, StoredArrays>;

    // The stored copy of buffer for the target being drawn, uploaded if stale; null when
    // buffers are not stored (no target, a small buffer, or no buffer objects in the driver).
    const StoredArrays* stored_arrays(const KVertexBuffer& buffer);
    void draw_arrays(const KVertexBuffer& buffer, bool with_attributes);
    static void delete_arrays(StoredArrays& arrays);

    void set_up_light(int slot, const KLight& light);
    void apply_texture_layer(const KMaterial& material, int pass);

    std::string name_ = "OpenGL Rendering Subsystem";
    std::array<std::optional<KLight>, kLightSlots> light_slots_;
    KMatrix model_view_;
    std::vector<KMatrix> model_view_stack_;
    KMatrix projection_;
    KMatrix texture_matrix_;
    std::array<int, 4> viewport_{0, 0, 0, 0};
    bool depth_write_ = true;
    int stencil_function_ = 1;  // always
    int stencil_reference_ = 0;
    std::uint32_t stencil_mask_ = 0xFFFFFFFFu;
    std::array<int, 3> stencil_operations_{0, 0, 0};  // keep
    bool multitexture_ = false;
    KCapabilities capabilities_;
    KMaterial last_material_;
    bool forced_ = true;
    int polygon_mode_ = 3;
    std::map<const KRenderTarget*, StoredBuffers> stored_;
    KRenderTarget* drawing_target_ = nullptr;
    int buffer_objects_ = -1;  // unknown until a context is current; then 0 or 1
};

}  // namespace engine
