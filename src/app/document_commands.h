#pragma once
// The document's history: each user action that changes the scene is one command on the
// document's undo stack. Every command is built after its action has happened, so its first
// redo does nothing; later undos and redos move the scene between the two states they hold.
// An action that brings items in (creating, importing) is an AddItemsCommand; taking them out
// is a DeleteItemsCommand; placing them is a TransformCommand; a panel edit a PanelEditCommand.

#include <QString>
#include <QUndoCommand>
#include <string>
#include <vector>

#include "scene/document.h"
#include "scene/panels/item_panel.h"

namespace app {

class CQuorvaneDoc;

class DocumentCommand : public QUndoCommand {
public:
    DocumentCommand(CQuorvaneDoc& document, const QString& text);
    void redo() final;
    void undo() final;

protected:
    virtual void apply() = 0;
    virtual void revert() = 0;
    scene::SceneDocument& core();

private:
    CQuorvaneDoc& document_;
    bool done_ = true;
};

// Items that came into the scene: undo takes them out whole, redo puts them back.
class AddItemsCommand : public DocumentCommand {
public:
    AddItemsCommand(CQuorvaneDoc& document, const QString& text,
                    std::vector<scene::EngGenItem*> items);

protected:
    void apply() override;
    void revert() override;

private:
    std::vector<scene::EngGenItem*> items_;
    scene::DetachedItems taken_;
};

// Items taken out (Delete): the command keeps them whole until it goes itself.
class DeleteItemsCommand : public DocumentCommand {
public:
    DeleteItemsCommand(CQuorvaneDoc& document, const QString& text, scene::DetachedItems taken);

protected:
    void apply() override;
    void revert() override;

private:
    std::vector<scene::EngGenItem*> items_;
    scene::DetachedItems taken_;
};

class TransformCommand : public DocumentCommand {
public:
    TransformCommand(CQuorvaneDoc& document, const QString& text, scene::TransformState before,
                     scene::TransformState after);

protected:
    void apply() override;
    void revert() override;

private:
    scene::TransformState before_;
    scene::TransformState after_;
};

class PanelEditCommand : public DocumentCommand {
public:
    PanelEditCommand(CQuorvaneDoc& document, scene::ItemPanel& panel, scene::PanelValues before);

protected:
    void apply() override;
    void revert() override;

private:
    scene::ItemPanel& panel_;
    scene::PanelValues before_;
    scene::PanelValues after_;
};

class RenameCommand : public DocumentCommand {
public:
    RenameCommand(CQuorvaneDoc& document, scene::EngGenItem& item, std::string old_name,
                  std::string new_name);

protected:
    void apply() override;
    void revert() override;

private:
    scene::EngGenItem& item_;
    std::string old_name_;
    std::string new_name_;
};

}  // namespace app
