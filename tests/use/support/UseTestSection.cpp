/*
 * Builds a test double of the Use section around a real DatabaseDocument read from a bundle, with
 * an 800 by 600 widget as host window. Its listing is the store's records in store order, and the
 * selection is a set of row indexes into that listing. Counters and a canned access-code answer
 * record how the areas under test used the section.
 */
#include "UseTestSection.h"

namespace usetest {

TestUseSection::TestUseSection(const QString& bundlePath)
    : document_(bundlePath), window_(std::make_unique<QWidget>())
{
    window_->resize(800, 600);
    // As the section does, the listing follows the document.
    QObject::connect(&document_, &DatabaseDocument::groupsChanged, &document_, [this] {
        ++reloads;
        // A copy, so that selectRows reads an argument apart from the member it assigns.
        const RowSelection rows = selectedRows_;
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
        // Rows past the listing are skipped, not treated as errors.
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

void TestUseSection::selectRows(const RowSelection& rows)
{
    selectedRows_ = rows.within(int(listedRecords().size()));
}

} // namespace usetest
