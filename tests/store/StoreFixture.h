#pragma once

#include "DBManager.h"
#include "FieldType.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

// Bundles built from a few lines of SQL in a temporary folder, and direct reads of their file.
namespace storetest {

// `fieldsColumns`: 6, 7 or 8 columns in `fields_table`, as files of different ages have.
QString makeBundle(const QString& parent, const QString& name, int fieldsColumns = 8,
                   qint64 userVersion = 1);

// Runs statements on the bundle's file directly; fails the test when one fails.
void exec(const QString& bundle, const QString& sql);
// The first column of the first row; invalid when there is none.
QVariant query(const QString& bundle, const QString& sql);
// The SQLite type name of that value: "integer", "real", "text", "blob" or "null".
QString queryType(const QString& bundle, const QString& sql);
QStringList columns(const QString& bundle, const QString& table);

// A record to add: one value per field of the structure (the given one or an empty default),
// then the two time entries.
RecordValues recordFor(const DBManager& db, const QHash<qint64, QVariant>& values = {},
                       double created = 1000.5, double modified = 0);
// A change of the given fields.
RecordValues changeFor(const DBManager& db, const QHash<qint64, QVariant>& values);

QImage testPicture(int width = 16, int height = 12, QColor color = Qt::red);
// The default test picture as a PNG file holds it (which the store never writes itself).
QByteArray testPictureAsPng();

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    // A fresh bundle opened by `db`.
    QString openNew(const QString& name = QStringLiteral("Test.cardexo"), int fieldsColumns = 8);
    qint64 addField(const QString& label, FieldType type,
                    const QVariant& structure = QVariantList{});

    std::unique_ptr<QTemporaryDir> dir;
    DBManager db;
    QString bundle;
};

} // namespace storetest
