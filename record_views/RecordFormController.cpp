/*
 * Drives a card form for one record: `load` builds the editors from the store's structure and
 * look, and `showRecord` fills them and then decodes the neighbouring records' pictures into the
 * shared image cache on a background run. The editors report through the delegate methods. `save`
 * recomputes calculations, writes the edited fields through the document, stamps the edit date and
 * hands the recorder the values from before and after, so one undo step goes onto the stack. Undo
 * and redo come back through `writeRecordStep`, which sets `applying_` so that its own rewrite
 * records no new step. `writing_` marks the writes the form makes itself.
 */
#include "RecordFormController.h"

#include "Alert.h"
#include "Clock.h"
#include "CreatedModifiedFieldEditor.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "FieldType.h"
#include "FieldValueText.h"
#include "FieldsView.h"
#include "FileFailure.h"
#include "ImageCache.h"
#include "PictureFieldEditor.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TextColours.h"
#include "WorkPools.h"

#include <QApplication>
#include <QUndoStack>

#include <algorithm>

namespace {

// The fonts come from the store only when they are installed. A label or text font still equal to
// a default QFont is replaced by the application font, made bold for labels.
FormLook lookOfStore(const AppearanceStore& store)
{
    FormLook look;
    if (const auto font = store.getLabelFont(); font)
        if (const auto installed = font->installedFont(); installed)
            look.labelFont = *installed;
    if (const auto font = store.getTextFont(); font)
        if (const auto installed = font->installedFont(); installed)
            look.textFont = *installed;
    if (look.labelFont == QFont()) {
        look.labelFont = QApplication::font();
        look.labelFont.setBold(true);
    }
    if (look.textFont == QFont())
        look.textFont = QApplication::font();
    copyTextColours(store, look);
    look.showsEdges = store.getFieldEdges();
    return look;
}

} // namespace

RecordFormController::RecordFormController(DatabaseDocument& document, FieldsView* view,
                                           QUndoStack* undoStack,
                                           std::function<bool(const QString&)> askAccessCode,
                                           QObject* parent)
    : QObject(parent), document_(document), store_(document.store()), form_(view),
      undoStack_(undoStack), askAccessCode_(std::move(askAccessCode))
{
}

// The worker is stopped and waited for before members go away, because its finishing callback
// captures `this`.
RecordFormController::~RecordFormController()
{
    prefetch_.stop();
    prefetch_.wait();
}

void RecordFormController::load(qint64 firstRecordId)
{
    const AppearanceStore::LayoutReads reads(store_.appearance());
    const FieldStructure structure = store_.structure().dbStructure();
    // The first record's pictures start decoding before the form is built, so they can be ready by
    // the time it is shown; any earlier read-ahead is stopped first.
    if (firstRecordId >= 0) {
        const RecordPtr record = store_.records().recordDataForID(firstRecordId);
        prefetch_.stop();
        readAhead(CardForm::picturePaths(structure, record.get(), store_));
    }
    form_.loadStructure(structure, this, lookOfStore(store_.appearance()));
    applyBackground();
    form_.view()->setShowCreatedEditedDateFields(store_.appearance().getCreateEditDateDisplay());
}

void RecordFormController::applyLook()
{
    const AppearanceStore::LayoutReads reads(store_.appearance());
    const FormLook look = lookOfStore(store_.appearance());
    for (FieldEditor* editor : form_.editors())
        editor->setLook(look);
    form_.rebuildLabelLength();
    applyBackground();
}

void RecordFormController::applyBackground()
{
    FieldsView* view = form_.view();
    // Mode 1 clears the image and sets the stored colour, mode 2 sets only the stored image, and
    // any other value clears the image and uses the palette's base colour.
    switch (store_.appearance().getBackgroundMode()) {
    case 1:
        view->setBackgroundImage(QImage());
        view->setColor(store_.appearance().getBackgroundColor());
        break;
    case 2:
        view->setBackgroundImage(store_.appearance().getBackgroundImage());
        break;
    default:
        view->setBackgroundImage(QImage());
        view->setColor(QApplication::palette().color(QPalette::Base));
        break;
    }
}

void RecordFormController::showRecord(qint64 recordId, qsizetype row)
{
    // Pending reports belong to the record being edited; dropping them on a move keeps a later
    // save of another record from turning them into its step.
    if (recordId != recordId_)
        recorder_.discardPending();
    recordId_ = recordId;
    // The given row is used only when it is in range and holds a record of that ID; otherwise the
    // record is looked up by ID, and a negative ID shows no record at all.
    const bool listed = row >= 0 && row < order_.size() && order_.at(row)->recId == recordId;
    // No record has a negative ID: the store need not be read through for one.
    const RecordPtr record = listed          ? order_.at(row)
                             : recordId >= 0 ? store_.records().recordDataForID(recordId)
                                             : nullptr;
    form_.showRecord(record.get(), store_);
    prefetchNeighbours(listed ? row : -1);
}

void RecordFormController::prefetchNeighbours(qsizetype row)
{
    prefetch_.stop();
    // With no row and no shown record there is nothing to read ahead, and the earlier run has
    // already been stopped.
    if (row < 0 && recordId_ < 0)
        return;
    // The records are the store's own objects, in the list's order or the store's.
    const RecordList order = order_.isEmpty() ? store_.records().dbData() : order_;
    qsizetype at = row;
    if (at < 0) {
        const auto found = std::find_if(order.begin(), order.end(), [this](const RecordPtr& r) {
            return r->recId == recordId_;
        });
        // A record missing from the order reads nothing ahead.
        at = found == order.end() ? -1 : found - order.begin();
    }
    if (at < 0)
        return;
    // Only what the cache can hold beside the shown record's own pictures; the next record first.
    const RecordPtr shown = order.at(at);
    // For example, if the shown record has 3 pictures, room starts at kCapacity − 3. Each
    // neighbour path spends one unit of room before the cache check, so an already cached path
    // still uses room. A record with more pictures than the capacity leaves none.
    qsizetype room = ImageCache::kCapacity - form_.picturePaths(shown.get(), store_).size();
    QStringList paths;
    // The next record comes before the previous one, so it gets the room first.
    for (const qsizetype neighbour : {at + 1, at - 1}) {
        if (neighbour < 0 || neighbour >= order.size())
            continue;
        const RecordPtr record = order.at(neighbour);
        for (const QString& path : form_.picturePaths(record.get(), store_))
            if (room-- > 0 && !ImageCache::sharedCache().contains(path))
                paths.append(path);
    }
    readAhead(paths);
}

void RecordFormController::readAhead(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    emit readingAhead(paths);
    // Decoding only: the cache is shared and locked, and no widget is touched here.
    const int run = ++prefetchRun_;
    prefetch_ = Background::start(
        this,
        [paths](const Background::Steps& steps) {
            for (const QString& path : paths) {
                // A stop takes effect between pictures; the one being decoded is finished first.
                if (steps.stopRequested())
                    return;
                ImageCache::sharedCache().getImage(path);
            }
        },
        [this, run] {
            if (run == prefetchRun_)
                emit prefetchFinished();
        },
        Background::sharedPool());
}

void RecordFormController::addToUndoArray(const FieldEditor& editor, const QVariant& valueBefore)
{
    // While a step is being written back, the editors' reports of that rewrite are not recorded.
    if (!applying_)
        recorder_.addToUndoArray(editor.fieldId(), valueBefore);
}

void RecordFormController::save()
{
    if (recordId_ < 0)
        return;
    // Calculations are recomputed before the values are taken, so the calculated fields that the
    // edits feed are written in the same save.
    form_.recomputeCalculations(store_.calculations());
    const CardForm::EditedValues edited = form_.takeEditedValues();
    // A save with nothing edited writes nothing and does not count.
    if (edited.isEmpty())
        return;
    ++saveCount_;
    // The values before, for the undo step, are read before the write changes the record. A
    // picture's editor reported its pictures before the edit: they need no second decoding.
    QHash<qint64, QVariant> before;
    // The values from before are gathered only when there is a stack and no step is being applied.
    // For a picture field, the value its editor reported is preferred; any other field's stored
    // value is made writable again, with picture files found through the store's image paths.
    if (undoStack_ && !applying_)
        if (const RecordPtr current = store_.records().recordDataForID(recordId_))
            for (const FieldValue& value : edited.values) {
                const FieldDefinition& field = value.definition;
                const auto reported = field.type == FieldType::Image
                                          ? recorder_.pendingBefore(field.id)
                                          : std::nullopt;
                before.insert(field.id, reported ? *reported
                                                 : RecordEditCommand::writableValue(
                                                       field, current->value(field.id),
                                                       [this](qint64 imageId) {
                                                           return store_.imagePath(imageId);
                                                       }));
            }
    // Set for the whole write, so that followers of the document wait for `writeEnded`.
    writing_ = true;
    FileFailure::clear();
    // On a failed write no step is made. The record is shown again from the store, replacing the
    // editors' unsaved values, and `writeEnded` is still sent.
    if (!document_.modifyRecordFields(edited.fieldIds, edited.values, recordId_)) {
        writing_ = false;
        recorder_.discardPending();
        Alert::error(FileFailure::withCause(tr("Error saving data")), form_.view());
        showRecord(recordId_);
        emit writeEnded(recordId_);
        return;
    }
    // The library and the sync go by this date.
    if (!document_.setEditDate(Clock::currentDateTime()))
        Alert::error(FileFailure::withCause(tr("Error saving data")), form_.view());
    if (!applying_) {
        QList<QPair<qint64, QVariant>> written;
        for (const FieldValue& value : edited.values)
            written.append({value.definition.id, value.value});
        // For a field without an editor, the value afterwards is an empty QVariant.
        recorder_.recordSave(undoStack_, editTarget_, recordId_, written, before,
                             [this](qint64 fieldId) {
                                 const FieldEditor* editor = form_.editorForField(fieldId);
                                 return editor ? editor->object() : QVariant();
                             });
    }
    // A new picture has a new file: its editor opens that one. The other editors show what
    // they saved already, and one the user is still typing in keeps the text being typed.
    const RecordPtr record = store_.records().recordDataForID(recordId_);
    if (record) {
        for (qint64 fieldId : edited.fieldIds)
            if (auto* picture = qobject_cast<PictureFieldEditor*>(form_.editorForField(fieldId))) {
                const qint64 imageId = record->value(fieldId).toLongLong();
                picture->setPath(imageId > 0 ? store_.imagePath(imageId) : QString());
            }
        if (auto* times = qobject_cast<CreatedModifiedFieldEditor*>(form_.editorForField(-1)))
            times->setModifiedDate(FieldValueText::dateTimeFromSeconds(record->modified));
    }
    writing_ = false;
    emit writeEnded(recordId_);
}

void RecordFormController::largeTextFieldDidGrow(const FieldEditor& editor, double overallHeight)
{
    // A field no longer in the structure keeps no height; the stored height drops the fraction, so
    // 120.7 is stored as 120.
    if (!store_.structure().fieldDictionaryForID(editor.fieldId()))
        return;
    FileFailure::clear();
    if (!document_.setFieldHeight(editor.fieldId(), qint64(overallHeight)))
        Alert::error(FileFailure::withCause(tr("Error saving data")), form_.view());
}

bool RecordFormController::askPasswordForCopyShow()
{
    // Without the Protect setting, copying and showing are allowed at once; with it, a missing
    // prompt counts as a refusal.
    if (!Settings::instance().boolValue(SettingsKey::Protect))
        return true;
    return askAccessCode_ && askAccessCode_(tr("Enter access code:"));
}

void RecordFormController::passwdShowButtonChanged(const FieldEditor& editor, bool shown)
{
    const RecordPtr record = store_.records().recordDataForID(recordId_);
    if (!record)
        return;
    // The password's text and its shown state are stored together as a map under "t" and "s".
    QVariantMap value;
    value.insert(QStringLiteral("t"),
                 FieldValueText::passwordText(record->value(editor.fieldId())));
    value.insert(QStringLiteral("s"), shown);
    writing_ = true;
    document_.setRecordValue(recordId_, editor.fieldId(), value);
    writing_ = false;
}

bool RecordFormController::writeRecordStep(qint64 recordId,
                                           const QList<QPair<qint64, QVariant>>& fieldValues)
{
    // A step for a record other than the shown one, or with no record shown, writes nothing, and
    // the caller keeps the step.
    if (recordId != recordId_ || recordId < 0)
        return false;
    QList<qint64> ids;
    RecordValues values;
    for (const auto& [fieldId, value] : fieldValues) {
        // Fields that are no longer in the structure are skipped; a step left with none writes
        // nothing.
        if (const FieldDefinition* field = store_.structure().fieldDictionaryForID(fieldId)) {
            ids.append(fieldId);
            values.append(FieldValue(*field, value));
        }
    }
    if (ids.isEmpty())
        return false;
    // `applying_` stays set through the reshow, so the editors' reports while refilling are not
    // recorded. The edit date is set only after a successful field write, and the record is shown
    // again even when the write fails.
    applying_ = true;
    FileFailure::clear();
    const bool ok = document_.modifyRecordFields(ids, values, recordId) &&
                    document_.setEditDate(Clock::currentDateTime());
    if (!ok)
        Alert::error(FileFailure::withCause(tr("Error saving data")), form_.view());
    showRecord(recordId);
    applying_ = false;
    if (ok)
        emit writeEnded(recordId);
    return ok;
}

#include "moc_RecordFormController.cpp"
