/*
 * Carries out the scene's undoable actions as QUndoCommands. DocumentCommand maps QUndoCommand's
 * redo and undo onto each subclass's apply and revert, always inside the document's run_recorded.
 * The add and delete commands pass the same items between the scene and a detached holding
 * (taken_), calling the scene document's attach_items and detach_items. The transform, panel and
 * rename commands each restore one of two saved states.
 */
#include "app/document_commands.h"

#include <utility>

#include "app/quorvane_doc.h"
#include "engine/core/engine.h"
#include "engine/scene/entity.h"
#include "engine/scene/scene_selector.h"
#include "scene/items/item.h"

namespace app {

DocumentCommand::DocumentCommand(CQuorvaneDoc& document, const QString& text)
    : QUndoCommand(text), document_(document) {}

scene::SceneDocument& DocumentCommand::core() {
    return document_.core();
}

void DocumentCommand::redo() {
    if (done_) return;  // the action itself did the first redo
    done_ = true;
    document_.run_recorded([this] { apply(); });
}

void DocumentCommand::undo() {
    // Clearing done_ makes the following redo call apply instead of returning early.
    done_ = false;
    document_.run_recorded([this] { revert(); });
}

AddItemsCommand::AddItemsCommand(CQuorvaneDoc& document, const QString& text,
                                 std::vector<scene::EngGenItem*> items)
    : DocumentCommand(document, text), items_(std::move(items)) {}

void AddItemsCommand::apply() {
    // taken_ is empty until the first revert fills it. Because done_ starts true, apply is reached
    // only after an undo.
    core().attach_items(taken_);
}

void AddItemsCommand::revert() {
    taken_ = core().detach_items(items_);
}

DeleteItemsCommand::DeleteItemsCommand(CQuorvaneDoc& document, const QString& text,
                                       scene::DetachedItems taken)
    : DocumentCommand(document, text), taken_(std::move(taken)) {
    // Raw pointers are kept alongside the detached items, so each apply can detach those same
    // items again.
    for (const scene::DetachedItem& item : taken_) items_.push_back(item.item.get());
}

void DeleteItemsCommand::apply() {
    taken_ = core().detach_items(items_);
}

void DeleteItemsCommand::revert() {
    core().attach_items(taken_);
}

TransformCommand::TransformCommand(CQuorvaneDoc& document, const QString& text,
                                   scene::TransformState before, scene::TransformState after)
    : DocumentCommand(document, text), before_(std::move(before)), after_(std::move(after)) {}

void TransformCommand::apply() {
    scene::restore_transforms(after_);
}

void TransformCommand::revert() {
    scene::restore_transforms(before_);
}

// The label uses the target entity's name, or the panel's class name when there is no target or
// entity. after_ is read from the panel now, so the command must be built after the edit.
PanelEditCommand::PanelEditCommand(CQuorvaneDoc& document, scene::ItemPanel& panel,
                                   scene::PanelValues before)
    : DocumentCommand(document, QString("Edit %1").arg(QString::fromStdString(
                                    panel.target != nullptr && panel.target->entity() != nullptr
                                        ? panel.target->entity()->name()
                                        : std::string(panel.class_name())))),
      panel_(panel),
      before_(std::move(before)),
      after_(panel.values()) {}

void PanelEditCommand::apply() {
    panel_.restore(after_);
}

void PanelEditCommand::revert() {
    panel_.restore(before_);
}

RenameCommand::RenameCommand(CQuorvaneDoc& document, scene::EngGenItem& item,
                             std::string old_name, std::string new_name)
    : DocumentCommand(document, QString("Rename %1").arg(QString::fromStdString(old_name))),
      item_(item),
      old_name_(std::move(old_name)),
      new_name_(std::move(new_name)) {}

void RenameCommand::apply() {
    core().rename_item(item_, new_name_, false);
}

void RenameCommand::revert() {
    core().rename_item(item_, old_name_, false);
}

}  // namespace app
