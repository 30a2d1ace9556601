#pragma once

#include "IPAddressFields.h"

#include <QDialog>

#include <array>

class QLineEdit;
class QPushButton;

// The address window: the companion's IPv4 address in four fields, for when no service was
// found. `userInfo` tells which command asked (0 sync, 1 device backup, 2 device restore).
class IPWindow : public QDialog {
    Q_OBJECT
public:
    explicit IPWindow(QWidget* parent = nullptr);

    void setUserInfo(int userInfo) { userInfo_ = userInfo; }
    int userInfo() const { return userInfo_; }
    // The typed address as dotted decimal text; empty when it is none.
    QString address() const { return fields_.address(); }

    QLineEdit* field(int index) const { return edits_.at(size_t(index)); }
    QPushButton* okButton() const { return ok_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edited(int index);

    IPAddressFields fields_;
    std::array<QLineEdit*, IPAddressFields::kCount> edits_{};
    QPushButton* ok_ = nullptr;
    int userInfo_ = 0;
    bool updating_ = false;
    int movedOnTo_ = -1; // the field the focus moved on to by itself, while still untouched
};
