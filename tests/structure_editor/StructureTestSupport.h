#pragma once

#include "SectionHost.h"
#include "StoreFixture.h"

#include <QString>

// What the structure editor's tests share: a window stand-in and the layout read from the file.
namespace structuretest {

class RecordingHost : public SectionHost {
public:
    QWidget* hostWindow() const override { return nullptr; }
    QLineEdit* searchField() const override { return nullptr; }
    QToolButton* sortingButton() const override { return nullptr; }
    QToolButton* viewsButton() const override { return nullptr; }
    QToolButton* customizeButton() const override { return nullptr; }
    bool askAccessCodeWithInfoText(const QString&) override
    {
        ++accessCodeAsked;
        return accessCodeAnswer;
    }

    int accessCodeAsked = 0;
    bool accessCodeAnswer = true;
};

// The fields of the file as labels in stored order: "|" between rows, "+" inside a pair (fields
// next to each other naming each other).
inline QString storedLayout(const QString& bundle)
{
    struct Row {
        qint64 id, adj;
        QString name;
    };
    QList<Row> fields;
    const int n =
        storetest::query(bundle, QStringLiteral("SELECT count(*) FROM fields_table")).toInt();
    for (int i = 1; i <= n; ++i) {
        const QString where = QStringLiteral(" FROM fields_table WHERE order_index = %1").arg(i);
        fields.append(
            {storetest::query(bundle, QStringLiteral("SELECT id") + where).toLongLong(),
             storetest::query(bundle, QStringLiteral("SELECT adjacent") + where).toLongLong(),
             storetest::query(bundle, QStringLiteral("SELECT field_name") + where).toString()});
    }
    QString out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            const bool paired =
                fields[i].adj == fields[i - 1].id && fields[i - 1].adj == fields[i].id;
            out += paired ? QStringLiteral("+") : QStringLiteral("|");
        }
        out += fields[i].name;
    }
    return out;
}

} // namespace structuretest
