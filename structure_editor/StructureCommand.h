#pragma once

#include "StructureController.h"
#include "StructureStore.h"

#include <QString>
#include <QUndoCommand>
#include <QVariant>

// An undo entry of Define Fields. The change was made and stored before the command is pushed;
// undo and redo go through the controller and refer to the field by its editor key. A step the
// store refuses makes the command obsolete, so it leaves the stack.
class StructureCommand : public QUndoCommand {
public:
    StructureCommand(StructureController& controller, int key, const QString& text);

    void redo() final;
    void undo() final;

protected:
    virtual bool apply() = 0;
    virtual bool revert() = 0;

    StructureController& controller_;
    const int key_;

private:
    bool first_ = true;
};

// A field added from the palette; `after` are the rows it was added into.
class AddFieldCommand : public StructureCommand {
public:
    AddFieldCommand(StructureController& c, int key, StructureRows after);

protected:
    bool apply() override;
    bool revert() override;

private:
    const StructureRows after_;
};

// A field deleted with its data; `before` are the rows it was deleted from, `values` what the
// records held in it, which undo writes back.
class DeleteFieldCommand : public StructureCommand {
public:
    DeleteFieldCommand(StructureController& c, int key, StructureRows before,
                       DeletedFieldValues values);

protected:
    bool apply() override;
    bool revert() override;

private:
    const StructureRows before_;
    DeletedFieldValues values_;
};

// A field moved to another row or beside another field.
class MoveFieldCommand : public StructureCommand {
public:
    MoveFieldCommand(StructureController& c, int key, StructureRows before, StructureRows after);

protected:
    bool apply() override;
    bool revert() override;

private:
    const StructureRows before_;
    const StructureRows after_;
};

struct FieldValues {
    QString label;
    QVariant options;
};

// A label or option change. Both directions remap a choose field's records the way the
// change itself did, so record choices stay with their items.
class EditFieldCommand : public StructureCommand {
public:
    EditFieldCommand(StructureController& c, int key, FieldValues before, FieldValues after,
                     ChooseRemap remap);

protected:
    bool apply() override;
    bool revert() override;

private:
    const FieldValues before_;
    const FieldValues after_;
    const ChooseRemap remap_;
};
