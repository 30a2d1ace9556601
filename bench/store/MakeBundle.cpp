// Makes a database bundle of N records and 20 fields of mixed types, from the empty database,
// through the store's own operations. Usage: cardexo-make-bundle BUNDLE_PATH N [GROUPS]
// GROUPS plain groups "Group 1" … of up to N / 10 records each are added after.
#include "BenchGroups.h"
#include "Clock.h"
#include "DBManager.h"
#include "FieldType.h"
#include "SQLiteHelper.h"
#include "TemplateBuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <random>

namespace {

// The empty database: the tables every bundle comes with, as the program's templates make them,
// so that a merge of a made bundle copies its pages as it would a bundle of the program's.
bool createEmptyDatabase(const QString& bundle)
{
    // mkpath also creates the bundle folder itself, which the database file then goes into.
    if (!QDir().mkpath(bundle + QStringLiteral("/images")))
        return false;
    SqlConnection db = SQLiteHelper::createDbAtPath(bundle);
    if (!db)
        return false;
    for (const QString& sql : TemplateBuilder::baseSchema())
        if (!SQLiteHelper::executeSql(sql, db))
            return false;
    // The user version is written before the connection is closed. A failed write skips the close
    // and reports failure.
    return SQLiteHelper::setUserVersion(1, db) && SQLiteHelper::closeDatabase(db);
}

// Holds the ids addDbFieldLabel returns for each field. addFields fills them, and the record loop
// uses them as keys of each record's values.
struct Fields {
    qint64 name, city, notes, price, quantity, total, purchased, reminder, updated, category, done,
        email, link, phone, secret, photo, separator, code, weight, rating;
};

// Each field gets the structure its type expects, such as the list of choices for Choose or a map
// for Checkbox and Password. Any negative id makes the whole set-up fail.
bool addFields(DBManager& db, Fields& f)
{
    const QVariantList categories{"Books", "Music", "Films", "Games", "Tools"};
    const QVariantList stars{"*", "**", "***", "****", "*****"};
    struct Add {
        qint64* id;
        const char* label;
        FieldType type;
        QVariant structure;
    };
    const Add adds[] = {
        {&f.name, "Name", FieldType::Main, QVariantList{}},
        {&f.city, "City", FieldType::SmallText, QVariantList{}},
        {&f.notes, "Notes", FieldType::LargeText, QVariantList{120}},
        {&f.price, "Price", FieldType::Number, QVariantList{}},
        {&f.quantity, "Quantity", FieldType::Number, QVariantList{}},
        {&f.total, "Total", FieldType::Calculation, QVariantList{}},
        {&f.purchased, "Purchased", FieldType::Date, QVariantList{true}},
        {&f.reminder, "Reminder", FieldType::Time, QVariantList{true}},
        {&f.updated, "Updated", FieldType::DateTime, QVariantList{true}},
        {&f.category, "Category", FieldType::Choose, categories},
        {&f.done, "Done", FieldType::Checkbox, QVariantMap{{"Caption", "Yes"}}},
        {&f.email, "E-mail", FieldType::Email, QVariantList{}},
        {&f.link, "Link", FieldType::Link, QVariantList{}},
        {&f.phone, "Phone", FieldType::Phone, QVariantList{}},
        {&f.secret, "Password", FieldType::Password, QVariantMap{{"Ask", false}}},
        {&f.photo, "Photo", FieldType::Image, QVariantList{false}},
        {&f.separator, "More", FieldType::Separator, QVariantList{}},
        {&f.code, "Code", FieldType::SmallText, QVariantList{}},
        {&f.weight, "Weight", FieldType::Number, QVariantList{}},
        {&f.rating, "Rating", FieldType::Choose, stars},
    };
    for (const Add& a : adds) {
        *a.id = db.structure().addDbFieldLabel(QString::fromLatin1(a.label), a.type, a.structure);
        if (*a.id < 0)
            return false;
    }
    // The total multiplies price and quantity.
    const Formula total{CalculationToken::field(f.price), CalculationToken::oper('*'),
                        CalculationToken::field(f.quantity)};
    // Total can only get its formula now, because the formula refers to the ids of Price and
    // Quantity, which exist only after the loop.
    return db.structure().setdbFieldLabel(QStringLiteral("Total"), f.total,
                                          CalculationToken::toStructure(total));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: cardexo-make-bundle BUNDLE_PATH N [GROUPS]\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    bool ok = false;
    // N = 0 is accepted and gives a bundle with fields and dates but no records.
    const qint64 count = QByteArray(argv[2]).toLongLong(&ok);
    bool groupsOk = true;
    const int groups = argc == 4 ? QByteArray(argv[3]).toInt(&groupsOk) : 0;
    if (!ok || !groupsOk || count < 0 || groups < 0) {
        std::fprintf(stderr, "N and GROUPS must be whole numbers\n");
        return 2;
    }
    // Refuses an existing path, so nothing is ever written into a bundle already there.
    if (QFileInfo::exists(bundle)) {
        std::fprintf(stderr, "%s exists already\n", argv[1]);
        return 1;
    }
    if (!createEmptyDatabase(bundle)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    DBManager db;
    Fields f{};
    // Opens the file that createEmptyDatabase wrote and closed, then adds the fields through the
    // store.
    if (!db.openDB(bundle) || !addFields(db, f)) {
        std::fprintf(stderr, "cannot set up the fields\n");
        return 1;
    }
    if (!db.datesAndIcon().createGeneralInfoTable()) {
        std::fprintf(stderr, "cannot write the dates\n");
        return 1;
    }

    // The fixed seed makes the same N produce the same values on every run. pick returns a value
    // from 0 to bound − 1 and needs a bound above 0.
    std::mt19937_64 random(20240601);
    const auto pick = [&random](qint64 bound) { return qint64(random() % quint64(bound)); };
    const QStringList cities{"Basel", "Lyon", "Porto", "Graz", "Turku", "Gent", "Bergen"};
    const QStringList words{"blue", "quiet", "paper", "river", "stone", "amber", "light", "north"};
    // The formula is read back from the stored structure, so each Total below is computed from the
    // same formula the field holds.
    const Formula formula = CalculationToken::listFromStructure(
        db.structure().fieldDictionaryForID(f.total)->structure);
    // Read once. Each record's creation time is count − done before it, so with N = 3 they are now
    // − 3, now − 2 and now − 1, rising with record order.
    const double now = Clock::now();

    constexpr qint64 kBatch = 5000; // records per transaction
    // done is advanced only by the inner loop. N = 12,000 gives batches of 5,000, 5,000 and 2,000.
    for (qint64 done = 0; done < count;) {
        QList<RecordValues> batch;
        for (qint64 i = 0; i < kBatch && done < count; ++i, ++done) {
            // Price is text from 0.00 to 999.99 with two decimals; Quantity runs from 1 to 20.
            const QString price = QString::number(double(pick(100000)) / 100.0, 'f', 2);
            const QString quantity = QString::number(1 + pick(20));
            QString notes;
            for (int w = 0; w < 8; ++w)
                notes += words.at(pick(words.size())) + QLatin1Char(' ');
            const qint64 day = 1500000000 + pick(200000000);
            // Values are keyed by field id. Total receives price and quantity under their ids
            // written as text. Category gets 0 to 4, while Rating gets pick(5) − 1, from −1 to 3.
            QHash<qint64, QVariant> values{
                {f.name, QStringLiteral("Item %1").arg(done + 1)},
                {f.city, cities.at(pick(cities.size()))},
                {f.notes, notes.trimmed()},
                {f.price, price},
                {f.quantity, quantity},
                {f.total, CalculationStore::calcExpression(
                              formula, {{QString::number(f.price), price},
                                        {QString::number(f.quantity), quantity}})},
                {f.purchased, QString::number(day)},
                {f.reminder, QString::number(pick(86400))},
                {f.updated, QVariantList{QString::number(day), QString::number(day)}},
                {f.category, pick(5)},
                {f.done, QString::number(pick(2))},
                {f.email, QStringLiteral("person%1@example.org").arg(pick(100000))},
                {f.link, QStringLiteral("www.example.org/%1").arg(pick(100000))},
                {f.phone, QStringLiteral("+41 %1").arg(100000000 + pick(900000000))},
                {f.secret, QStringLiteral("pw%1").arg(pick(1000000))},
                {f.photo, QVariantList{0}},
                {f.separator, QString()},
                {f.code, QString::number(pick(1 << 30), 16)},
                {f.weight, QString::number(double(pick(10000)) / 10.0)},
                {f.rating, pick(5) - 1},
            };
            // Records 0, 1000, 2000 and so on replace Photo's value with a small picture filled
            // with one random hue, which gives 100 pictures for N = 100,000.
            if (done % 1000 == 0) { // a few pictures
                QImage picture(64, 48, QImage::Format_RGB32);
                picture.fill(QColor::fromHsv(int(pick(360)), 200, 220));
                values.insert(f.photo, FieldValue::pictureValue(picture));
            }
            // Values go in the order of dbStructure, not the order of adds. The creation and
            // modification times come after all the fields.
            RecordValues record;
            for (const FieldDefinition& field : db.structure().dbStructure())
                record.append({field, values.value(field.id)});
            record.append(FieldValue::creationTime(now - double(count - done)));
            record.append(FieldValue::modificationTime(0));
            batch.append(std::move(record));
        }
        // One call per batch.
        if (!db.records().addRecordsToDb(batch)) {
            std::fprintf(stderr, "cannot add records\n");
            return 1;
        }
    }
    // Written once, after the last batch.
    if (!db.datesAndIcon().setEditDate(QDateTime::currentDateTimeUtc())) {
        std::fprintf(stderr, "cannot write the edit date\n");
        return 1;
    }
    // A second DBManager is used because db never loaded its records, and addPlainGroups picks
    // members from dbData. With N = 5, count / 10 is 0, so std::max keeps at least one member per
    // group.
    if (groups > 0) {
        DBManager grouped;
        if (!grouped.openDB(bundle) || !grouped.records().loadDbData() ||
            !benchgroups::addPlainGroups(grouped, groups, std::max<qint64>(1, count / 10))) {
            std::fprintf(stderr, "cannot add the groups\n");
            return 1;
        }
    }
    std::printf("%lld records in %s\n", static_cast<long long>(count), argv[1]);
    return 0;
}
