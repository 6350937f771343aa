/*
 * Carries out the engine's drawing requests with fixed-function OpenGL calls while mirroring part
 * of the GL state in members: the matrices, the last applied material, the light slots, depth
 * writing and the stencil settings. apply_material compares each material with the last one, so
 * colours, blending, depth, culling, lighting, shading and filtering are sent only when
 * material_changes reports them; it returns how many texture passes remain. Between begin_frame
 * and end_frame, indexed buffers drawn for the current target are copied into GL buffer objects
 * keyed by target and buffer address. These copies are re-uploaded when the buffer's revision
 * changes, and freed when a frame passes without drawing them or when the target is removed.
 */
#include "engine/render/gl_render_device.h"

// Asks glext.h to declare buffer-object functions such as glGenBuffers and glBindBuffer directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>

#include "engine/core/engine.h"
#include "engine/render/material_state.h"
#include "engine/render/render_target.h"
#include "engine/scene/entity.h"
#include "engine/scene/vertex_buffer.h"
#include "engine/view/camera.h"

namespace engine {

namespace {

// Any code not listed gives GL_ONE, and set_blend's test for GL_ONE sees that default too.
GLenum blend_factor(int code) {
    switch (code) {
        case kBlendZero:
            return GL_ZERO;
        case kBlendDestinationColour:
            return GL_DST_COLOR;
        case kBlendSourceColour:
            return GL_SRC_COLOR;
        case kBlendOneMinusDestinationColour:
            return GL_ONE_MINUS_DST_COLOR;
        case kBlendOneMinusSourceColour:
            return GL_ONE_MINUS_SRC_COLOR;
        case kBlendDestinationAlpha:
            return GL_DST_ALPHA;
        case kBlendSourceAlpha:
            return GL_SRC_ALPHA;
        case kBlendOneMinusDestinationAlpha:
            return GL_ONE_MINUS_DST_ALPHA;
        case kBlendOneMinusSourceAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        default:
            return GL_ONE;
    }
}

GLenum compare_function(int code) {
    switch (code) {
        case kCompareNever:
            return GL_NEVER;
        case kCompareLess:
            return GL_LESS;
        case kCompareLessEqual:
            return GL_LEQUAL;
        case kCompareEqual:
            return GL_EQUAL;
        case kCompareNotEqual:
            return GL_NOTEQUAL;
        case kCompareGreaterEqual:
            return GL_GEQUAL;
        case kCompareGreater:
            return GL_GREATER;
        default:
            return GL_ALWAYS;
    }
}

// Codes 1 to 5 pick an operation; 0 and any other value keep the stored stencil value.
GLenum stencil_operation(int code) {
    switch (code) {
        case 1:
            return GL_ZERO;
        case 2:
            return GL_REPLACE;
        case 3:
            return GL_INCR;
        case 4:
            return GL_DECR;
        case 5:
            return GL_INVERT;
        default:
            return GL_KEEP;
    }
}

GLenum primitive_mode(int primitive) {
    switch (primitive) {
        case kPrimitivePoints:
            return GL_POINTS;
        case kPrimitiveLines:
            return GL_LINES;
        case kPrimitiveLineStrip:
            return GL_LINE_STRIP;
        case kPrimitiveTriangleStrip:
            return GL_TRIANGLE_STRIP;
        case kPrimitiveTriangleFan:
            return GL_TRIANGLE_FAN;
        default:
            return GL_TRIANGLES;
    }
}

GLenum polygon_fill(int display_mode) {
    switch (display_mode) {
        case kDisplayPoints:
            return GL_POINT;
        case kDisplayWireframe:
            return GL_LINE;
        default:
            return GL_FILL;
    }
}

void set_enabled(GLenum capability, bool on) {
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

void colour4(GLenum face, GLenum what, const KColour& c) {
    const GLfloat values[4] = {c.r, c.g, c.b, c.a};
    glMaterialfv(face, what, values);
}

void light4(GLenum light, GLenum what, float a, float b, float c, float d) {
    const GLfloat values[4] = {a, b, c, d};
    glLightfv(light, what, values);
}

}  // namespace

KGLRenderDevice::KGLRenderDevice() {
    // The record is empty, so this answers false and units are never selected explicitly.
    multitexture_ = capabilities_.multitexture();
}

// Without multitexture the driver is never asked and one unit is reported; a query answering below
// 1 is raised to 1.
int KGLRenderDevice::texture_units() const {
    if (!multitexture_) return 1;
    GLint units = 1;
    glGetIntegerv(0x84E2 /* GL_MAX_TEXTURE_UNITS */, &units);
    return std::max(1, static_cast<int>(units));
}

// Saves the cached matrix on the device's own stack, not on GL's; pop_model_view reloads it into
// GL.
void KGLRenderDevice::push_model_view() {
    model_view_stack_.push_back(model_view_);
}

void KGLRenderDevice::pop_model_view() {
    // Popping an empty stack leaves the current matrix as it is.
    if (model_view_stack_.empty()) return;
    model_view_ = model_view_stack_.back();
    model_view_stack_.pop_back();
    load_model_view(model_view_);
}

void KGLRenderDevice::multiply_model_view(const KMatrix& matrix) {
    // Multiplies on the right, so matrix acts in the current model space before the existing
    // transform.
    load_model_view(model_view_ * matrix);
}

void KGLRenderDevice::load_model_view(const KMatrix& matrix) {
    model_view_ = matrix;
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(model_view_.m);
}

void KGLRenderDevice::load_projection(const KMatrix& matrix) {
    projection_ = matrix;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projection_.m);
    // Switches back so that later matrix calls, which assume model-view mode, do not land on the
    // projection.
    glMatrixMode(GL_MODELVIEW);
}

void KGLRenderDevice::load_camera(const KCamera& camera) {
    load_projection(camera.projection_matrix());
    // A new camera discards any pushes still outstanding from the previous view.
    model_view_stack_.clear();
    load_model_view(camera.view_matrix());
}

void KGLRenderDevice::set_viewport(int x, int y, int width, int height, bool scissor) {
    viewport_ = {x, y, width, height};
    glViewport(x, y, width, height);
    set_enabled(GL_SCISSOR_TEST, scissor);
    // The scissor box matches the viewport, so clearing stays inside this pane.
    if (scissor) glScissor(x, y, width, height);
}

void KGLRenderDevice::clear(const KColour& colour) {
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepth(1.0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // glClear honours the depth mask, so when depth writes are off the mask is opened just for the
    // clear and then closed again to keep depth_write_ true.
    if (!depth_write_) glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!depth_write_) glDepthMask(GL_FALSE);
    // The window system composes the picture by its alpha: what is drawn over the clear colour
    // (handles with alpha 0, blended materials) must not make the pane see-through.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
}

void KGLRenderDevice::set_polygon_mode(int display_mode) {
    polygon_mode_ = display_mode;
    glPolygonMode(GL_FRONT_AND_BACK, polygon_fill(display_mode));
}

void KGLRenderDevice::enable_lighting(bool on) {
    set_enabled(GL_LIGHTING, on);
}

void KGLRenderDevice::enable_depth_test(bool on) {
    if (on) glClearDepth(1.0);
    set_enabled(GL_DEPTH_TEST, on);
}

int KGLRenderDevice::apply_material(const KMaterial& material, int pass) {
    // changes holds a bit for each state group that material_changes reports; forced_ is passed
    // through and reset to false below, so it affects only this call.
    const std::uint32_t changes = material_changes(last_material_, material, forced_);
    if (changes & kStateColours) set_material_colours(material);
    if (changes & kStateBlend) set_blend(material.blend_source, material.blend_destination);
    // The texture layer is applied on every call, whatever changes says, because the layer depends
    // on pass as well as on the material.
    apply_texture_layer(material, pass);
    if (changes & kStateDepthFunction) set_depth_function(material.depth_function);
    if (changes & kStateDepthTest) enable_depth_test(material.depth_test != 0);
    if (changes & kStateDepthWrite) set_depth_write(material.depth_write != 0);
    if (changes & kStatePolygonOffset) set_polygon_offset(material.polygon_offset_units);
    if (changes & kStateCulling) set_cull_mode(material.face_culling);
    if (changes & kStateLighting) enable_lighting(material.lighting != 0);
    if (changes & kStateShading) set_shade_model(material.shading);
    if (changes & kStateTextureFilter) {
        // The filter goes to the currently bound texture; texture_units is 1 without multitexture,
        // so the loop runs once.
        for (int unit = 0; unit < texture_units(); ++unit)
            set_texture_filter(unit, material.texture_filter);
    }
    if ((changes & kStateAnisotropy) && capabilities_.anisotropic_filtering()) {
        for (int unit = 0; unit < texture_units(); ++unit)
            set_anisotropy(unit, material.anisotropy);
    }
    // An unlit material shows in its diffuse colour; without this it would take whatever colour
    // the last line drawn (a grid line, say) left behind.
    if (material.lighting == 0) {
        glColor4f(material.diffuse.r, material.diffuse.g, material.diffuse.b, material.diffuse.a);
    }
    last_material_ = material;
    forced_ = false;
    const int layers = static_cast<int>(material.texture_layers.size());
    // Returns the passes still to draw after this one: three layers give 2 after pass 0 and 0
    // after pass 2, and a material with no layers gives 0.
    return std::max(0, layers - pass - 1);
}

void KGLRenderDevice::apply_texture_layer(const KMaterial& material, int pass) {
    // A pass beyond the last layer draws untextured, with generated coordinates turned off as
    // well.
    if (pass >= static_cast<int>(material.texture_layers.size())) {
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
        return;
    }
    // One unit: each layer is drawn in a pass of its own.
    const KTextureLayer& layer = material.texture_layers[std::size_t(pass)];
    bind_texture(layer.texture_name, 0);
    static const GLint environments[] = {GL_MODULATE, GL_REPLACE, GL_DECAL, GL_BLEND};
    const int environment = layer.environment_mode;
    // Environment codes 0 to 3 index the table; anything else modulates.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
              environment >= 0 && environment < 4 ? environments[environment] : GL_MODULATE);
    // Only coordinate_generation 1 turns on sphere mapping; any other value leaves both generators
    // off.
    const bool sphere_map = layer.coordinate_generation == 1;
    if (sphere_map) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
    }
    set_enabled(GL_TEXTURE_GEN_S, sphere_map);
    set_enabled(GL_TEXTURE_GEN_T, sphere_map);
    texture_matrix_ = layer.matrix;
    glMatrixMode(GL_TEXTURE);
    // The texture matrix is loaded in GL_TEXTURE mode and the mode is then set back to model-view,
    // which the other matrix calls expect.
    glLoadMatrixf(texture_matrix_.m);
    glMatrixMode(GL_MODELVIEW);
}

int KGLRenderDevice::add_light(const KLight& light) {
    int free_slot = -1;
    // A light whose name is already held replaces that slot in place; otherwise it takes the first
    // empty slot. When every slot is full and none matches, it answers -1 and stores nothing.
    for (int slot = 0; slot < kLightSlots; ++slot) {
        const auto& held = light_slots_[std::size_t(slot)];
        if (held && held->name == light.name) {
            light_slots_[std::size_t(slot)] = light;
            return slot;
        }
        if (!held && free_slot < 0) free_slot = slot;
    }
    if (free_slot >= 0) light_slots_[std::size_t(free_slot)] = light;
    return free_slot;
}

void KGLRenderDevice::set_up_lights() {
    // Scaled entities keep unit normals, so a stretched object is not lit brighter.
    glEnable(GL_NORMALIZE);
    for (int slot = 0; slot < kLightSlots; ++slot) {
        const auto& held = light_slots_[std::size_t(slot)];
        // Empty slots are switched off so that no light set up earlier stays on.
        if (held)
            set_up_light(slot, *held);
        else
            glDisable(GLenum(GL_LIGHT0 + slot));
    }
}

void KGLRenderDevice::set_up_light(int slot, const KLight& light) {
    const GLenum id = GLenum(GL_LIGHT0 + slot);
    if (!light.enabled) {
        glDisable(id);
        return;
    }
    // A slot may have held a spot light before: only spot lights keep a cut-off.
    glLightf(id, GL_SPOT_CUTOFF, light.type == kLightSpot ? light.spot_cutoff : 180.0f);
    light4(id, GL_DIFFUSE, light.diffuse.r, light.diffuse.g, light.diffuse.b, light.diffuse.a);
    light4(id, GL_SPECULAR, light.specular.r, light.specular.g, light.specular.b, light.specular.a);
    light4(id, GL_AMBIENT, 0.3f, 0.3f, 0.3f, 1.0f);
    const KVector& p = light.position;
    const KVector& d = light.direction;
    switch (light.type) {
        case kLightDirectional:
            // A w of 0 makes GL treat the position as a direction towards the light, hence the
            // negation of d.
            light4(id, GL_POSITION, -d.x, -d.y, -d.z, 0.0f);
            break;
        case kLightSpot:
            light4(id, GL_POSITION, p.x, p.y, p.z, 1.0f);
            light4(id, GL_SPOT_DIRECTION, d.x, d.y, d.z, 0.0f);
            break;
        default:
            light4(id, GL_POSITION, p.x, p.y, p.z, 1.0f);
            break;
    }
    glEnable(id);
}

void KGLRenderDevice::draw_line(const KVector& from, const KVector& to, const KColour& c) {
    // The colour stays current after the line; apply_material resets it for unlit materials.
    glColor4f(c.r, c.g, c.b, c.a);
    glBegin(GL_LINES);
    glVertex3f(from.x, from.y, from.z);
    glVertex3f(to.x, to.y, to.z);
    glEnd();
}

// Draws the buffer's arrays as its primitive, indexed or in order; from stored buffer objects
// when there are any for it.
void KGLRenderDevice::draw_arrays(const KVertexBuffer& buffer, bool with_attributes) {
    // A buffer with no vertices or a non-positive count draws nothing and touches no client state.
    if (buffer.vertex_count <= 0 || buffer.vertices.empty()) return;
    const StoredArrays* stored = stored_arrays(buffer);
    // With a buffer object bound, the array "pointers" are offsets into it.
    auto source = [&](unsigned name, const void* data) -> const void* {
        if (stored == nullptr) return data;
        glBindBuffer(GL_ARRAY_BUFFER, name);
        return nullptr;
    };
    glEnableClientState(GL_VERTEX_ARRAY);
    const void* vertices = source(stored ? stored->vertices : 0, buffer.vertices.data());
    // Strides are in bytes. An extra of 0 means tightly packed; otherwise the extra is added to
    // the 12 bytes of three floats.
    glVertexPointer(3, GL_FLOAT, buffer.vertex_stride_extra ? buffer.vertex_stride_extra + 12 : 0,
                    vertices);
    const bool normals = with_attributes && (buffer.flags & kHasNormals) && !buffer.normals.empty();
    const bool texture = with_attributes && (buffer.flags & kHasTextureCoordinates) &&
                         !buffer.texture_coordinates[0].empty();
    const bool colours = with_attributes && (buffer.flags & kHasColours) && !buffer.colours.empty();
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        const void* data = source(stored ? stored->normals : 0, buffer.normals.data());
        glNormalPointer(GL_FLOAT, buffer.normal_stride_extra ? buffer.normal_stride_extra + 12 : 0,
                        data);
    }
    // Only positions and normals live in buffer objects; unbinding here makes the texture and
    // colour pointers below read from client memory.
    if (stored != nullptr) glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (texture) {
        const int components = std::max(1, buffer.texture_coordinate_components[0]);
        const int extra = buffer.texture_coordinate_stride_extras[0];
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(components, GL_FLOAT, extra ? extra + 4 * components : 0,
                          buffer.texture_coordinates[0].data());
    }
    if (colours) {
        glEnableClientState(GL_COLOR_ARRAY);
        // Each colour is four unsigned bytes, so the packed stride is 4 plus any extra.
        glColorPointer(4, GL_UNSIGNED_BYTE,
                       buffer.colour_stride_extra ? buffer.colour_stride_extra + 4 : 0,
                       buffer.colours.data());
    }
    const GLenum mode = primitive_mode(buffer.primitive);
    if (buffer.indexed && buffer.index_count > 0 && !buffer.indices.empty()) {
        // Never draws more indices than the array holds: an index_count of 300 with 240 indices
        // draws 240.
        const GLsizei count = static_cast<GLsizei>(
            std::min<std::size_t>(std::size_t(buffer.index_count), buffer.indices.size()));
        if (stored != nullptr) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, stored->indices);
            glDrawElements(mode, count, GL_UNSIGNED_INT, nullptr);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        } else {
            glDrawElements(mode, count, GL_UNSIGNED_INT, buffer.indices.data());
        }
    } else {
        glDrawArrays(mode, 0, buffer.vertex_count);
    }
    // Disables only the arrays this call enabled, so the next draw starts from the vertex array
    // alone.
    if (colours) glDisableClientState(GL_COLOR_ARRAY);
    if (texture) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (normals) glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

const KGLRenderDevice::StoredArrays* KGLRenderDevice::stored_arrays(const KVertexBuffer& buffer) {
    // Only the imported meshes are indexed, and only they are big enough to be worth a copy.
    if (drawing_target_ == nullptr || !buffer.indexed || buffer.indices.empty()) return nullptr;
    // A buffer_objects_ value below 0 means not yet probed, so GL_VERSION is parsed only once.
    // "2.1" or "1.5" enables buffer objects, and "1.4" does not.
    if (buffer_objects_ < 0) {
        int major = 0, minor = 0;
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        if (version != nullptr) std::sscanf(version, "%d.%d", &major, &minor);
        buffer_objects_ = (major > 1 || (major == 1 && minor >= 5)) ? 1 : 0;
    }
    if (buffer_objects_ == 0) return nullptr;
    // Entries are keyed by target and by the buffer's address. operator[] creates an empty entry
    // on first sight, and drawn marks the entry for end_frame's sweep.
    StoredArrays& arrays = stored_[drawing_target_][&buffer];
    arrays.drawn = true;
    // An entry that has names and a matching revision is reused without an upload; a changed
    // revision re-uploads into the same names.
    if (arrays.vertices != 0 && arrays.revision == buffer.revision) return &arrays;
    if (arrays.vertices == 0) {
        GLuint names[3] = {0, 0, 0};
        glGenBuffers(3, names);
        if (names[0] == 0 || names[1] == 0 || names[2] == 0) {
            // No buffer objects after all: draw from memory, as a driver without them does.
            if (names[0] != 0) glDeleteBuffers(3, names);
            stored_[drawing_target_].erase(&buffer);
            return nullptr;
        }
        arrays.vertices = names[0];
        arrays.normals = names[1];
        arrays.indices = names[2];
    }
    auto upload = [](GLenum target, unsigned name, std::size_t bytes, const void* data) {
        glBindBuffer(target, name);
        glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
        glBindBuffer(target, 0);
    };
    upload(GL_ARRAY_BUFFER, arrays.vertices, buffer.vertices.size() * sizeof(float),
           buffer.vertices.data());
    // A buffer without normals still gets its normal object, sized to 0 bytes with no data.
    upload(GL_ARRAY_BUFFER, arrays.normals, buffer.normals.size() * sizeof(float),
           buffer.normals.empty() ? nullptr : buffer.normals.data());
    upload(GL_ELEMENT_ARRAY_BUFFER, arrays.indices, buffer.indices.size() * sizeof(std::uint32_t),
           buffer.indices.data());
    arrays.revision = buffer.revision;
    return &arrays;
}

void KGLRenderDevice::delete_arrays(StoredArrays& arrays) {
    const GLuint names[3] = {arrays.vertices, arrays.normals, arrays.indices};
    // Names are made as a trio, so a zero first name means there is nothing to delete; resetting
    // to {} makes the entry read as empty.
    if (names[0] != 0) glDeleteBuffers(3, names);
    arrays = {};
}

void KGLRenderDevice::begin_frame(KRenderTarget& target) {
    // Only draws between this call and end_frame use buffer objects, because stored_arrays needs a
    // target.
    drawing_target_ = &target;
}

void KGLRenderDevice::end_frame(KRenderTarget& target) {
    // Copies nothing drew in this frame belong to meshes that were deleted or changed address.
    auto found = stored_.find(&target);
    if (found != stored_.end()) {
        StoredBuffers& buffers = found->second;
        // Entries not drawn in this frame are freed, and survivors have drawn reset so the next
        // frame must mark them again.
        for (auto it = buffers.begin(); it != buffers.end();) {
            if (!it->second.drawn) {
                delete_arrays(it->second);
                it = buffers.erase(it);
            } else {
                it->second.drawn = false;
                ++it;
            }
        }
    }
    drawing_target_ = nullptr;
}

void KGLRenderDevice::target_removing(KRenderTarget& target) {
    auto found = stored_.find(&target);
    if (found == stored_.end()) return;
    // The copies live in the target's context: free them there while it still stands. The
    // context stays current, as the target may be let go in the middle of its window's paint.
    KRenderSurface* surface = target.surface();
    if (surface != nullptr && surface->make_current()) {
        for (auto& [buffer, arrays] : found->second) delete_arrays(arrays);
    }
    stored_.erase(found);
    // Clears drawing_target_ so that stored_arrays cannot create entries for the removed target.
    if (drawing_target_ == &target) drawing_target_ = nullptr;
}

std::size_t KGLRenderDevice::stored_buffer_count(const KRenderTarget& target) const {
    auto found = stored_.find(&target);
    return found == stored_.end() ? 0 : found->second.size();
}

void KGLRenderDevice::draw_buffer(const KVertexBuffer& buffer) {
    draw_arrays(buffer, true);
}

void KGLRenderDevice::draw_vertices(const KVertexBuffer& buffer, std::uint32_t packed_colour) {
    // Flat and unlit whatever the material state is; the state comes back afterwards, so the
    // material cache stays true.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // This overwrites the current colour, which the GL_CURRENT_BIT push above saves and the pop
    // restores.
    const KColour c = unpack_clamped_colour(packed_colour);
    glColor4f(c.r, c.g, c.b, c.a);
    draw_arrays(buffer, false);
    glPopAttrib();
}

void KGLRenderDevice::set_line_width(float width) {
    glLineWidth(width);
}

void KGLRenderDevice::finish() {
    // Undoes the scissor and the alpha-off colour mask that set_viewport and clear leave behind,
    // then blocks until GL has finished all commands.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glFinish();
}

void KGLRenderDevice::set_ambient_light(const KColour& colour) {
    // Alpha is fixed at 1, whatever the colour carries.
    const GLfloat values[4] = {colour.r, colour.g, colour.b, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, values);
}

void KGLRenderDevice::set_shade_model(int shading) {
    // A shading value of 0 is flat; any other value is smooth.
    glShadeModel(shading == 0 ? GL_FLAT : GL_SMOOTH);
}

void KGLRenderDevice::set_material_colours(const KMaterial& m) {
    colour4(GL_FRONT_AND_BACK, GL_AMBIENT, m.ambient);
    colour4(GL_FRONT_AND_BACK, GL_DIFFUSE, m.diffuse);
    colour4(GL_FRONT_AND_BACK, GL_SPECULAR, m.specular);
    colour4(GL_FRONT_AND_BACK, GL_EMISSION, m.emission);
    // GL accepts shininess only from 0 to 128, so out-of-range values are clamped rather than left
    // to raise a GL error.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.shininess, 0.0f, 128.0f));
}

void KGLRenderDevice::bind_texture(const std::string& name, int unit) {
    // Units other than 0 are ignored without multitexture. The texture is looked up by name in the
    // current engine's store, and a missing engine or name turns texturing off.
    if (unit != 0 && !multitexture_) return;
    KEngine* engine = KEngine::current();
    const KTexture* texture = engine ? engine->textures().find(name) : nullptr;
    if (texture == nullptr) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glEnable(GL_TEXTURE_2D);
}

void KGLRenderDevice::set_texture_filter(int unit, int filter) {
    if (unit != 0 && !multitexture_) return;
    // Filter 0 is nearest both ways and 1 is linear both ways; any other value uses mipmapped
    // linear minification with linear magnification.
    const GLint magnify = filter == 0 ? GL_NEAREST : GL_LINEAR;
    const GLint minify =
        filter == 0 ? GL_NEAREST : (filter == 1 ? GL_LINEAR : GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magnify);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minify);
}

void KGLRenderDevice::set_anisotropy(int unit, int level) {
    if (unit != 0 && !multitexture_) return;
    // Levels below 1 are raised to 1.
    glTexParameterf(GL_TEXTURE_2D, 0x84FE /* GL_TEXTURE_MAX_ANISOTROPY_EXT */,
                    static_cast<float>(std::max(1, level)));
}

void KGLRenderDevice::set_blend(int source, int destination) {
    glBlendFunc(blend_factor(source), blend_factor(destination));
    // One and zero is no blending at all; leaving blending off for it is the same picture.
    set_enabled(GL_BLEND, blend_factor(source) != GL_ONE || blend_factor(destination) != GL_ZERO);
}

void KGLRenderDevice::set_alpha_test(std::uint8_t reference) {
    glAlphaFunc(GL_GREATER, static_cast<float>(reference) / 128.0f);
    glEnable(GL_ALPHA_TEST);
}

void KGLRenderDevice::set_cull_mode(int mode) {
    // Either winding sets which side is the front and culls the back; any other mode turns culling
    // off.
    if (mode == kCullCounterClockwise || mode == kCullClockwise) {
        glFrontFace(mode == kCullCounterClockwise ? GL_CCW : GL_CW);
        glCullFace(GL_BACK);
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
}

void KGLRenderDevice::set_depth_write(bool on) {
    // clear reads depth_write_ to decide whether it must open the depth mask for its clear.
    depth_write_ = on;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void KGLRenderDevice::set_depth_function(int compare) {
    glDepthFunc(compare_function(compare));
}

void KGLRenderDevice::set_polygon_offset(std::int16_t units) {
    const bool on = units != 0;
    // All three offset modes are set, so the offset holds whether set_polygon_mode fills polygons,
    // outlines them or draws them as points.
    set_enabled(GL_POLYGON_OFFSET_FILL, on);
    set_enabled(GL_POLYGON_OFFSET_LINE, on);
    set_enabled(GL_POLYGON_OFFSET_POINT, on);
    if (on) glPolygonOffset(1.0f, static_cast<float>(units));
}

void KGLRenderDevice::set_fog(bool on, const KColour& colour, float start, float end) {
    set_enabled(GL_FOG, on);
    if (!on) return;
    const GLfloat values[4] = {colour.r, colour.g, colour.b, colour.a};
    // Linear fog: none at start, full at end.
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogfv(GL_FOG_COLOR, values);
    glFogf(GL_FOG_START, start);
    glFogf(GL_FOG_END, end);
}

void KGLRenderDevice::set_stencil(int compare, int reference, std::uint32_t mask) {
    stencil_function_ = compare;
    stencil_reference_ = reference;
    stencil_mask_ = mask;
    glStencilFunc(compare_function(compare), reference, mask);
}

void KGLRenderDevice::set_stencil_operations(int fail, int depth_fail, int pass) {
    stencil_operations_ = {fail, depth_fail, pass};
    glStencilOp(stencil_operation(fail), stencil_operation(depth_fail), stencil_operation(pass));
}

void KGLRenderDevice::draw_triangle(const KVector& a, const KVector& b, const KVector& c) {
    // Drawn in immediate mode with whatever colour, material and state are current.
    glBegin(GL_POLYGON);
    glVertex3f(a.x, a.y, a.z);
    glVertex3f(b.x, b.y, b.z);
    glVertex3f(c.x, c.y, c.z);
    glEnd();
}

}  // namespace engine
