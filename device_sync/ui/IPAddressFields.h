#pragma once

#include <QString>
#include <QStringList>

// The four number fields of the address window, without widgets: typing moves on to the next
// field at every "." and after a third digit, so that a whole address typed into the first field
// spreads over all four.
class IPAddressFields {
public:
    static constexpr int kCount = 4;

    // The user typed into field `index`, which now holds `text`. Answers the field that has the
    // focus afterwards.
    int textEdited(int index, const QString& text);
    // OK is possible: all four fields hold something.
    bool complete() const;
    // The address as dotted decimal text; empty when the fields form no IPv4 address.
    QString address() const;

    QString field(int index) const { return fields_.value(index); }
    void setField(int index, const QString& text) { fields_[index] = text; }

private:
    QStringList fields_ = QStringList(kCount, QString());
};
