#include "StructureController.h"

#include "Alert.h"
#include "DatabaseDocument.h"
#include "FieldPalette.h"
#include "FieldType.h"
#include "OptionLists.h"
#include "SectionHost.h"

#include <QDateTime>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace {

const QString kAddError = QStringLiteral("Error adding new field");
const QString kMoveError = QStringLiteral("Cannot move field");
const QString kDeleteError = QStringLiteral("Error during delete field");

bool hasEditor(FieldType type)
{
    return fieldTypeTraits(type).editor != FieldEditorKind::None;
}

// Types whose editor writes the label alone.
bool labelOnly(FieldType type)
{
    static const QList<FieldType> withOptions{
        FieldType::Date,   FieldType::Time,        FieldType::DateTime, FieldType::Image,
        FieldType::Choose, FieldType::Calculation, FieldType::Checkbox, FieldType::Password};
    return !withOptions.contains(type);
}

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
    QVariant value = options;
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        value = list.isEmpty() ? QVariant() : list.first();
    }
    return value.toMap().value(QStringLiteral("Ask")).toBool();
}

class StructureCommand : public QUndoCommand {
public:
    StructureCommand(StructureController& controller, int key, const QString& text)
        : QUndoCommand(text), controller_(controller), key_(key)
    {
    }

    void redo() final
    {
        // The change was made before the command was pushed.
        if (first_) {
            first_ = false;
            return;
        }
        if (!apply())
            setObsolete(true);
    }
    void undo() final
    {
        if (!revert())
            setObsolete(true);
    }

protected:
    virtual bool apply() = 0;
    virtual bool revert() = 0;

    StructureController& controller_;
    const int key_;

private:
    bool first_ = true;
};

bool addOrSay(StructureController& c, int key, const StructureRows& rows)
{
    if (c.insertField(key, rows))
        return true;
    Alert::info(kAddError);
    return false;
}

bool removeOrSay(StructureController& c, int key)
{
    if (c.removeField(key))
        return true;
    Alert::info(kDeleteError);
    return false;
}

bool arrangeOrSay(StructureController& c, int key, const StructureRows& rows)
{
    if (c.arrange(key, rows))
        return true;
    Alert::info(kMoveError);
    return false;
}

class AddFieldCommand : public StructureCommand {
public:
    AddFieldCommand(StructureController& c, int key, StructureRows after)
        : StructureCommand(c, key, QStringLiteral("Add Field")), after_(std::move(after))
    {
    }

protected:
    bool apply() override { return addOrSay(controller_, key_, after_); }
    bool revert() override { return removeOrSay(controller_, key_); }

private:
    const StructureRows after_;
};

class DeleteFieldCommand : public StructureCommand {
public:
    DeleteFieldCommand(StructureController& c, int key, StructureRows before)
        : StructureCommand(c, key, QStringLiteral("Delete Field")), before_(std::move(before))
    {
    }

protected:
    bool apply() override { return removeOrSay(controller_, key_); }
    bool revert() override { return addOrSay(controller_, key_, before_); }

private:
    const StructureRows before_;
};

class MoveFieldCommand : public StructureCommand {
public:
    MoveFieldCommand(StructureController& c, int key, StructureRows before, StructureRows after)
        : StructureCommand(c, key, QStringLiteral("Move Field")), before_(std::move(before)),
          after_(std::move(after))
    {
    }

protected:
    bool apply() override { return arrangeOrSay(controller_, key_, after_); }
    bool revert() override { return arrangeOrSay(controller_, key_, before_); }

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
                     ChooseRemap remap)
        : StructureCommand(c, key, QStringLiteral("Field Change")), before_(std::move(before)),
          after_(std::move(after)), remap_(remap)
    {
    }

protected:
    bool apply() override
    {
        return controller_.storeValues(key_, after_.label, after_.options, remap_);
    }
    bool revert() override
    {
        return controller_.storeValues(key_, before_.label, before_.options, remap_);
    }

private:
    const FieldValues before_;
    const FieldValues after_;
    const ChooseRemap remap_;
};

} // namespace

StructureController::StructureController(DatabaseDocument& document, SectionHost* host,
                                         QObject* parent)
    : QObject(parent), document_(document), host_(host)
{
}

StructureController::~StructureController() = default;

const DBManager& StructureController::store() const
{
    return document_.store();
}

QUndoStack* StructureController::undoStack() const
{
    return document_.undoStack(DatabaseDocument::Section::Structure);
}

void StructureController::load()
{
    undoStack()->clear();
    rows_.clear();
    fields_.clear();
    const FieldDefinition* previous = nullptr;
    bool previousShown = false;
    for (const FieldDefinition& f : store().dbStructure()) {
        if (!hasEditor(f.type)) {
            previous = &f;
            previousShown = false;
            continue;
        }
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
        previous = &f;
        previousShown = true;
    }
    refreshCalculation(false);
    emit rowsChanged();
}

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

qint64 StructureController::fieldExist(const QString& label) const
{
    for (const FieldDefinition& f : store().dbStructure()) {
        if (f.name == label)
            return f.id;
    }
    return -1;
}

QList<QPair<qint64, QString>> StructureController::numberFields() const
{
    QList<QPair<qint64, QString>> list;
    for (const FieldDefinition& f : store().dbStructure()) {
        if (f.type == FieldType::Number)
            list.append({f.id, f.name});
    }
    return list;
}

StructureController::Position StructureController::find(int key) const
{
    for (int r = 0; r < rows_.size(); ++r) {
        const int i = int(rows_.at(r).indexOf(key));
        if (i >= 0)
            return {r, i};
    }
    return {};
}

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

FieldOrder StructureController::orderFor(const StructureRows& rows, int newKey) const
{
    // Stored fields without an editor keep their place behind the shown field stored before
    // them (or at the front), and their stored ADJ, so every field gets a position of its own.
    FieldStructure stored = store().dbStructure();
    std::stable_sort(
        stored.begin(), stored.end(),
        [](const FieldDefinition& a, const FieldDefinition& b) { return a.index < b.index; });
    QHash<qint64, FieldStructure> followers;
    qint64 anchor = 0;
    for (const FieldDefinition& f : std::as_const(stored)) {
        if (keyForFieldId(f.id) != 0)
            anchor = f.id;
        else
            followers[anchor].append(f);
    }

    FieldOrder order;
    qint64 n = 1;
    const auto placeFollowers = [&](qint64 anchorId) {
        const auto it = followers.find(anchorId);
        if (it == followers.end())
            return;
        for (const FieldDefinition& f : std::as_const(it.value()))
            order.append({f.id, n++, f.adjacent});
        followers.erase(it);
    };
    const auto idOf = [&](int key) { return key == newKey ? qint64(-1) : fields_.value(key).id; };

    placeFollowers(0);
    for (const QList<int>& row : rows) {
        if (row.size() == 2) {
            const qint64 left = idOf(row.at(0));
            const qint64 right = idOf(row.at(1));
            order.append({left, n++, right});
            order.append({right, n++, left});
        } else if (row.size() == 1) {
            order.append({idOf(row.at(0)), n++, 0});
        }
        for (int key : row) {
            if (key != newKey)
                placeFollowers(idOf(key));
        }
    }
    // Behind a field that is no longer shown: at the end.
    for (const FieldStructure& rest : std::as_const(followers)) {
        for (const FieldDefinition& f : rest)
            order.append({f.id, n++, f.adjacent});
    }
    return order;
}

namespace {

// `target` reduced to the editors now shown plus `key`; editors it misses keep rows of their own
// at the end, so no field is ever left out of an order.
StructureRows normalized(const StructureRows& target, const StructureRows& current, int key)
{
    QSet<int> shown;
    for (const QList<int>& row : current) {
        for (int k : row)
            shown.insert(k);
    }
    StructureRows result;
    QSet<int> placed;
    for (const QList<int>& row : target) {
        QList<int> kept;
        for (int k : row) {
            if ((k == key || shown.contains(k)) && !placed.contains(k)) {
                kept.append(k);
                placed.insert(k);
            }
        }
        if (!kept.isEmpty())
            result.append(kept);
    }
    for (int k : std::as_const(shown)) {
        if (!placed.contains(k))
            result.append(QList<int>{k});
    }
    return result;
}

} // namespace

bool StructureController::insertField(int key, const StructureRows& target)
{
    StructureField* f = mutableField(key);
    if (!f || f->id >= 0)
        return false;
    const StructureRows rows = normalized(target, rows_, key);
    // A field added again must not take a label another field got meanwhile.
    const QString label = uniqueLabel(f->label, -1);
    FieldOrder order = orderFor(rows, key);
    const qint64 id = document_.addField(label, f->type, f->options, order);
    if (id < 0)
        return false;
    f->id = id;
    f->label = label;
    rows_ = rows;
    emit rowsChanged();
    finishChange(false, true);
    return true;
}

bool StructureController::removeField(int key)
{
    StructureField* f = mutableField(key);
    const Position at = find(key);
    if (!f || f->id < 0 || at.row < 0)
        return false;
    const bool rebuild = store().shouldRebuildCalculationFields(f->id);
    if (!document_.deleteField(f->id))
        return false;
    f->id = -1;
    if (rows_[at.row].size() == 2)
        rows_[at.row].removeAt(at.index);
    else
        rows_.removeAt(at.row);
    emit rowsChanged();
    finishChange(rebuild, true);
    return true;
}

bool StructureController::arrange(int key, const StructureRows& target)
{
    const StructureRows rows = normalized(target, rows_, 0);
    if (!document_.setFieldsOrder(orderFor(rows)))
        return false;
    rows_ = rows;
    emit rowsChanged();
    finishChange(false, false);
    return true;
}

bool StructureController::finishChange(bool rebuildCalculations, bool recordsChanged)
{
    bool ok = true;
    if (rebuildCalculations && !document_.rebuildCalculations()) {
        Alert::error(QStringLiteral("Error saving data"));
        ok = false;
    }
    refreshCalculation(rebuildCalculations);
    if (ok)
        document_.setEditDate(QDateTime::currentDateTime());
    if (!host_)
        return ok;
    if (recordsChanged)
        host_->reloadDbData();
    else
        host_->reloadDbStructure();
    return ok;
}

void StructureController::refreshCalculation(bool formulas)
{
    if (!formulas)
        return;
    for (StructureField& f : fields_) {
        if (f.type != FieldType::Calculation || f.id < 0)
            continue;
        if (const FieldDefinition* stored = store().fieldDictionaryForID(f.id)) {
            f.options = stored->structure;
            emit fieldChanged(f.key);
        }
    }
}

void StructureController::putBackStoredValues(int key)
{
    StructureField* f = mutableField(key);
    if (!f)
        return;
    if (const FieldDefinition* stored = store().fieldDictionaryForID(f->id)) {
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
    const qint64 owner = fieldExist(label);
    if (owner != -1 && owner != f->id) {
        Alert::warning(QStringLiteral("There is already a field with this label. Enter a label "
                                      "that is different from others."));
        putBackStoredValues(key);
        return false;
    }
    bool ok = false;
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
        Alert::error(QStringLiteral("Error saving data"));
        putBackStoredValues(key);
        return false;
    }
    f->label = label;
    if (!labelOnly(f->type))
        f->options = options;
    emit fieldChanged(key);
    finishChange(f->type == FieldType::Calculation, true);
    return true;
}

bool StructureController::addField(int paletteIndex, int row, RowLocation location)
{
    const PaletteEntry* entry = FieldPalette::entry(paletteIndex);
    if (!entry)
        return false;
    // Nothing goes above or beside the main field; an index past the rows appends.
    row = std::clamp(row, rows_.isEmpty() ? 0 : 1, int(rows_.size()));
    StructureRows target = rows_;
    const int key = nextKey_++;
    if (location == RowLocation::OwnRow) {
        target.insert(row, QList<int>{key});
    } else if (row > 0 && row < target.size() && target.at(row).size() == 1) {
        target[row].insert(location == RowLocation::Left ? 0 : 1, key);
    } else {
        Alert::info(kAddError);
        return false;
    }
    fields_.insert(key, StructureField{key, -1, entry->fieldType, entry->title,
                                       defaultOptions(entry->fieldType), true});
    if (!insertField(key, target)) {
        fields_.remove(key);
        Alert::info(kAddError);
        return false;
    }
    undoStack()->push(new AddFieldCommand(*this, key, rows_));
    return true;
}

bool StructureController::moveField(int key, int row, RowLocation location)
{
    const Position at = find(key);
    if (at.row < 0)
        return false; // no editor of this section
    const int f = at.row;
    const int t = row;
    const qsizetype n = rows_.at(f).size();
    StructureRows target = rows_;
    bool possible = f > 0 && t > 0 && t <= target.size();
    if (possible && f == t) {
        possible = location == RowLocation::OwnRow && n == 2;
        if (possible) {
            target[f].removeAt(at.index);
            target.insert(f, QList<int>{key});
        }
    } else if (possible && location != RowLocation::OwnRow) {
        possible = t < target.size() && target.at(t).size() == 1;
        if (possible) {
            target[t].insert(location == RowLocation::Left ? 0 : 1, key);
            if (n == 2)
                target[f].removeAt(at.index);
            else
                target.removeAt(f);
        }
    } else if (possible) {
        if (n == 2) {
            target[f].removeAt(at.index);
            target.insert(t, QList<int>{key});
        } else {
            target.insert(t, QList<int>{key});
            target.removeAt(t < f ? f + 1 : f);
        }
    }
    if (!possible || target == rows_) {
        if (!possible)
            Alert::info(kMoveError);
        return false;
    }
    const StructureRows before = rows_;
    if (!arrangeOrSay(*this, key, target))
        return false;
    undoStack()->push(new MoveFieldCommand(*this, key, before, rows_));
    return true;
}

bool StructureController::deleteField(int key, bool confirm)
{
    const StructureField* f = field(key);
    if (!f || !f->removable || f->id < 0 || find(key).row < 0)
        return false;
    if (confirm && f->type != FieldType::Separator) {
        AlertRequest question{QStringLiteral("Delete the field and all its data?"),
                              {},
                              {QStringLiteral("Delete Field"), QStringLiteral("Cancel")}};
        question.defaultButton = 1; // Return keeps the field and its data
        if (Alert::run(question, host_ ? host_->hostWindow() : nullptr).button != 0)
            return false;
    }
    const StructureRows before = rows_;
    if (!removeOrSay(*this, key))
        return false;
    undoStack()->push(new DeleteFieldCommand(*this, key, before));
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
    FieldValues before{f->label, f->options};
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
    return setOptions(key, QVariantMap{{QStringLiteral("Ask"), ask}});
}

void StructureController::leaveSection()
{
    undoStack()->clear();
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
    justAdded_[key].append(text);
    return true;
}

bool StructureController::removeChooseItem(int key, int row)
{
    QStringList items = chooseItems(key);
    if (row < 0 || row >= items.size() || items.size() == 2)
        return false;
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
    QStringList& added = justAdded_[key];
    const qsizetype at = added.indexOf(old);
    if (at >= 0)
        added[at] = text;
    return true;
}

bool StructureController::moveChooseItem(int key, int from, int dropRow)
{
    QStringList items = chooseItems(key);
    return OptionLists::moveRow(items, from, dropRow) &&
           storeItems(key, items, ChooseRemap::ByText);
}

Formula StructureController::formula(int key) const
{
    const StructureField* f = field(key);
    return f ? CalculationToken::listFromStructure(f->options) : Formula();
}

bool StructureController::storeFormula(int key, const Formula& formula)
{
    const StructureField* f = field(key);
    if (!f || f->type != FieldType::Calculation)
        return false;
    return setLabelAndOptions(key, f->label, CalculationToken::toStructure(formula));
}

bool StructureController::appendToken(int key, const CalculationToken& token)
{
    Formula tokens = formula(key);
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
    return OptionLists::formulaText(formula(key), numberFields());
}

#include "moc_StructureController.cpp"
