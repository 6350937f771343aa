#include "tracer/materials/texture.h"

#include <cmath>

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"

namespace tracer {

Texture* create_texture() {
    Texture* t = tracer_new<Texture>("texture");
    t->type = kPlainPattern;
    return t;
}

Texture* copy_texture(const Texture* texture) {
    if (texture == nullptr) return nullptr;
    Texture* t = tracer_new<Texture>("texture");
    *t = *texture;
    t->references = 1;
    t->pigment = copy_pigment(texture->pigment);
    t->finish = copy_finish(texture->finish);
    t->next = copy_texture(texture->next);
    t->materials = copy_texture(texture->materials);
    t->next_material = copy_texture(texture->next_material);
    return t;
}

void destroy_texture(Texture* texture) {
    while (texture != nullptr) {
        if (--texture->references > 0) return;
        Texture* next = texture->next;
        destroy_pigment(texture->pigment);
        if (texture->finish != nullptr) tracer_free(texture->finish);
        destroy_texture(texture->materials);
        destroy_texture(texture->next_material);
        tracer_free(texture);
        texture = next;
    }
}

Pigment* create_pigment() { return tracer_new<Pigment>("pigment"); }

Pigment* copy_pigment(const Pigment* pigment) {
    if (pigment == nullptr) return nullptr;
    Pigment* p = tracer_new<Pigment>("pigment");
    *p = *pigment;
    p->references = 1;
    p->next = copy_pigment(pigment->next);
    return p;
}

void destroy_pigment(Pigment* pigment) {
    while (pigment != nullptr) {
        if (--pigment->references > 0) return;
        Pigment* next = pigment->next;
        tracer_free(pigment);
        pigment = next;
    }
}

Finish* create_finish() { return tracer_new<Finish>("finish"); }

Finish* copy_finish(const Finish* finish) {
    if (finish == nullptr) return nullptr;
    Finish* f = create_finish();
    *f = *finish;
    return f;
}

bool post_pigment(Pigment* pigment) {
    if (pigment == nullptr) fatal_error("Missing pigment");
    if (pigment->flags & kPostDoneFlag) return pigment->flags & kHasFilterFlag;
    if (pigment->type == kNoPattern) {
        pigment->type = kPlainPattern;
        pigment->colour = Colour{};
        warning(150, "No pigment type given.");
    }
    pigment->flags |= kPostDoneFlag;
    const bool has_filter = std::fabs(pigment->colour.filter) > 1e-10 || std::fabs(pigment->colour.transmit) > 1e-10;
    if (has_filter) pigment->flags |= kHasFilterFlag;
    if (pigment->next != nullptr) post_pigment(pigment->next);
    return has_filter;
}

void post_textures(Texture* texture) {
    for (Texture* layer = texture; layer != nullptr; layer = layer->next) {
        if (layer->flags & kPostDoneFlag) continue;
        if (layer->type == kPlainPattern) {
            post_pigment(layer->pigment);
        } else if (layer->type == kBitmapPattern) {
            for (Texture* m = layer->materials; m != nullptr; m = m->next_material) post_textures(m);
        }
    }
}

bool texture_is_opaque(const Texture* texture) {
    bool opaque = false;
    for (const Texture* layer = texture; layer != nullptr; layer = layer->next) {
        if (layer->type == kPlainPattern && layer->pigment != nullptr) {
            if (!(layer->pigment->flags & kHasFilterFlag)) opaque = true;
        }
    }
    return opaque;
}

Texture* create_default_texture() {
    Texture* texture = create_texture();
    texture->pigment = create_pigment();
    texture->finish = create_finish();
    return texture;
}

}  // namespace tracer
