#pragma once
// A minimal entity for scene-graph tests: a unit box at the origin, an optional material, and a
// flag that records its destruction.

#include "engine/scene/entity.h"
#include "engine/scene/vertex_buffer.h"

namespace engine {

class TestEntity : public KEntity {
public:
    explicit TestEntity(bool* destroyed = nullptr, KMaterial* material = nullptr)
        : KEntity("TestEntity"), destroyed_(destroyed) {
        buffer_.material = material;
        transforms().set_box({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    }
    ~TestEntity() override {
        if (destroyed_) *destroyed_ = true;
    }
    KMaterial* material() override { return buffer_.material; }
    KVertexBuffer* vertex_buffer() override { return &buffer_; }
    void collect(const KCamera&, KEntityList& opaque, KEntityList&) override {
        opaque.push_back(this);
    }

    // Places the entity at p.
    TestEntity* at(const KVector& p) {
        transforms().push(KMatrix::translation(p));
        return this;
    }

private:
    bool* destroyed_;
    KVertexBuffer buffer_;
};

}  // namespace engine
