#include "UseTestSection.h"

#include <algorithm>

namespace usetest {

TestUseSection::TestUseSection(const QString& bundlePath)
    : document_(bundlePath), window_(std::make_unique<QWidget>())
{
    window_->resize(800, 600);
    // As the section does, the listing follows the document.
    QObject::connect(&document_, &DatabaseDocument::groupsChanged, &document_, [this] {
        ++reloads;
        const QList<int> rows = selectedRows_;
        selectRows(rows);
    });
}

bool TestUseSection::load()
{
    return document_.read();
}

const RecordList& TestUseSection::listedRecords() const
{
    return document_.store().records().dbData();
}

RecordList TestUseSection::selectedRecords() const
{
    RecordList records;
    const RecordList& listed = listedRecords();
    for (int row : selectedRows_) {
        if (row >= 0 && row < listed.size())
            records.append(listed.at(row));
    }
    return records;
}

bool TestUseSection::askAccessCodeWithInfoText(const QString& text)
{
    accessCodeTexts.append(text);
    return accessCodeAnswer;
}

void TestUseSection::selectRows(const QList<int>& rows)
{
    const int count = int(listedRecords().size());
    selectedRows_.clear();
    for (int row : rows) {
        if (row >= 0 && row < count && !selectedRows_.contains(row))
            selectedRows_.append(row);
    }
    std::sort(selectedRows_.begin(), selectedRows_.end());
}

} // namespace usetest
