#pragma once
// The "Object" page on top of the Options bar: the single selected object's position, rotation
// (degrees) and scale, three boxes each. A box is taken over when Enter is pressed in it or it
// loses the focus; the new placement is one step of the document's history. The boxes follow
// the object while a tool drags it.

#include <QGroupBox>
#include <array>
#include <functional>

#include "scene/placement.h"

class QLineEdit;

namespace app {

class ObjectPage : public QGroupBox {
    Q_OBJECT
public:
    explicit ObjectPage(QWidget* parent = nullptr);

    // Shows the placement, except in a box the user is typing in.
    void show_placement(const scene::Placement& placement);
    // The box of a row (0 position, 1 rotation, 2 scale) and an axis (0 x, 1 y, 2 z); its
    // objectName is "position.x", "rotation.y", ... .
    QLineEdit* box(int row, int axis) const { return boxes_[std::size_t(row * 3 + axis)]; }

signals:
    // The user typed a placement; the boxes hold it.
    void placement_entered(const scene::Placement& placement);

private:
    void take_over(QLineEdit* box);

    std::array<QLineEdit*, 9> boxes_{};
    scene::Placement shown_;
};

}  // namespace app
