// use_output_bench CASE BUNDLE FOLDER
//   pdf200      PDF of every record of BUNDLE (200 of a 20-field database) with pictures
//   fullsize50  PDF of every record of BUNDLE (50) with full-size picture pages
//   preview     the print panel's preview: opened, redrawn after one option change, scrolled
//               through (10 and 200 records)
//   table       the table's print panel for every record of BUNDLE (made with 100,000): time
//               until its first page shows, printing to PDF page by page, and the memory above
//               the open database at each stage and after the panel went
//   tableqt     the same panel with Qt's own preview, which draws every page first
// Gives each record of BUNDLE (made by cardexo-make-bundle) a picture first; the PDF goes to
// FOLDER. Prints one line per figure.

#include "AccessoryPrintViewController.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FieldValue.h"
#include "PagePreview.h"
#include "RecordCardPrinter.h"
#include "RecordPrintPanel.h"
#include "RecordTableOutput.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRandomGenerator>

#include <algorithm>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// What the process holds now, in MB.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * 4096 / (1024.0 * 1024.0);
}

int runTable(const QString& bundle, const QString& folder, bool qtPreview)
{
    DatabaseDocument document(bundle);
    if (!document.read())
        return 1;
    const RecordList all = document.store().records().dbData();
    const double open = residentMegabytes();
    std::printf("%s, %d records: open database %.0f MB\n", qtPreview ? "tableqt" : "table",
                int(all.size()), open);
    const QString key = QStringLiteral("bench table print prefs");
    const QString pdf = QDir(folder).filePath(QStringLiteral("table.pdf"));
    {
        QElapsedTimer timer;
        timer.start();
        RecordTableOutput::PanelPrinting printing =
            RecordTableOutput::forPanel(document.store(), all, nullptr);
        if (qtPreview) {
            // As the table printed before it had pages of its own.
            printing.pages = {};
            printing.paint = [&document, &all](QPrinter& printer, const PrintOptions& options) {
                return RecordTableOutput::print(printer, document.store(), all, options);
            };
        }
        auto* panel = new RecordPrintPanel(nullptr, key, false, printing.paint, printing.pages);
        panel->resize(900, 700);
        panel->show();
        if (PagePreview* preview = panel->pagePreview()) {
            while (preview->drawnPages() == 0)
                QApplication::processEvents();
        } else {
            auto* qt = panel->findChild<QPrintPreviewWidget*>();
            while (qt && qt->pageCount() == 0)
                QApplication::processEvents();
        }
        QApplication::processEvents();
        std::printf("  panel with its first page: %.2f s, %d pages, %.0f MB above the open "
                    "database\n",
                    timer.elapsed() / 1000.0, panel->previewPageCount(),
                    residentMegabytes() - open);
        if (!qtPreview) {
            QPrinter printer(QPrinter::ScreenResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPageLayout(panel->printer().pageLayout());
            timer.start();
            const bool ok = printing.paint(printer, panel->options());
            std::printf("  printed to PDF: %.2f s, %s, %lld bytes, %.0f MB above the open "
                        "database\n",
                        timer.elapsed() / 1000.0, ok ? "written" : "FAILED", QFileInfo(pdf).size(),
                        residentMegabytes() - open);
        }
        panel->close();
        delete panel;
    }
    QApplication::processEvents();
    std::printf("  after the panel went: %.0f MB above the open database; peak %.0f MB\n",
                residentMegabytes() - open, peakMegabytes());
    QFile::remove(pdf);
    return 0;
}

QImage photo(int width, int height, int seed)
{
    QImage picture(width, height, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor::fromHsv(seed * 37 % 360, 120, 220));
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 200, 200));
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)),
                            random.bounded(20, 200), random.bounded(20, 200));
    }
    return picture;
}

// Gives every record without a picture one, with a full-resolution copy.
bool addPictures(const QString& bundle)
{
    DBManager store;
    if (!DatabaseDocument::read(store, bundle))
        return false;
    const FieldStructure structure = store.structure().dbStructure();
    const auto photoField = std::find_if(structure.begin(), structure.end(),
                                         [](const auto& f) { return f.type == FieldType::Image; });
    if (photoField == structure.end())
        return false;
    int seed = 0;
    for (const RecordPtr& record : store.records().dbData()) {
        if (record->value(photoField->id).toLongLong() > 0)
            continue;
        ++seed;
        const RecordValues change{FieldValue(
            *photoField, FieldValue::pictureValue(photo(640, 480, seed), photo(1000, 750, seed)))};
        if (!store.records().modifyRecordFields({photoField->id}, change, record->recId))
            return false;
    }
    return true;
}

int run(const QString& which, const QString& bundle, const QString& folder)
{
    if (which == QLatin1String("table") || which == QLatin1String("tableqt"))
        return runTable(bundle, folder, which == QLatin1String("tableqt"));
    if (!addPictures(bundle))
        return 1;
    DatabaseDocument document(bundle);
    if (!document.read())
        return 1;
    const RecordList all = document.store().records().dbData();
    if (which == QLatin1String("preview")) {
        for (int count : {10, 200}) {
            const RecordList some = all.mid(0, count);
            auto printer =
                std::make_shared<RecordCardPrinter>(document, [](const QString&) { return true; });
            QElapsedTimer timer;
            timer.start();
            RecordPrintPanel panel(
                nullptr, QStringLiteral("bench print prefs"), true,
                [&](QPrinter& device, const PrintOptions& options) {
                    return printer->print(device, some, options);
                },
                RecordCardPrinter::previewPages(printer, some));
            panel.resize(900, 700);
            panel.show();
            PagePreview* preview = panel.pagePreview();
            while (preview->drawnPages() == 0)
                QApplication::processEvents();
            const double open = timer.elapsed() / 1000.0;
            // From the change until the pages in view are drawn again: page numbers keep every
            // form's layout, pictures off lays every form out again.
            const auto change = [&](QCheckBox* box) {
                timer.start();
                const int before = preview->drawnPages();
                box->toggle();
                while (preview->drawnPages() == before)
                    QApplication::processEvents();
                QApplication::processEvents();
                return timer.elapsed() / 1000.0;
            };
            const double pageNumbers = change(panel.accessory()->includeRecordNumber());
            const double pictures = change(panel.accessory()->printImages());
            std::printf("preview, %d records: opened in %.2f s; refresh after page numbers %.2f s, "
                        "after pictures %.2f s\n",
                        count, open, pageNumbers, pictures);
            // Then scrolled through every page, a screenful at a time.
            timer.start();
            for (int page = 0; page < panel.previewPageCount(); ++page) {
                preview->scrollToPage(page);
                QApplication::processEvents();
            }
            std::printf("  %d pages; scrolled through all in %.2f s, %d pages kept\n",
                        panel.previewPageCount(), timer.elapsed() / 1000.0,
                        int(preview->keptPages().size()));
        }
        std::printf("peak memory: %.0f MB\n", peakMegabytes());
        return 0;
    }
    RecordCardPrinter printer(document, [](const QString&) { return true; });
    PrintOptions options;
    options.fullSizeImg = which == QLatin1String("fullsize50");
    const QString pdf = QDir(folder).filePath(which + QStringLiteral(".pdf"));
    QElapsedTimer timer;
    timer.start();
    const bool ok = printer.writePdf(pdf, all, options);
    std::printf("%s: %d records, %.2f s, peak memory %.0f MB, %s, %lld bytes\n", qPrintable(which),
                int(all.size()), timer.elapsed() / 1000.0, peakMegabytes(),
                ok ? "written" : "FAILED", QFileInfo(pdf).size());
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(
            stderr,
            "usage: use_output_bench pdf200|fullsize50|preview|table|tableqt BUNDLE FOLDER\n");
        return 2;
    }
    return run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
               QString::fromLocal8Bit(argv[3]));
}
