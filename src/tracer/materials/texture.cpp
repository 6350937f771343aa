/*
 * Manages textures: plain layers linked through next, each owning a pigment chain, a normal and a
 * finish, and material lists linked through next_material. copy_texture copies layer by layer
 * through copy_layer, and destroy_texture releases layers by reference count. post_textures must
 * run before rendering, so pigments and normals are completed and texture-map entries inherit the
 * bump-scaling flag. texture_is_opaque, which relies on the filter flags post_pigment sets, and
 * transform_texture walk the same layer and material links.
 */
#include "tracer/materials/texture.h"

#include "tracer/core/memory.h"
#include "tracer/core/messages.h"
#include "tracer/materials/image.h"

namespace tracer {

namespace {

// One layer with its own pigment chain, normal, finish and material list; next and
// next_material are left for the caller to link.
Texture* copy_layer(const Texture* source) {
    Texture* copy = tracer_new<Texture>("texture");
    *copy = *source;
    // After the plain assignment, copy_tpattern handles the pattern-header parts and the links
    // below are reset, so nothing from the source's chains stays linked into the copy.
    copy_tpattern(*copy, *source);
    copy->references = 1;
    copy->next = nullptr;
    copy->next_material = nullptr;
    copy->pigment = copy_pigment(source->pigment);
    copy->normal = copy_tnormal(source->normal);
    copy->finish = copy_finish(source->finish);
    copy->materials = nullptr;
    // The material list is copied in order by appending through the last next_material field; each
    // member is copied with its whole next chain.
    Texture** tail = &copy->materials;
    for (const Texture* m = source->materials; m != nullptr; m = m->next_material) {
        *tail = copy_texture(m);
        tail = &(*tail)->next_material;
    }
    return copy;
}

// Replaces only the bump-scaling bit of to with the one from from; every other flag of to is kept.
void copy_keep_length_flag(PatternHeader& to, const PatternHeader& from) {
    to.flags = static_cast<std::uint16_t>((to.flags & ~kDontScaleBumpsFlag) |
                                          (from.flags & kDontScaleBumpsFlag));
}

}  // namespace

Texture* create_texture() {
    Texture* texture = tracer_new<Texture>("texture");
    // A new texture is plain, whereas a new pigment starts with kind none.
    texture->type = kPlainPattern;
    return texture;
}

Texture* copy_texture(const Texture* texture) {
    Texture* head = nullptr;
    Texture** tail = &head;
    // Each layer is copied alone and linked through the tail pointer, so the copy keeps the layer
    // order.
    for (const Texture* layer = texture; layer != nullptr; layer = layer->next) {
        *tail = copy_layer(layer);
        tail = &(*tail)->next;
    }
    return head;
}

void destroy_texture(Texture* texture) {
    // Each layer holds one reference to the next, so the chain is released from the top down
    // until a layer that someone else still holds.
    while (texture != nullptr) {
        if (--texture->references > 0) return;
        Texture* next = texture->next;
        destroy_tpattern(*texture);
        destroy_pigment(texture->pigment);
        destroy_tnormal(texture->normal);
        destroy_finish(texture->finish);
        // Every texture of the material list drops one reference, together with its own chain.
        for (Texture* m = texture->materials; m != nullptr;) {
            Texture* following = m->next_material;
            destroy_texture(m);
            m = following;
        }
        tracer_free(texture);
        texture = next;
    }
}

void post_textures(Texture* texture) {
    // The post-processed flag is honoured but never set here: a texture shared by several
    // objects is walked each time, and the pigment and normal passes stop at what they finished.
    for (Texture* layer = texture; layer != nullptr; layer = layer->next) {
        if (layer->flags & kPostDoneFlag) continue;
        switch (layer->type) {
            case kPlainPattern:
                // The normal takes the layer's bump-scaling bit before it is completed.
                if (layer->normal != nullptr) copy_keep_length_flag(*layer->normal, *layer);
                post_pigment(layer->pigment);
                Post_Tnormal(layer->normal);
                break;
            case kBitmapPattern:
                // Image-map textures complete each texture of their material list.
                for (Texture* m = layer->materials; m != nullptr; m = m->next_material)
                    post_textures(m);
                break;
            default:
                break;
        }
        const BlendMap* map = layer->blend_map;
        // Texture-map entries inherit the layer's bump-scaling bit and are completed recursively;
        // empty entries are skipped.
        if (map != nullptr && map->map_type == kTextureMap) {
            for (int i = 0; i < map->count; ++i) {
                Texture* entry = map->entries[i].texture;
                if (entry == nullptr) continue;
                copy_keep_length_flag(*entry, *layer);
                post_textures(entry);
            }
        } else if (map == nullptr && layer->type == kAveragePattern) {
            // An averaged texture has nothing to average without a map, so this is fatal.
            fatal_error("No texture map in averaged texture.");
        }
    }
}

// A layer can set the answer to true, and a repeating image-map pigment can also reset it to
// false. A once-only image, a filtering pigment or a layer of another kind leaves it as it was, so
// the last deciding layer in next order wins. The filter test relies on the flag post_pigment
// sets.
bool texture_is_opaque(const Texture* texture) {
    bool opaque = false;
    for (const Texture* layer = texture; layer != nullptr; layer = layer->next) {
        if (layer->type == kPlainPattern) {
            const Pigment* pigment = layer->pigment;
            if (pigment == nullptr) continue;
            if (pigment->type == kBitmapPattern && pigment->vals.image != nullptr) {
                if (!image_is_once(pigment->vals.image))
                    opaque = image_is_opaque(pigment->vals.image);
            } else if (!(pigment->flags & kHasFilterFlag)) {
                opaque = true;
            }
        } else if (layer->type == kBitmapPattern) {
            // A once-only image leaves gaps outside it, so it cannot make the layer opaque.
            // Otherwise the layer counts only when every material is opaque; an empty material
            // list counts as opaque.
            const Image* image = layer->vals.image;
            if (image != nullptr && image_is_once(image)) continue;
            bool all = true;
            for (const Texture* m = layer->materials; m != nullptr; m = m->next_material)
                if (!texture_is_opaque(m)) all = false;
            if (all) opaque = true;
        }
    }
    return opaque;
}

void transform_texture(Texture* texture, const Transform& transform) {
    if (texture == nullptr) return;
    // A non-plain texture transforms only its own pattern; its nested textures are not touched
    // here.
    if (texture->type != kPlainPattern) {
        transform_tpattern(texture, transform);
        return;
    }
    // A plain texture transforms every layer's pigment and normal but not its own header.
    for (Texture* layer = texture; layer != nullptr; layer = layer->next) {
        if (layer->pigment != nullptr) transform_tpattern(layer->pigment, transform);
        if (layer->normal != nullptr) transform_tpattern(layer->normal, transform);
    }
}

Texture* create_default_texture() {
    Texture* texture = create_texture();
    // The pigment and finish are new records owned by this texture; the normal stays null.
    texture->pigment = create_pigment();
    texture->finish = create_finish();
    return texture;
}

}  // namespace tracer
