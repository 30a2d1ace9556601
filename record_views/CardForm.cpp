/*
 * Builds one editor per field of a structure, arranges them in rows, shows a record's values in
 * them and collects what was edited. loadStructure must run first: it fills rows_, with the
 * created/modified row appended last, and byField_, which every later lookup here uses. showRecord
 * fills the non-picture editors first, then the picture editors, either from the shared image
 * cache or through a background read. The result of a background read is dropped if showRound_ has
 * moved on since the read started. Each change to the rows or to the label width ends with
 * layoutFields and with rows_ being handed to the view.
 */
#include "CardForm.h"

#include "Background.h"
#include "CalculationStore.h"
#include "Clock.h"
#include "CreatedModifiedFieldEditor.h"
#include "DBManager.h"
#include "FieldEditor.h"
#include "FieldEditorFactory.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FieldsView.h"
#include "FormGeometry.h"
#include "ImageCache.h"
#include "PictureFieldEditor.h"
#include "StoreCore.h"
#include "WorkPools.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>

namespace {

// The predicate that rowsFromStructure and picturePaths use: a field type counts only when the
// factory can make an editor for it.
bool editorExists(FieldType type)
{
    return FieldEditorFactory::hasEditor(type);
}

} // namespace

CardForm::CardForm(FieldsView* view, QObject* parent) : QObject(parent), view_(view)
{
    connect(view, &FieldsView::rebuildLabelLength, this, &CardForm::rebuildLabelLength);
}

CardForm::~CardForm()
{
    clearEditors();
}

FieldsView* CardForm::view() const
{
    return view_;
}

void CardForm::clearEditors()
{
    // Hiding an editor that is being edited ends its edit: nobody is to be told any more.
    for (const auto& row : std::as_const(rows_))
        for (FieldEditor* editor : row)
            editor->setDelegate(nullptr);
    // The view is given an empty array before the editors are deleted below, so it holds no
    // pointer to a deleted editor.
    if (view_)
        view_->setArray({});
    // Bumping the round makes every background picture read still in flight return early in its
    // callback, because its captured round no longer matches. Resetting the id makes the next
    // showRecord count as another record.
    ++showRound_;
    pendingPictures_ = 0;
    shownRecordId_ = -1;
    for (const auto& row : std::as_const(rows_))
        qDeleteAll(row);
    rows_.clear();
    byField_.clear();
}

void CardForm::loadStructure(const FieldStructure& structure, FieldEditorDelegate* delegate,
                             const FormLook& look)
{
    // Every old editor is deleted before new ones are made, including those indexed in byField_.
    clearEditors();
    structure_ = structure;
    // Labels are measured in the application font, bold at 18 points, whatever font the look
    // passed in uses.
    QFont measure = QApplication::font();
    measure.setBold(true);
    measure.setPointSizeF(18);
    const QFontMetricsF metrics(measure);
    longestLabel_ = 0;
    anyPair_ = false;

    FieldEditorContext context;
    context.delegate = delegate;
    context.look = look;
    for (const QList<int>& positions : FormGeometry::rowsFromStructure(structure_, editorExists)) {
        QList<FieldEditor*> row;
        for (int position : positions) {
            const FieldDefinition& field = structure_.at(position);
            // The factory's result is cast without a check, so it must be a FieldEditor.
            auto* editor =
                static_cast<FieldEditor*>(FieldEditorFactory::create(field, view_, context));
            // Only the first editor of a row adds its label to longestLabel_, so the second editor
            // of a pair never widens the label column.
            if (row.isEmpty())
                longestLabel_ = std::max(longestLabel_, metrics.horizontalAdvance(field.name));
            row.append(editor);
            byField_.insert(field.id, editor);
        }
        // Records whether any row holds two editors; labelWidthForForm takes this into account.
        anyPair_ = anyPair_ || row.size() == 2;
        rows_.append(row);
    }
    // The created/modified editor is not put in byField_. editorForField reaches it with id -1,
    // and showRecord reaches it as rows_.last().first().
    FieldEditor* times = FieldEditorFactory::createdModifiedRow(view_, context);
    rows_.append({times});

    // The load-time width is stored back in longestLabel_, so rebuildLabelLength starts from this
    // width rather than from the raw measure.
    const double labelWidth = FormGeometry::labelWidthAtLoad(longestLabel_);
    longestLabel_ = labelWidth;
    for (FieldEditor* editor : editors())
        editor->setLabelWidth(labelWidth);
    rebuildLabelLength();
}

QList<FieldEditor*> CardForm::editors() const
{
    QList<FieldEditor*> all;
    for (const auto& row : rows_)
        all.append(row);
    return all;
}

FieldEditor* CardForm::editorForField(qint64 fieldId) const
{
    // Id -1 means the created/modified row. Before any load, rows_ is empty, so -1 falls through
    // to byField_ and yields nullptr.
    if (fieldId == -1 && !rows_.isEmpty())
        return rows_.last().first();
    return byField_.value(fieldId);
}

const FieldDefinition* CardForm::fieldForEditor(const FieldEditor* editor) const
{
    // Linear search. The returned pointer points into structure_ and lasts only until the next
    // loadStructure replaces it.
    for (const FieldDefinition& field : structure_)
        if (field.id == editor->fieldId())
            return &field;
    return nullptr;
}

QStringList CardForm::picturePaths(const RecordDict* record, const StoreCore& store) const
{
    return picturePaths(structure_, record, store);
}

QStringList CardForm::picturePaths(const FieldStructure& structure, const RecordDict* record,
                                   const StoreCore& store)
{
    QStringList paths;
    // Without a record, or without an editor for images, the list is empty. An id of 0 or less is
    // skipped; a missing value converts to 0.
    if (!record || !editorExists(FieldType::Image))
        return paths;
    for (const FieldDefinition& field : structure)
        if (field.type == FieldType::Image)
            if (const qint64 imageId = record->value(field.id).toLongLong(); imageId > 0)
                paths.append(store.imagePath(imageId));
    return paths;
}

void CardForm::showRecord(const RecordDict* record, const StoreCore& store)
{
    // The time is taken once, so every editor is shown against the same moment.
    const double now = Clock::now();
    const quint64 round = ++showRound_;
    pendingPictures_ = 0;
    const qint64 recordId = record ? record->recId : -1;
    // A null record counts as id -1. For example, showing record 5 and then record 5 again gives
    // false, so that picture's pending read is kept.
    const bool another = recordId != shownRecordId_;
    shownRecordId_ = recordId;
    // For printing the record's pictures are read side by side on workers while the other
    // editors are filled (the cache is shared and locked; no widget is touched there).
    // Mapped in place: the list lives until the reading has been awaited.
    QStringList pictures;
    // Only in printing mode. Paths already cached are removed, so the workers read only the
    // missing ones; otherwise the list stays empty and inParallel gets zero items.
    if (waitsForPictures_) {
        pictures = picturePaths(record, store);
        pictures.removeIf(
            [](const QString& path) { return ImageCache::sharedCache().contains(path); });
    }
    Background::Beside reading([&pictures] {
        Background::inParallel(pictures.size(), [&pictures](qsizetype i) {
            ImageCache::sharedCache().getImage(pictures[i]);
        });
        return true;
    });
    // Image fields wait for the second loop. Fields without an editor are skipped. A null record
    // gives each editor an empty value and false.
    for (const FieldDefinition& field : std::as_const(structure_)) {
        if (field.type == FieldType::Image)
            continue;
        FieldEditor* editor = byField_.value(field.id);
        if (!editor)
            continue;
        FieldEditorFactory::showValue(editor, field, FieldEditorPlace::CardForm,
                                      record ? record->value(field.id) : QVariant(),
                                      record != nullptr, now);
    }
    // Awaited before the picture loop, so in printing mode every path is in the cache when that
    // loop runs.
    reading.take();
    for (const FieldDefinition& field : std::as_const(structure_)) {
        auto* picture = field.type == FieldType::Image
                            ? static_cast<PictureFieldEditor*>(byField_.value(field.id))
                            : nullptr;
        if (!picture)
            continue;
        // Pending reads are dropped only on a move to another record.
        if (another)
            picture->dropPendingRead();
        const qint64 imageId = record ? record->value(field.id).toLongLong() : 0;
        if (imageId > 0) {
            const QString path = store.imagePath(imageId);
            const QString fullPath = store.fullResolutionImagePath(imageId);
            picture->setPath(path);
            // A high-resolution file is passed only if it exists on disk; otherwise an empty
            // string is passed.
            picture->setHighResImageFile(QFile::exists(fullPath) ? fullPath : QString());
            // In printing mode the image was read above, so getImage returns it directly;
            // otherwise only an image already in the cache is shown at once.
            if (waitsForPictures_ || ImageCache::sharedCache().contains(path)) {
                picture->setImage(ImageCache::sharedCache().getImage(path));
                continue;
            }
            picture->setImage({});
            picture->setAwaitingImage();
            // Counted so that readingPictures stays true until the callback runs.
            ++pendingPictures_;
            const qint64 fieldId = field.id;
            Background::run(
                this, [path] { return ImageCache::sharedCache().getImage(path); },
                [this, round, fieldId, path](const QImage& image) {
                    // A result from an older showRecord, or one arriving after clearEditors,
                    // leaves the count alone: the newer call already reset it to 0.
                    if (round != showRound_)
                        return;
                    // The count is decremented before the checks below, so a read whose editor has
                    // since changed still counts as finished.
                    --pendingPictures_;
                    auto* shown = qobject_cast<PictureFieldEditor*>(byField_.value(fieldId));
                    // A picture taken or deleted meanwhile stays.
                    if (!shown || !shown->awaitingImage() || shown->path() != path)
                        return;
                    shown->setImage(image);
                    emit pictureShown(fieldId);
                });
        } else {
            picture->setPath(QString());
            picture->setImage({});
            picture->setHighResImage({});
        }
    }
    if (!rows_.isEmpty()) {
        auto* times = static_cast<CreatedModifiedFieldEditor*>(rows_.last().first());
        times->setCreatedDate(record ? FieldValueText::dateTimeFromSeconds(record->created)
                                     : QDateTime());
        // A modified time of 0 means there is none; it shows as a null date.
        times->setModifiedDate(record && record->modified != 0
                                   ? FieldValueText::dateTimeFromSeconds(record->modified)
                                   : QDateTime());
    }
    // Laid out after the values are set, because whether an editor wraps depends on its content.
    layoutFields();
    if (view_)
        view_->setArray(rows_);
}

void CardForm::layoutFields()
{
    // For a pair, the second editor is laid out following the first's previous state, then the
    // first follows the second's result. For example, if the first is one line and the second
    // wraps, the first is forced multi-line; because it changed, the second is laid out again, and
    // both end up multi-line. Editors in single rows are unforced.
    for (const auto& row : std::as_const(rows_)) {
        if (row.size() == 2) {
            const bool firstWas = row[0]->multiline();
            row[1]->setForceMultiline(firstWas);
            row[1]->layoutEditor();
            const bool secondWas = row[1]->multiline();
            row[0]->setForceMultiline(secondWas);
            row[0]->layoutEditor();
            // The second follows the first once more, should the first have changed.
            if (row[0]->multiline() != firstWas) {
                row[1]->setForceMultiline(row[0]->multiline());
                row[1]->layoutEditor();
            }
        } else {
            for (FieldEditor* editor : row) {
                editor->setForceMultiline(false);
                editor->layoutEditor();
            }
        }
    }
}

void CardForm::rebuildLabelLength()
{
    if (!view_)
        return;
    // The width depends on the load-time label width, the view's current width and whether any row
    // is a pair.
    const double width = FormGeometry::labelWidthForForm(longestLabel_, view_->width(), anyPair_);
    for (FieldEditor* editor : editors())
        editor->setLabelWidth(width);
    layoutFields();
    view_->setArray(rows_);
}

void CardForm::recomputeCalculations(const CalculationStore& store)
{
    // Calculations are rebuilt only when an edited number field is one the store reports as used
    // by calculations; otherwise nothing is touched.
    bool numberChanged = false;
    for (FieldEditor* editor : editors())
        if (editor->edited() && editor->type() == FieldType::Number &&
            store.shouldRebuildCalculationFields(editor->fieldId()))
            numberChanged = true;
    if (!numberChanged)
        return;
    for (const FieldDefinition& field : std::as_const(structure_)) {
        if (field.type != FieldType::Calculation)
            continue;
        FieldEditor* editor = byField_.value(field.id);
        if (!editor)
            continue;
        // Every calculation field is recomputed. Each Field token's value is the number editor's
        // current text, keyed by the field id in decimal; a field without an editor gives an empty
        // string.
        const Formula formula = CalculationToken::listFromStructure(field.structure);
        QHash<QString, QString> values;
        for (const CalculationToken& token : formula) {
            if (token.kind != CalculationToken::Field)
                continue;
            const FieldEditor* number = byField_.value(token.fieldId);
            values.insert(QString::number(token.fieldId), number ? number->text() : QString(""));
        }
        editor->setText(CalculationStore::calcExpression(formula, values));
        // Marked as edited so that takeEditedValues collects the new result.
        editor->setEdited(true);
    }
}

CardForm::EditedValues CardForm::takeEditedValues()
{
    EditedValues out;
    bool resized = false;
    for (FieldEditor* editor : editors()) {
        if (!editor->edited())
            continue;
        // An editor whose field id is not in structure_ is skipped and keeps its edited flag.
        const FieldDefinition* field = fieldForEditor(editor);
        if (!field)
            continue;
        out.fieldIds.append(field->id);
        // The value is read before save(), which ends the edit. beginResize comes before save() so
        // that resized() reports a height change made during the save.
        out.values.append(FieldValue(*field, editor->storedValue()));
        editor->beginResize();
        editor->save();
        resized = resized || editor->resized();
    }
    // The form is laid out at most once, after all editors have saved.
    if (resized) {
        layoutFields();
        if (view_)
            view_->setArray(rows_);
    }
    return out;
}

#include "moc_CardForm.cpp"
