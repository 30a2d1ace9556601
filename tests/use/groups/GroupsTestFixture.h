#pragma once

#include "DBManager.h"
#include "DatabaseDocument.h"
#include "UseTestSection.h"

#include <QHash>
#include <QString>

#include <gtest/gtest.h>

#include <memory>

namespace groupstest {

// The stand-in section, listing what the real one lists: the selected group's members, or
// every record under "All".
class ListedSection : public usetest::TestUseSection {
public:
    using TestUseSection::TestUseSection;
    const RecordList& listedRecords() const override;
};

// Field IDs of the "Contacts" database the fixture makes.
struct ContactsFields {
    qint64 name = 0, city = 0, age = 0, born = 0, kind = 0, done = 0;
};

// "Contacts" in the test home's database folder: ten records P0 … P9, even ones in Berlin and
// odd ones in Paris, ages 0, 10 … 90; fields Name, City, Age (number), Born (date), Kind
// (choose "A", "B") and Done (checkbox). Alerts are answered through the test hook.
class GroupsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const DBManager& store() { return section->document().store(); }
    DatabaseDocument& document() { return section->document(); }
    // Store positions of records by their names P0 … P9.
    RecordList records(const QList<int>& numbers) const;
    QStringList listedNames() const;
    static QStringList namesOf(const RecordList& records, qint64 nameField);
    QStringList groupNames() const;

    QString bundle;
    ContactsFields fields;
    std::unique_ptr<ListedSection> section;
};

} // namespace groupstest
