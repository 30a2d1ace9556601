#include "RecordEditCommand.h"

#include "FieldValueText.h"
#include "Pictures.h"

#include <QFile>
#include <QPointer>
#include <QSet>
#include <QUndoStack>

namespace {

int steppingDepth = 0;

} // namespace

RecordEditCommand::RecordEditCommand(RecordEditTarget* target, qint64 recordId,
                                     QList<RecordFieldChange> changes, const QString& text,
                                     QUndoCommand* parent)
    : QUndoCommand(text, parent), target_(target), recordId_(recordId), changes_(std::move(changes))
{
}

void RecordEditCommand::undo()
{
    write(false);
}

void RecordEditCommand::redo()
{
    // Pushed after the edit was written: the first redo has nothing left to do.
    if (!pushed_) {
        pushed_ = true;
        return;
    }
    write(true);
}

void RecordEditCommand::write(bool after)
{
    if (!target_)
        return;
    QList<QPair<qint64, QVariant>> values;
    for (const RecordFieldChange& change : std::as_const(changes_))
        values.append({change.fieldId, after ? change.after : change.before});
    ++steppingDepth;
    target_->writeRecordStep(recordId_, values);
    --steppingDepth;
}

bool RecordEditCommand::amend(qint64 fieldId, const QVariant& after)
{
    for (RecordFieldChange& change : changes_) {
        if (change.fieldId == fieldId) {
            change.after = after;
            return true;
        }
    }
    return false;
}

bool RecordEditCommand::stepping()
{
    return steppingDepth > 0;
}

void RecordEditCommand::clearStack(QUndoStack* stack)
{
    if (!stack || stack->count() == 0)
        return;
    if (!stepping()) {
        stack->clear();
        return;
    }
    // Clearing now would delete the step that is running.
    QMetaObject::invokeMethod(
        stack, [guarded = QPointer<QUndoStack>(stack)] { guarded->clear(); }, Qt::QueuedConnection);
}

QList<qint64> RecordEditCommand::recordIds(const QUndoStack& stack)
{
    QList<qint64> ids;
    for (int i = 0; i < stack.count(); ++i)
        if (const auto* step = dynamic_cast<const RecordEditCommand*>(stack.command(i)))
            ids.append(step->recordId());
    return ids;
}

QVariant RecordEditCommand::writableValue(const FieldDefinition& field, const QVariant& stored,
                                          const std::function<QString(qint64)>& imagePath)
{
    switch (field.type) {
    case FieldType::Image: {
        const qint64 imageId = stored.toLongLong();
        if (imageId <= 0)
            return QVariantList{qint64(0)};
        const QString path = imagePath(imageId);
        const QImage picture = Pictures::decodeFile(path);
        if (picture.isNull())
            return QVariantList{qint64(0)};
        QVariantList pictures{picture};
        const QString full = path + QStringLiteral("_FR");
        if (QFile::exists(full))
            pictures.append(Pictures::decodeFile(full));
        return pictures;
    }
    case FieldType::Password:
        return FieldValueText::passwordText(stored);
    default:
        return stored;
    }
}

void FormEditRecorder::addToUndoArray(qint64 fieldId, const QVariant& valueBefore)
{
    for (const auto& entry : std::as_const(pending_))
        if (entry.first == fieldId)
            return; // the first entry holds the value from before the edit
    pending_.append({fieldId, valueBefore});
}

std::optional<QVariant> FormEditRecorder::pendingBefore(qint64 fieldId) const
{
    for (const auto& [id, before] : pending_)
        if (id == fieldId)
            return before;
    return std::nullopt;
}

void FormEditRecorder::recordSave(QUndoStack* stack, RecordEditTarget* target, qint64 recordId,
                                  const QList<QPair<qint64, QVariant>>& written,
                                  const QHash<qint64, QVariant>& before,
                                  const std::function<QVariant(qint64)>& afterObject)
{
    QHash<qint64, QVariant> writtenValues;
    for (const auto& [fieldId, value] : written)
        writtenValues.insert(fieldId, value);
    QList<RecordFieldChange> changes;
    QSet<qint64> settled;
    for (const auto& [fieldId, objectBefore] : std::as_const(pending_)) {
        if (!writtenValues.contains(fieldId))
            continue;
        if (afterObject(fieldId) != objectBefore)
            changes.append({fieldId, before.value(fieldId), writtenValues.value(fieldId)});
        settled.insert(fieldId);
    }
    pending_.removeIf([&settled](const auto& entry) { return settled.contains(entry.first); });
    if (!stack)
        return;
    if (!changes.isEmpty()) {
        for (const auto& [fieldId, value] : written)
            if (!settled.contains(fieldId))
                changes.append({fieldId, before.value(fieldId), value});
        stack->push(
            new RecordEditCommand(target, recordId, std::move(changes), QObject::tr("Typing")));
        return;
    }
    // Saved fields without an entry of their own (a date picker stepping on) belong to the
    // newest step.
    const QUndoCommand* top = stack->index() > 0 ? stack->command(stack->index() - 1) : nullptr;
    if (auto* newest = const_cast<RecordEditCommand*>(dynamic_cast<const RecordEditCommand*>(top));
        newest && newest->recordId() == recordId) {
        for (const auto& [fieldId, value] : written)
            if (!settled.contains(fieldId))
                newest->amend(fieldId, value);
    }
}
