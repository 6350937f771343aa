/*
 * Builds a 3 × 3 grid of line edits for an object's position, rotation and scale and keeps them in
 * step with a stored placement. show_placement copies a placement into shown_ and the boxes;
 * take_over, run when a box finishes editing, parses all nine boxes into a copy of shown_ and
 * emits it.
 */
#include "app/object_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "framework/messages.h"

namespace app {

namespace {

// Row and axis names make up each box's objectName, e.g. "rotation.y".
const char* const kRows[3] = {"position", "rotation", "scale"};
const char* const kAxes[3] = {"x", "y", "z"};

QString number(float value) {
    // Six significant digits; adding 0.0 turns a negative zero into 0, so it never shows as "-0".
    return QString::number(double(value) + 0.0, 'g', 6);
}

float& member(scene::Placement& placement, int row, int axis) {
    // Row 0 picks position, 1 rotation, and any other row scale.
    engine::KVector& v = row == 0 ? placement.position : (row == 1 ? placement.rotation : placement.scale);
    return v[axis];
}

}  // namespace

ObjectPage::ObjectPage(QWidget* parent) : QGroupBox("Object", parent) {
    setObjectName("objectPage");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(4);
    const char* const titles[3] = {"Position", "Rotation", "Scale"};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(new QLabel(titles[row], this), row, 0);
        for (int axis = 0; axis < 3; ++axis) {
            auto* edit = new QLineEdit(this);
            edit->setObjectName(QString("%1.%2").arg(kRows[row], kAxes[axis]));
            edit->setMinimumWidth(40);
            edit->setToolTip(QString("%1 %2").arg(titles[row], QString(kAxes[axis]).toUpper()));
            boxes_[std::size_t(row * 3 + axis)] = edit;
            grid->addWidget(edit, row, axis + 1);
            // Enter and the focus leaving both end the edit.
            connect(edit, &QLineEdit::editingFinished, this, [this, edit] { take_over(edit); });
        }
    }
}

void ObjectPage::show_placement(const scene::Placement& placement) {
    shown_ = placement;
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis) {
            QLineEdit* edit = box(row, axis);
            // A box the user has focused and changed keeps their text.
            if (edit->hasFocus() && edit->isModified()) continue;
            const QString text = number(member(shown_, row, axis));
            if (edit->text() != text) {
                edit->setText(text);
                // A long number shows from its start (its sign and whole part), not its tail.
                edit->setCursorPosition(0);
            }
            // With the flag cleared, a later focus loss without typing does not enter the value
            // again.
            edit->setModified(false);
        }
    }
}

void ObjectPage::take_over(QLineEdit* edit) {
    // An unchanged box ends without a step, so a focus loss alone adds nothing.
    if (!edit->isModified()) return;
    edit->setModified(false);
    scene::Placement wanted = shown_;
    for (int row = 0; row < 3; ++row) {
        for (int axis = 0; axis < 3; ++axis) {
            bool ok = false;
            const double value = box(row, axis)->text().trimmed().toDouble(&ok);
            // Every box is parsed, not only the edited one; text that is not a number, a blank
            // box, infinity or NaN stops at the first such box and emits nothing.
            if (!ok || !std::isfinite(value)) {
                // The box goes back to the value the object has.
                framework::show_message("Please enter a number.");
                box(row, axis)->setText(number(member(shown_, row, axis)));
                box(row, axis)->setCursorPosition(0);
                return;
            }
            member(wanted, row, axis) = float(value);
        }
    }
    emit placement_entered(wanted);
}

}  // namespace app
