/*
 * Builds the shared test setting for the Use section. SetUp pins the locale, two settings and the
 * clock, then creates a bundle with seven fields. Records are added through the test's store
 * before open() reads the bundle into a new DatabaseDocument and a UseSectionController shown in a
 * TestHost window. storedValue and storedRecordCount go through a second DBManager, so they see
 * only what reached the bundle. TearDown lets go of the model testers before the section whose
 * models they watch, then the document and host, and lifts the clock override.
 */
#include "SectionFixture.h"
#include "TestSupport.h"

#include "CalculationToken.h"
#include "Clock.h"
#include "DatabaseDocument.h"
#include "FieldEditor.h"
#include "RecordTableModel.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "UseCardForm.h"
#include "UseSectionController.h"

#include <QLocale>
#include <QTest>
#include <QUndoStack>
#include <QVBoxLayout>

namespace sectiontest {

TestHost::TestHost() : window(std::make_unique<QWidget>())
{
    // The layout and all four widgets are children of window, so its unique_ptr frees them. Only
    // the search field is laid out; open() adds the section view below it.
    auto* layout = new QVBoxLayout(window.get());
    search = new QLineEdit(window.get());
    sorting = new QToolButton(window.get());
    views = new QToolButton(window.get());
    customize = new QToolButton(window.get());
    layout->addWidget(search);
    window->resize(1000, 700);
}

TestHost::~TestHost() = default;

void SectionTest::SetUp()
{
    StoreTest::SetUp();
    // With a fixed en_US locale, number and date text does not depend on the machine running the
    // tests.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    Settings::instance().setValue(SettingsKey::ListColumn, false);
    Settings::instance().setValue(SettingsKey::Protect, false);
    // Every clock read during a test returns this one time, so written timestamps are predictable.
    // TearDown clears the override.
    Clock::setOverride([] { return 1'700'000'000.25; });
    openNew();
    mainId = addField(QStringLiteral("Name"), FieldType::Main);
    kindId = addField(QStringLiteral("Kind"), FieldType::Choose,
                      QVariantList{QStringLiteral("Annual"), QStringLiteral("Monthly")});
    priceId = addField(QStringLiteral("Price"), FieldType::Number);
    quantityId = addField(QStringLiteral("Quantity"), FieldType::Number);
    // The token list is field, operator, field. For example, Price 3 and Quantity 4 give a Total
    // of 12.
    totalId = addField(QStringLiteral("Total"), FieldType::Calculation,
                       CalculationToken::toStructure({CalculationToken::field(priceId),
                                                      CalculationToken::oper(u'*'),
                                                      CalculationToken::field(quantityId)}));
    photoId = addField(QStringLiteral("Photo"), FieldType::Image, QVariantList{false});
    metId = addField(QStringLiteral("Met"), FieldType::DateTime, QVariantList{false});
}

void SectionTest::TearDown()
{
    // Testers go first, while the models they check still exist.
    cardListTester.reset();
    tableTester.reset();
    section.reset();
    document.reset();
    host.reset();
    Clock::setOverride(nullptr);
    StoreTest::TearDown();
}

qint64 SectionTest::addRecord(const QString& name, const QHash<qint64, QVariant>& values,
                              double created)
{
    // The main field always takes name, even when values already holds an entry for mainId,
    // because insert replaces it.
    QHash<qint64, QVariant> all = values;
    all.insert(mainId, name);
    // This writes straight to the store, so the section first sees the record when open() reads
    // the bundle.
    const qint64 id = db.records().addRecordToDb(storetest::recordFor(db, all, created));
    EXPECT_GT(id, 0);
    return id;
}

void SectionTest::open()
{
    // Old testers are dropped before a new section replaces the models they watch.
    cardListTester.reset();
    tableTester.reset();
    host = std::make_unique<TestHost>();
    document = std::make_unique<DatabaseDocument>(bundle);
    ASSERT_TRUE(document->read());
    section = std::make_unique<UseSectionController>(*host, *document);
    // Fatal mode stops the test at the first broken model rule. The testers are attached before
    // loadDocument, so the load itself is checked too.
    cardListTester = std::make_unique<QAbstractItemModelTester>(
        section->cardListModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    tableTester = std::make_unique<QAbstractItemModelTester>(
        section->recordTableModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    host->window->layout()->addWidget(section->view());
    section->loadDocument(document.get());
    host->window->show();
    host->window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(host->window.get(), testsupport::scaled(5000)));
}

QVariant SectionTest::storedValue(qint64 recordId, qint64 fieldId) const
{
    // Each call opens the bundle afresh, so the value comes from what was written rather than from
    // the document's memory. A missing record gives an invalid QVariant.
    DBManager reader;
    EXPECT_TRUE(reader.openDB(bundle));
    EXPECT_TRUE(reader.records().loadDbData());
    const RecordPtr record = reader.records().recordDataForID(recordId);
    return record ? record->value(fieldId) : QVariant();
}

qint64 SectionTest::storedRecordCount() const
{
    DBManager reader;
    EXPECT_TRUE(reader.openDB(bundle));
    EXPECT_TRUE(reader.records().loadDbData());
    return reader.records().dbData().size();
}

void SectionTest::edit(qint64 fieldId, const QVariant& value)
{
    FieldEditor* field = editor(fieldId);
    ASSERT_NE(field, nullptr);
    // As in a user edit, the old value is reported for undo before it changes, and save then
    // writes the new one.
    section->cardForm().addToUndoArray(*field, field->object());
    field->setObject(value);
    section->cardForm().save();
}

FieldEditor* SectionTest::editor(qint64 fieldId) const
{
    return section->cardForm().form().editorForField(fieldId);
}

qint64 SectionTest::shownRecordId() const
{
    return section->cardForm().shownRecordId();
}

QStringList SectionTest::listedNames() const
{
    QStringList names;
    for (const RecordPtr& record : section->listedRecords())
        names.append(record->value(mainId).toString());
    return names;
}

int SectionTest::undoCount() const
{
    // Only the Use section's undo stack is counted.
    return document->undoStack(DatabaseDocument::Section::Use)->count();
}

} // namespace sectiontest
