/*
 * Keeps the editor's model of fields and rows in step with the document's store. Each editor has a
 * key from nextKey_ that outlives its store ID, and that ID is -1 while the field is out of the
 * store; rows_ lists keys, one or two per row. The user-facing methods change the store through
 * insertField, removeField, arrange or storeValues, and push an undo command only when that
 * succeeds; the commands later call the same four methods. After each stored change, finishChange
 * rebuilds calculations when needed and writes the edit date.
 */
#include "StructureController.h"

#include "Alert.h"
#include "CalculationStore.h"
#include "DatabaseDocument.h"
#include "FieldPalette.h"
#include "FieldType.h"
#include "FileFailure.h"
#include "OptionLists.h"
#include "SectionHost.h"
#include "StructureCommand.h"
#include "StructureStore.h"

#include <QDateTime>
#include <QUndoStack>

namespace {

const QString kAddError = QStringLiteral("Error adding new field");
const QString kMoveError = QStringLiteral("Cannot move field");
const QString kDeleteError = QStringLiteral("Error during delete field");

// Shows the text as information and answers false, so a caller can write return refused(...).
bool refused(const QString& text)
{
    Alert::info(text);
    return false;
}

// load leaves fields of types without an editor out of rows_ and fields_.
bool hasEditor(FieldType type)
{
    return fieldTypeTraits(type).editor != FieldEditorKind::None;
}

// Types whose editor writes the label alone.
bool labelOnly(FieldType type)
{
    // Every type not in this list stores its label alone, and storeValues then leaves the editor's
    // options as they were.
    static const QList<FieldType> withOptions{
        FieldType::Date,   FieldType::Time,        FieldType::DateTime, FieldType::Image,
        FieldType::Choose, FieldType::Calculation, FieldType::Checkbox, FieldType::Password};
    return !withOptions.contains(type);
}

// Options a field from the palette starts with. A choose field starts with two items, which is
// also the count removeChooseItem will not go below.
QVariant defaultOptions(FieldType type)
{
    switch (type) {
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime:
    case FieldType::Image:
        return QVariantList{false};
    case FieldType::Choose:
        return QVariantList{QStringLiteral("Item 1"), QStringLiteral("Item 2")};
    case FieldType::Checkbox:
        return QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Yes")}};
    case FieldType::Password:
        return QVariantMap{{QStringLiteral("Ask"), false}};
    default:
        return QVariantList{};
    }
}

// A password field's "Ask" flag, from a dictionary or a list holding one.
bool askFlag(const QVariant& options)
{
    // A list is reduced to its first element. An empty list, or anything that is not a map, gives
    // false.
    QVariant value = options;
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        value = list.isEmpty() ? QVariant() : list.first();
    }
    return value.toMap().value(QStringLiteral("Ask")).toBool();
}

} // namespace

StructureController::StructureController(DatabaseDocument& document, SectionHost* host,
                                         QObject* parent)
    : QObject(parent), document_(document), host_(host)
{
}

StructureController::~StructureController() = default;

const StructureStore& StructureController::structure() const
{
    return document_.store().structure();
}

const CalculationStore& StructureController::calculations() const
{
    return document_.store().calculations();
}

QUndoStack* StructureController::undoStack() const
{
    return document_.undoStack(DatabaseDocument::Section::Structure);
}

// nextKey_ is not reset here, so the keys of an earlier load never come back.
void StructureController::load()
{
    undoStack()->clear();
    rows_.clear();
    fields_.clear();
    const FieldDefinition* previous = nullptr;
    bool previousShown = false;
    for (const FieldDefinition& f : structure().dbStructure()) {
        // A field without an editor breaks a pair: previousShown is false, so the next shown field
        // starts its own row.
        if (!hasEditor(f.type)) {
            previous = &f;
            previousShown = false;
            continue;
        }
        // The last member is the removable flag. It is false for Main and FixedSeparator fields,
        // and deleteField refuses those.
        StructureField editor{
            nextKey_++,  f.id,
            f.type,      f.name,
            f.structure, f.type != FieldType::Main && f.type != FieldType::FixedSeparator};
        fields_.insert(editor.key, editor);
        // Two fields share a row only when each names the other.
        if (previousShown && f.adjacent == previous->id && previous->adjacent == f.id &&
            rows_.last().size() == 1)
            rows_.last().append(editor.key);
        else
            rows_.append(QList<int>{editor.key});
        // previous is set for hidden fields too, so adjacency is always checked against the field
        // directly before in store order.
        previous = &f;
        previousShown = true;
    }
    refreshCalculation(false);
    emit rowsChanged();
}

// The pointer points into the QHash and can move when fields_ gains or loses an entry, so don't
// keep it across inserts.
const StructureField* StructureController::field(int key) const
{
    const auto it = fields_.constFind(key);
    return it == fields_.cend() ? nullptr : &it.value();
}

StructureField* StructureController::mutableField(int key)
{
    const auto it = fields_.find(key);
    return it == fields_.end() ? nullptr : &it.value();
}

// 0 stands for no editor, since keys start at 1. A negative ID, which marks a field out of the
// store, also gives 0.
int StructureController::keyForFieldId(qint64 fieldId) const
{
    if (fieldId < 0)
        return 0;
    for (const StructureField& f : fields_) {
        if (f.id == fieldId)
            return f.key;
    }
    return 0;
}

// Searches the store rather than fields_, so fields without an editor count too; the first match
// wins.
qint64 StructureController::fieldExist(const QString& label) const
{
    for (const FieldDefinition& f : structure().dbStructure()) {
        if (f.name == label)
            return f.id;
    }
    return -1;
}

QList<QPair<qint64, QString>> StructureController::numberFields() const
{
    QList<QPair<qint64, QString>> list;
    for (const FieldDefinition& f : structure().dbStructure()) {
        if (f.type == FieldType::Number)
            list.append({f.id, f.name});
    }
    return list;
}

// A label is free when no field holds it or when ownId holds it. If "Name" is taken, "Name 1",
// "Name 2" and so on are tried until one is free.
QString StructureController::uniqueLabel(const QString& wanted, qint64 ownId) const
{
    const auto free = [&](const QString& label) {
        const qint64 owner = fieldExist(label);
        return owner == -1 || owner == ownId;
    };
    if (free(wanted))
        return wanted;
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 %2").arg(wanted).arg(n);
        if (free(candidate))
            return candidate;
    }
}

// Refused unless the editor exists and is out of the store (ID below zero), so one key is never
// inserted twice.
bool StructureController::insertField(int key, const StructureRows& target,
                                      const DeletedFieldValues* values)
{
    StructureField* f = mutableField(key);
    if (!f || f->id >= 0)
        return refused(kAddError);
    const StructureRows rows = FieldRows::normalized(target, rows_, key);
    // A field added again must not take a label another field got meanwhile.
    const QString label = uniqueLabel(f->label, -1);
    FieldOrder order = FieldRows::orderFor(structure().dbStructure(), rows, fields_, key);
    // Undone, a deleted field takes its ID back: formulas name a field by its ID.
    const qint64 id =
        document_.addField(label, f->type, f->options, order, values ? values->fieldId : -1);
    if (id < 0)
        return refused(kAddError);
    // The editor takes the stored label, which uniqueLabel may have changed from the one it had.
    f->id = id;
    f->label = label;
    bool rebuild = false;
    if (values) {
        // A failure to write back the values is reported, yet the field stays added and the method
        // still answers true.
        if (!document_.restoreFieldValues(id, *values))
            Alert::error(FileFailure::withCause(QStringLiteral("Error saving data")));
        // Only a restored field can ask for a rebuild, and only when the calculations use its ID;
        // a fresh palette field never does.
        rebuild = calculations().shouldRebuildCalculationFields(id);
    }
    // rows_ changes only after the store accepted the field, so a refusal leaves the editor rows
    // untouched.
    rows_ = rows;
    emit rowsChanged();
    finishChange(rebuild);
    return true;
}

bool StructureController::removeField(int key, DeletedFieldValues* keep)
{
    StructureField* f = mutableField(key);
    const FieldRows::Position at = FieldRows::find(rows_, key);
    if (!f || f->id < 0 || at.row < 0)
        return refused(kDeleteError);
    // Asked before the delete, while the store still knows the field's ID.
    const bool rebuild = calculations().shouldRebuildCalculationFields(f->id);
    if (!document_.deleteField(f->id, keep))
        return refused(kDeleteError);
    // The key and its fields_ entry stay, with ID -1, so an undo can insert the same editor again.
    f->id = -1;
    // A pair row loses only this field, and a single row goes whole. From [[1],[2,3]], removing 3
    // gives [[1],[2]] and removing 1 gives [[2,3]].
    if (rows_[at.row].size() == 2)
        rows_[at.row].removeAt(at.index);
    else
        rows_.removeAt(at.row);
    emit rowsChanged();
    finishChange(rebuild);
    return true;
}

bool StructureController::arrange(int key, const StructureRows& target)
{
    // The store's whole field order is written anew from the target rows; rows_ follows only if
    // the store accepts it.
    const StructureRows rows = FieldRows::normalized(target, rows_, 0);
    if (!document_.setFieldsOrder(FieldRows::orderFor(structure().dbStructure(), rows, fields_)))
        return refused(kMoveError);
    rows_ = rows;
    emit rowsChanged();
    finishChange(false);
    return true;
}

// A failed rebuild is reported and skips the edit date. Either way, the calculation editors then
// reload from the store.
bool StructureController::finishChange(bool rebuildCalculations)
{
    bool ok = true;
    if (rebuildCalculations && !document_.rebuildCalculations()) {
        Alert::error(FileFailure::withCause(QStringLiteral("Error saving data")));
        ok = false;
    }
    refreshCalculation(rebuildCalculations);
    if (ok && !document_.setEditDate(QDateTime::currentDateTime())) {
        Alert::error(FileFailure::withCause(QStringLiteral("Error saving data")));
        ok = false;
    }
    return ok;
}

// Copies each stored calculation field's options into its editor and signals it, so the editors
// show what the store holds after a rebuild. Fields out of the store (ID below zero) are skipped.
void StructureController::refreshCalculation(bool formulas)
{
    if (!formulas)
        return;
    for (StructureField& f : fields_) {
        if (f.type != FieldType::Calculation || f.id < 0)
            continue;
        if (const FieldDefinition* stored = structure().fieldDictionaryForID(f.id)) {
            f.options = stored->structure;
            emit fieldChanged(f.key);
        }
    }
}

// Takes back an editor-side change the store refused by reading the label and options from the
// store. fieldChanged is emitted even when the store has no such field, so the view redraws
// anyway.
void StructureController::putBackStoredValues(int key)
{
    StructureField* f = mutableField(key);
    if (!f)
        return;
    if (const FieldDefinition* stored = structure().fieldDictionaryForID(f->id)) {
        f->label = stored->name;
        f->options = stored->structure;
    }
    emit fieldChanged(key);
}

bool StructureController::storeValues(int key, const QString& label, const QVariant& options,
                                      ChooseRemap remap)
{
    StructureField* f = mutableField(key);
    if (!f || f->id < 0)
        return false;
    // Protection goes off only with the access code, also by undo or redo.
    if (f->type == FieldType::Password && askFlag(f->options) && !askFlag(options) && host_ &&
        !host_->askAccessCodeWithInfoText(
            QStringLiteral("Enter the access code to turn off the protection of this field.")))
        return false;
    // A label another field holds is refused and the editor reverts; the field's own current label
    // counts as free.
    const qint64 owner = fieldExist(label);
    if (owner != -1 && owner != f->id) {
        Alert::warning(QStringLiteral("There is already a field with this label. Enter a label "
                                      "that is different from others."));
        putBackStoredValues(key);
        return false;
    }
    bool ok = false;
    // Choose options arrive as a QVariantList and go down as strings. The last argument is true
    // for ByText, which matches record choices by item text instead of by position.
    if (f->type == FieldType::Choose) {
        const QVariantList list = options.toList();
        QStringList items;
        for (const QVariant& item : list)
            items.append(item.toString());
        ok = document_.setChooseFieldLabel(label, f->id, items, remap == ChooseRemap::ByText);
    } else if (labelOnly(f->type)) {
        ok = document_.setFieldLabel(label, f->id);
    } else {
        ok = document_.setFieldLabel(label, f->id, options);
    }
    if (!ok) {
        Alert::error(FileFailure::withCause(QStringLiteral("Error saving data")));
        putBackStoredValues(key);
        return false;
    }
    // The editor changes only after the store accepted the change; label-only types keep their
    // editor options.
    f->label = label;
    if (!labelOnly(f->type))
        f->options = options;
    emit fieldChanged(key);
    // Only a change to a calculation field rebuilds the calculations.
    finishChange(f->type == FieldType::Calculation);
    return true;
}

bool StructureController::addField(int paletteIndex, int row, RowLocation location)
{
    const PaletteEntry* entry = FieldPalette::entry(paletteIndex);
    if (!entry)
        return false;
    // A key is taken even when the target turns out refused, so keys can skip numbers.
    const int key = nextKey_++;
    const std::optional<StructureRows> target = FieldRows::withAdded(rows_, key, row, location);
    if (!target)
        return refused(kAddError);
    // Inserted with ID -1 so that insertField accepts it, and removed again if the store refuses,
    // leaving no stray editor.
    fields_.insert(key, StructureField{key, -1, entry->fieldType, entry->title,
                                       defaultOptions(entry->fieldType), true});
    if (!insertField(key, *target)) {
        fields_.remove(key);
        return false;
    }
    // The command holds the rows as the controller now has them after the insert, not the
    // requested target.
    undoStack()->push(new AddFieldCommand(*this, key, rows_));
    return true;
}

bool StructureController::moveField(int key, int row, RowLocation location)
{
    if (FieldRows::find(rows_, key).row < 0)
        return false; // no editor of this section
    const std::optional<StructureRows> target = FieldRows::withMoved(rows_, key, row, location);
    if (!target)
        return refused(kMoveError);
    // A move to where the field already stands stores and pushes nothing, and answers false.
    if (*target == rows_)
        return false;
    // Copied before arrange replaces rows_, so the undo can put the old rows back.
    const StructureRows before = rows_;
    if (!arrange(key, *target))
        return false;
    undoStack()->push(new MoveFieldCommand(*this, key, before, rows_));
    return true;
}

bool StructureController::deleteField(int key, bool confirm)
{
    const StructureField* f = field(key);
    // Fields that are not removable (Main, FixedSeparator), not in the store, or not in a row
    // cannot be deleted.
    if (!f || !f->removable || f->id < 0 || FieldRows::find(rows_, key).row < 0)
        return false;
    if (confirm && f->type != FieldType::Separator) {
        AlertRequest question{QStringLiteral("Delete the field and all its data?"),
                              {},
                              {QStringLiteral("Delete Field"), QStringLiteral("Cancel")}};
        question.defaultButton = 1; // Return keeps the field and its data
        // Only button 0, "Delete Field", goes on; Cancel and any other answer keep the field.
        if (Alert::run(question, host_ ? host_->hostWindow() : nullptr).button != 0)
            return false;
    }
    const StructureRows before = rows_;
    DeletedFieldValues kept;
    // removeField fills kept with what the records held, and the command keeps that for the undo.
    if (!removeField(key, &kept))
        return false;
    undoStack()->push(new DeleteFieldCommand(*this, key, before, std::move(kept)));
    return true;
}

bool StructureController::setLabel(int key, const QString& label)
{
    const StructureField* f = field(key);
    return f && setLabelAndOptions(key, label, f->options);
}

bool StructureController::setOptions(int key, const QVariant& options)
{
    const StructureField* f = field(key);
    return f && setLabelAndOptions(key, f->label, options);
}

bool StructureController::setLabelAndOptions(int key, const QString& label, const QVariant& options,
                                             ChooseRemap remap)
{
    const StructureField* f = field(key);
    if (!f || f->id < 0)
        return false;
    // Read ahead of storeValues, which overwrites the editor's label and options.
    FieldValues before{f->label, f->options};
    // An unchanged label and options count as stored, but no command is pushed.
    if (before.label == label && before.options == options)
        return true;
    if (!storeValues(key, label, options, remap))
        return false;
    undoStack()->push(new EditFieldCommand(*this, key, std::move(before), {label, options}, remap));
    return true;
}

bool StructureController::setAskPassword(int key, bool ask)
{
    const StructureField* f = field(key);
    if (!f || f->type != FieldType::Password)
        return false;
    // Replaces all the options with a map that holds only Ask. storeValues asks for the access
    // code when this turns protection off.
    return setOptions(key, QVariantMap{{QStringLiteral("Ask"), ask}});
}

void StructureController::leaveSection()
{
    undoStack()->clear();
    // With justAdded_ cleared, every item removal asks again on the next visit.
    justAdded_.clear();
}

QStringList StructureController::chooseItems(int key) const
{
    QStringList items;
    if (const StructureField* f = field(key)) {
        for (const QVariant& item : f->options.toList())
            items.append(item.toString());
    }
    return items;
}

bool StructureController::storeItems(int key, const QStringList& items, ChooseRemap remap)
{
    const StructureField* f = field(key);
    if (!f || f->type != FieldType::Choose)
        return false;
    return setLabelAndOptions(key, f->label, QVariantList(items.cbegin(), items.cend()), remap);
}

bool StructureController::addChooseItem(int key)
{
    QStringList items = chooseItems(key);
    const QString text = OptionLists::newItemText(items);
    items.append(text);
    // By text, so that undoing the add leaves no record on a position past the list.
    if (!storeItems(key, items, ChooseRemap::ByText))
        return false;
    // Remembered so that removing this item needs no caution while the user stays in the section.
    justAdded_[key].append(text);
    return true;
}

bool StructureController::removeChooseItem(int key, int row)
{
    QStringList items = chooseItems(key);
    // A list of exactly two items is left alone, so this method never takes a choose field below
    // two items.
    if (row < 0 || row >= items.size() || items.size() == 2)
        return false;
    // An item whose text is not among this visit's additions asks first, and any button but
    // "Delete" cancels.
    if (!justAdded_.value(key).contains(items.at(row))) {
        AlertRequest caution{QStringLiteral("Caution"),
                             QStringLiteral("All Data will be lost"),
                             {QStringLiteral("Delete"), QStringLiteral("Cancel")}};
        if (Alert::run(caution, host_ ? host_->hostWindow() : nullptr).button != 0)
            return false;
    }
    items.removeAt(row);
    return storeItems(key, items, ChooseRemap::ByText);
}

bool StructureController::renameChooseItem(int key, int row, const QString& text)
{
    QStringList items = chooseItems(key);
    if (row < 0 || row >= items.size() || items.at(row) == text)
        return false;
    const QString old = items.at(row);
    items[row] = text;
    // The records keep their positions and show the new text.
    if (!storeItems(key, items, ChooseRemap::ByIndex))
        return false;
    // The list of added items follows the rename, so the item still skips the caution. If the old
    // text is not in that list, nothing changes.
    QStringList& added = justAdded_[key];
    const qsizetype at = added.indexOf(old);
    if (at >= 0)
        added[at] = text;
    return true;
}

bool StructureController::moveChooseItem(int key, int from, int dropRow)
{
    QStringList items = chooseItems(key);
    // moveRow answers false for indices out of range, and then nothing is stored. Example: [A,B,C]
    // with from 0 and dropRow 2 takes A out, sets to = 1, and gives [B,A,C].
    return OptionLists::moveRow(items, from, dropRow) &&
           storeItems(key, items, ChooseRemap::ByText);
}

Formula StructureController::formula(int key) const
{
    const StructureField* f = field(key);
    // An unknown key gives an empty formula; storeFormula then refuses the same key, so token
    // edits store nothing for it.
    return f ? CalculationToken::listFromStructure(f->options) : Formula();
}

bool StructureController::storeFormula(int key, const Formula& formula)
{
    const StructureField* f = field(key);
    if (!f || f->type != FieldType::Calculation)
        return false;
    // The label stays as it is, and the remap is the default ByIndex.
    return setLabelAndOptions(key, f->label, CalculationToken::toStructure(formula));
}

bool StructureController::appendToken(int key, const CalculationToken& token)
{
    Formula tokens = formula(key);
    // The shape is not checked, so an incomplete formula is stored too; formulaText then reads
    // "Not yet defined.".
    tokens.append(token);
    return storeFormula(key, tokens);
}

bool StructureController::replaceToken(int key, int row, const CalculationToken& token)
{
    Formula tokens = formula(key);
    if (row < 0 || row >= tokens.size())
        return false;
    tokens[row] = token;
    return storeFormula(key, tokens);
}

bool StructureController::removeToken(int key, int row)
{
    Formula tokens = formula(key);
    if (row < 0 || row >= tokens.size())
        return false;
    tokens.removeAt(row);
    return storeFormula(key, tokens);
}

bool StructureController::moveToken(int key, int from, int dropRow)
{
    Formula tokens = formula(key);
    return OptionLists::moveRow(tokens, from, dropRow) && storeFormula(key, tokens);
}

QString StructureController::formulaText(int key) const
{
    // Labels come from the store's current number fields, so a token whose field is gone reads
    // "Not Found".
    return OptionLists::formulaText(formula(key), numberFields());
}

#include "moc_StructureController.cpp"
