/*
 * Builds the card-form test setup and its test doubles. Two delegates log what the form and the
 * record table tell them, and a fixture fills a store with one field of each editor type and one
 * record. SetUp writes the fields and the record through the fixture's store. showForm then reads
 * that bundle into a separate DatabaseDocument, builds a RecordFormController over a FieldsView in
 * a scroll area, and shows the record. showForm must run before editor(), and TearDown releases
 * the controller before the window and document it was given.
 */
#include "FormFixture.h"
#include "TestSupport.h"

#include "CalculationToken.h"
#include "FieldEditor.h"
#include "RecordTableModel.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QLocale>
#include <QTest>
#include <QVBoxLayout>

namespace formtest {

// Keeps the field id and the value before the edit, in arrival order, so a test can check which
// undo steps an edit registered.
void RecordingDelegate::addToUndoArray(const FieldEditor& editor, const QVariant& before)
{
    undoEntries.append({editor.fieldId(), before});
}

// Counts the save, writes through the store, and then replaces the table model's records with the
// store's reloaded data.
bool StoreListOwner::listViewSaveRecord(qint64 recordId, const QList<qint64>& fieldIds,
                                        const RecordValues& values)
{
    ++saves;
    savedFields.append(fieldIds);
    // While saving_ is set, canCleanUndoRedo answers false, so the write and the model reset are
    // never reported as a point where undo may be cleared.
    saving_ = true;
    const bool ok = db_.records().modifyRecordFields(fieldIds, values, recordId);
    // model_ is read here, at call time, so the pointer it refers to must be set before the table
    // first saves.
    model_->setRecords(db_.records().dbData());
    saving_ = false;
    return ok;
}

bool StoreListOwner::listViewShouldRebuildCalculationFields(qint64 fieldId)
{
    return db_.calculations().shouldRebuildCalculationFields(fieldId);
}

QString StoreListOwner::listViewCalcExpression(const Formula& formula,
                                               const QHash<QString, QString>& values)
{
    return CalculationStore::calcExpression(formula, values);
}

void FormTest::SetUp()
{
    StoreTest::SetUp();
    // A fixed en_US locale means numbers such as "2.5" parse and format with a dot, whatever the
    // machine's locale is.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Cases run one after another in one process: none may inherit another's settings.
    Settings::instance().remove(SettingsKey::Protect);
    Settings::instance().remove(SettingsKey::PrintPrefsTableView);
    openNew();
    mainId = addField(QStringLiteral("Name"), FieldType::Main);
    smallId = addField(QStringLiteral("Company"), FieldType::SmallText);
    numberId = addField(QStringLiteral("Price"), FieldType::Number);
    number2Id = addField(QStringLiteral("Quantity"), FieldType::Number);
    // Total is Price * Quantity, so the stored "10" below matches 2.5 * 4, and a rebuilt
    // calculation leaves the record unchanged.
    calcId = addField(QStringLiteral("Total"), FieldType::Calculation,
                      CalculationToken::toStructure({CalculationToken::field(numberId),
                                                     CalculationToken::oper(u'*'),
                                                     CalculationToken::field(number2Id)}));
    largeId = addField(QStringLiteral("Notes"), FieldType::LargeText, QVariantList{qint64(150)});
    dateId = addField(QStringLiteral("Birthday"), FieldType::Date, QVariantList{true});
    timeId = addField(QStringLiteral("Alarm"), FieldType::Time, QVariantList{true});
    dateTimeId = addField(QStringLiteral("Meeting"), FieldType::DateTime, QVariantList{false});
    imageId = addField(QStringLiteral("Photo"), FieldType::Image, QVariantList{false});
    chooseId = addField(QStringLiteral("Group"), FieldType::Choose,
                        QVariantList{QStringLiteral("Family"), QStringLiteral("Work")});
    separatorId = addField(QStringLiteral("Contact"), FieldType::Separator);
    emailId = addField(QStringLiteral("E-mail"), FieldType::Email);
    phoneId = addField(QStringLiteral("Phone"), FieldType::Phone);
    linkId = addField(QStringLiteral("Web"), FieldType::Link);
    checkboxId = addField(QStringLiteral("Member"), FieldType::Checkbox,
                          QVariantMap{{QStringLiteral("Caption"), QStringLiteral("Active")}});
    passwordId = addField(QStringLiteral("PIN"), FieldType::Password,
                          QVariantList{QVariantMap{{QStringLiteral("Ask"), true}}});
    recordId = db.records().addRecordToDb(
        storetest::recordFor(db, {{mainId, QStringLiteral("Ada")},
                                  {smallId, QStringLiteral("Engines Ltd")},
                                  {numberId, QStringLiteral("2.5")},
                                  {number2Id, QStringLiteral("4")},
                                  {calcId, QStringLiteral("10")},
                                  {chooseId, qint64(1)},
                                  {checkboxId, QStringLiteral("0")},
                                  {passwordId, QStringLiteral("secret")},
                                  {linkId, QStringLiteral("example.org")}}));
    // ASSERT in a void method returns from SetUp at once, so no later step runs on a failed
    // insert.
    ASSERT_GT(recordId, 0);
    ASSERT_TRUE(db.records().loadDbData());
}

// A test can change settings or the bundle after SetUp and before calling this. The access-code
// callback counts each prompt and answers with accessCodeAnswer as it stands at prompt time.
void FormTest::showForm()
{
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    auto* scroll = new QScrollArea;
    layout->addWidget(scroll);
    view = new FieldsView;
    view->resize(760, 400);
    scroll->setWidget(view);
    window->resize(800, 700);
    document = std::make_unique<DatabaseDocument>(bundle);
    ASSERT_TRUE(document->read());
    controller =
        std::make_unique<RecordFormController>(*document, view, &undoStack, [this](const QString&) {
            ++accessCodePrompts;
            return accessCodeAnswer;
        });
    controller->load();
    controller->showRecord(recordId);
    window->show();
    window->activateWindow();
    // The timeout goes through testsupport::scaled, and the test fails if the window never becomes
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), testsupport::scaled(5000)));
}

// The controller was given the document and the view, so it is destroyed first. Resetting the
// window then deletes the view inside it.
void FormTest::TearDown()
{
    controller.reset();
    window.reset();
    document.reset();
    StoreTest::TearDown();
}

QVariant FormTest::storedValue(qint64 fieldId)
{
    // A fresh DBManager opened on the bundle reads what was actually written, not an in-memory
    // copy. A missing record gives an invalid QVariant. EXPECT is used because ASSERT cannot
    // return a value.
    DBManager reader;
    EXPECT_TRUE(reader.openDB(bundle));
    EXPECT_TRUE(reader.records().loadDbData());
    const RecordPtr record = reader.records().recordDataForID(recordId);
    return record ? record->value(fieldId) : QVariant();
}

FieldEditor* FormTest::editor(qint64 fieldId) const
{
    // Only valid after showForm, because controller is null until then.
    return controller->form().editorForField(fieldId);
}

} // namespace formtest
