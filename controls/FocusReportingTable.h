#pragma once

#include <QTableView>

// A table that tells whoever listens when it gains and loses the keyboard focus, so that an
// editor can highlight the box around it.
class FocusReportingTable : public QTableView {
    Q_OBJECT
public:
    explicit FocusReportingTable(QWidget* parent = nullptr);

signals:
    void setHighlighted(bool highlighted);

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
