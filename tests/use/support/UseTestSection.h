#pragma once

#include "DatabaseDocument.h"
#include "UseSectionContext.h"

#include <QWidget>

#include <memory>

namespace usetest {

// Stands in for the Use section in tests of its areas: lists every record of a real document
// in store order, with a selection and group position the test sets.
class TestUseSection : public UseSectionContext {
public:
    explicit TestUseSection(const QString& bundlePath);

    // False when the bundle could not be read.
    bool load();

    DatabaseDocument& document() override { return document_; }
    QWidget* hostWindow() const override { return window_.get(); }
    const RecordList& listedRecords() const override;
    RowSelection selectedRows() const override { return selectedRows_; }
    RecordList selectedRecords() const override;
    int selectedGroupPosition() const override { return groupPosition_; }
    void selectGroupPosition(int position) override { groupPosition_ = position; }
    bool isTableViewShown() const override { return tableShown_; }
    void commitPendingEdit() override { ++pendingEditCommits; }
    bool askAccessCodeWithInfoText(const QString& text) override;

    // Rows into the listed records; out-of-range rows are dropped.
    void selectRows(const RowSelection& rows) override;
    void setTableViewShown(bool shown) { tableShown_ = shown; }

    // Times the listing followed the document's group changes.
    int reloads = 0;
    int pendingEditCommits = 0;
    bool accessCodeAnswer = true;
    QStringList accessCodeTexts;

private:
    DatabaseDocument document_;
    std::unique_ptr<QWidget> window_;
    RowSelection selectedRows_;
    int groupPosition_ = 0;
    bool tableShown_ = false;
};

} // namespace usetest
