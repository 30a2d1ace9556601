/*
 * Lays out the card form's printing as one vertical stack of page rectangles. appendRecord places
 * a record's form pages at the running y and then its picture pages below them, and pages runs it
 * over the records in order with one shared y, so that no two pages overlap. ranges takes out each
 * page's PrintRange, footerText builds a page's footer from those ranges, and imagesOfRecord lists
 * the picture files that a record's picture fields name.
 */
#include "PrintLayout.h"

#include "FieldType.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString PrintRange::rectText(const QRectF& rect)
{
    // With 'g' and 12 significant digits, 595.2755905511811 becomes "595.275590551" and 5 becomes
    // "5", with no trailing zeros.
    const auto number = [](double value) { return QString::number(value, 'g', 12); };
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QVariantMap PrintRange::toMap() const
{
    // "c" holds the rectangle as text and "r" holds the record's number, counted from 1.
    return {{QStringLiteral("c"), rectText(rect)}, {QStringLiteral("r"), record}};
}

namespace PrintLayout {

void appendRecord(QList<Page>& pages, double& y, int index, const RecordPages& record,
                  const QSizeF& picturePage)
{
    for (const QRectF& rect : record.formPages) {
        Page page;
        // The record's rectangle is moved down by y into the stacked coordinates, and the record
        // number counts from 1, so index 0 gives "r" 1.
        page.range = {rect.translated(0, y), index + 1};
        page.recordIndex = index;
        // Dividing by the scale brings the rectangle back to form units: 0,0,450,600 at scale 0.75
        // gives 0,0,600,800.
        page.formRect = QRectF(rect.topLeft() / record.scale, rect.size() / record.scale);
        page.scale = record.scale;
        pages.append(page);
    }
    // y moves down by formHeight, which the caller has already scaled, and not by the sum of the
    // page rectangles.
    y += record.formHeight;
    // For example, with formHeight 800 and two pictures on pages 770 high, the first picture
    // starts at 805, the second at 1580, and y ends at 2355.
    if (!record.pictures.isEmpty())
        y += kGap;
    for (const QString& picture : record.pictures) {
        Page page;
        page.range = {QRectF(QPointF(0, y), picturePage), index + 1};
        page.recordIndex = index;
        page.picture = picture;
        pages.append(page);
        y += picturePage.height() + kGap;
    }
}

double fitScale(const QSizeF& formSize, const QSizeF& page)
{
    // 1 is returned when the form already fits or is wider than the page: a page 770 high with a
    // form 900 high gives 0.856, but a form 1100 high gives 0.7, which is below kLeastFitScale, so
    // it stays at 1 and is cut into pages.
    if (formSize.height() <= page.height() || formSize.width() > page.width())
        return 1;
    const double scale = page.height() / formSize.height();
    return scale >= kLeastFitScale ? scale : 1;
}

QList<Page> pages(const QList<RecordPages>& records, const QSizeF& picturePage)
{
    QList<Page> out;
    double y = 0;
    // t is the record's index in records, and y carries on from one record to the next.
    for (int t = 0; t < records.size(); ++t)
        appendRecord(out, y, t, records.at(t), picturePage);
    return out;
}

QList<PrintRange> ranges(const QList<Page>& pages)
{
    QList<PrintRange> out;
    out.reserve(pages.size());
    for (const Page& page : pages)
        out.append(page.range);
    return out;
}

QString footerText(int mode, const QList<PrintRange>& ranges, int index)
{
    // An index outside the ranges gives an empty footer; n comes from the record number of the
    // last range.
    if (index < 0 || index >= ranges.size())
        return {};
    return footerText(mode, ranges.at(index).record, ranges.last().record);
}

QString footerText(int mode, int current, int last)
{
    // Mode 0 gives the record wording, and every other mode gives the page wording.
    const char* text = mode == 0 ? "Record %1 of %2" : "Page %1 of %2";
    return QCoreApplication::translate("PrintLayout", text).arg(current).arg(last);
}

QStringList imagesOfRecord(const RecordDict& record, const FieldStructure& structure,
                           const QString& imagesFolder)
{
    QStringList paths;
    const QDir folder(imagesFolder);
    for (const FieldDefinition& field : structure) {
        if (field.type != FieldType::Image)
            continue;
        // Only a picture number names a file: nothing else of a record becomes a path.
        const qint64 imageId = record.value(field.id).toLongLong();
        if (imageId <= 0)
            continue;
        // The file is named by the number alone, with no extension.
        const QString path = folder.filePath(QString::number(imageId));
        if (!QFileInfo::exists(path))
            continue;
        // The "_FR" copy is looked for only when the base file exists, and is taken in its place
        // when present.
        const QString full = path + QStringLiteral("_FR");
        paths.append(QFileInfo::exists(full) ? full : path);
    }
    return paths;
}

} // namespace PrintLayout
