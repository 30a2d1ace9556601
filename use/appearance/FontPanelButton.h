#pragma once

#include <QToolButton>

// The button that opens and closes the appearance panel. While the record table is shown
// (`listView`) it stays disabled whatever it was asked to be, and comes back to that state
// when the table goes.
class FontPanelButton : public QToolButton {
    Q_OBJECT
public:
    explicit FontPanelButton(QWidget* parent = nullptr);

    void setPanelEnabled(bool enabled);
    // False while the table is shown, else the state asked for.
    bool isPanelEnabled() const { return !listView_ && enabled_; }
    void setListView(bool listView);
    bool listView() const { return listView_; }

private:
    bool enabled_ = false;
    bool listView_ = false;
};
