#pragma once

#include "StoreFixture.h"

#include "SectionHost.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

#include <memory>

class DatabaseDocument;
class FieldEditor;
class UseSectionController;

namespace sectiontest {

// The database window as the section sees it: a window with the search field and the three
// toolbar buttons.
class TestHost : public SectionHost {
public:
    TestHost();
    ~TestHost() override;
    QWidget* hostWindow() const override { return window.get(); }
    QLineEdit* searchField() const override { return search; }
    QToolButton* sortingButton() const override { return sorting; }
    QToolButton* viewsButton() const override { return views; }
    QToolButton* customizeButton() const override { return customize; }
    bool askAccessCodeWithInfoText(const QString&) override { return accessCodeAnswer; }

    std::unique_ptr<QWidget> window;
    QLineEdit* search = nullptr;
    QToolButton* sorting = nullptr;
    QToolButton* views = nullptr;
    QToolButton* customize = nullptr;
    bool accessCodeAnswer = true;
};

// A bundle with a few fields and records, opened by the Use section in a shown window. The
// fields: Name (main), Kind (choose: Annual, Monthly), Price and Quantity (numbers), Total
// (their product), Photo (picture), Met (date and time).
class SectionTest : public storetest::StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a record through the test's store object before open().
    qint64 addRecord(const QString& name, const QHash<qint64, QVariant>& values = {},
                     double created = 1000);
    // Opens the bundle in the section.
    void open();
    // What the bundle holds now, read by a second store object.
    QVariant storedValue(qint64 recordId, qint64 fieldId) const;
    qint64 storedRecordCount() const;
    // A user edit of a text-like field of the shown record: the undo report, the new value,
    // the save at the end of the edit.
    void edit(qint64 fieldId, const QVariant& value);
    FieldEditor* editor(qint64 fieldId) const;
    qint64 shownRecordId() const;
    QStringList listedNames() const;
    int undoCount() const;

    qint64 mainId = 0, kindId = 0, priceId = 0, quantityId = 0, totalId = 0, photoId = 0, metId = 0;
    std::unique_ptr<TestHost> host;
    std::unique_ptr<DatabaseDocument> document;
    std::unique_ptr<UseSectionController> section;
    // The section's models answer Qt's model tester throughout every test.
    std::unique_ptr<QAbstractItemModelTester> cardListTester, tableTester;
};

} // namespace sectiontest
