// Times the card form over a bundle of 100 fields (long texts, 10 pictures, 10 dates): the first
// show, moving from record to record, and taking a large photo into a picture field.
//   record_views_bench TEMPLATE_DB [RECORDS] [--first-show-only]
// TEMPLATE_DB is the built "db models/None.db"; the bundle is made in a temporary folder.
#include "Alert.h"
#include "DBManager.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "FieldsView.h"
#include "PictureFieldEditor.h"
#include "ProgramEntry.h"
#include "RecordFormController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>

namespace {

QImage photo(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(seed * 37 % 360, 120, 220));
    for (int i = 0; i < 40; ++i)
        painter.fillRect((i * 97) % width, (i * 53) % height, width / 7, height / 9,
                         QColor::fromHsv((seed + i) * 23 % 360, 200, 160));
    return image;
}

// CPU time in ms: the wall times swing with the machine's load, these far less.
double cpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QImageReader::setAllocationLimit(ProgramEntry::kPictureAllocationLimitMB);
    Alert::TestHook::enable(); // an alert must not wait for a person here
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: record_views_bench TEMPLATE_DB [RECORDS] [--first-show-only]\n");
        return 2;
    }
    const int records = argc > 2 ? std::atoi(argv[2]) : 30;
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Bench.cardexo"));
    QDir().mkpath(bundle + QStringLiteral("/images"));
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), bundle + QStringLiteral("/database.db"))) {
        std::fprintf(stderr, "cannot copy the template\n");
        return 1;
    }
    QFile(bundle + QStringLiteral("/database.db"))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    DBManager store;
    if (!store.openDB(bundle))
        return 1;
    // 99 more fields: 10 pictures, 10 dates, 20 large texts, the rest small texts and numbers.
    for (int i = 1; i < 100; ++i) {
        FieldType type = i % 2 ? FieldType::SmallText : FieldType::Number;
        if (i <= 10)
            type = FieldType::Image;
        else if (i <= 20)
            type = FieldType::Date;
        else if (i <= 40)
            type = FieldType::LargeText;
        if (store.structure().addDbFieldLabel(QStringLiteral("Field %1").arg(i), type,
                                              type == FieldType::Date
                                                  ? QVariant(QVariantList{false})
                                                  : QVariant(QVariantList{})) < 0) {
            std::fprintf(stderr, "cannot add a field\n");
            return 1;
        }
    }
    const QString longText =
        QStringLiteral("A long text that wraps over several lines. ").repeated(12);
    for (int r = 0; r < records; ++r) {
        RecordValues values;
        for (const FieldDefinition& field : store.structure().dbStructure()) {
            QVariant value;
            switch (field.type) {
            case FieldType::Image:
                value = FieldValue::pictureValue(photo(320, 240, r + int(field.id)));
                break;
            case FieldType::Date:
                value = 1.7e9 + r * 86400.0;
                break;
            case FieldType::Number:
                value = QString::number(r * 1.5 + double(field.id));
                break;
            default:
                value = longText.left(40 + (r * 13 + int(field.id)) % longText.size());
            }
            values.append(FieldValue(field, value));
        }
        values.append(FieldValue::creationTime(1.7e9));
        values.append(FieldValue::modificationTime(0));
        if (store.records().addRecordToDb(values) < 0) {
            std::fprintf(stderr, "cannot add record %d\n", r);
            return 1;
        }
    }

    // As in the program: the form in a scroll area, 900 x 700 of it on screen.
    QScrollArea window;
    window.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    window.resize(900, 700);
    auto* viewPointer = new FieldsView;
    FieldsView& view = *viewPointer;
    view.resize(900 - window.verticalScrollBar()->sizeHint().width() - 2, 700);
    window.setWidget(viewPointer);
    // The program shows a form with the focus on its card list, outside the editors; a window
    // shown with no focus would hand it to an editor, and a date editor opens its edit mode.
    window.setFocusPolicy(Qt::StrongFocus);
    window.setFocus();
    QUndoStack undo;
    // The form shows the database as the program opens it: a document over the bundle.
    DatabaseDocument document(bundle);
    if (!document.read()) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(bundle));
        return 1;
    }
    RecordFormController controller(document, &view, &undo, [](const QString&) { return true; });
    const QList<qint64> ids = document.store().records().recordIDs();

    const double mainCpuBefore = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double allCpuBefore = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer timer;
    timer.start();
    controller.load(ids.first());
    const double built = timer.nsecsElapsed() / 1e6;
    controller.showRecord(ids.first());
    const double filled = timer.nsecsElapsed() / 1e6;
    window.show();
    QApplication::processEvents();
    const double firstShow = timer.nsecsElapsed() / 1e6;
    const double mainCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - mainCpuBefore;
    const double allCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - allCpuBefore;
    // For profiling the first show alone.
    if (argc > 3 && qstrcmp(argv[3], "--first-show-only") == 0) {
        std::printf("first show of the form: %.1f ms: editors built %.1f, first record %.1f, "
                    "shown %.1f; CPU %.1f ms on the main thread, %.1f ms in all\n",
                    firstShow, built, filled - built, firstShow - filled, mainCpu, allCpu);
        return 0;
    }

    std::vector<double> moves;
    std::vector<double> updates; // the form's update and layout, without the painting
    for (int round = 0; round < 3; ++round) {
        for (qint64 id : ids) {
            timer.restart();
            controller.showRecord(id);
            updates.push_back(timer.nsecsElapsed() / 1e6);
            QApplication::processEvents();
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
    }

    const QString bigPhoto = dir.filePath(QStringLiteral("photo.jpg"));
    photo(8000, 6000, 7).save(bigPhoto, "JPEG", 90);
    double take = -1;
    for (FieldEditor* editor : controller.form().editors()) {
        if (auto* picture = dynamic_cast<PictureFieldEditor*>(editor)) {
            std::optional<bool> read;
            QObject::connect(picture, &PictureFieldEditor::pictureRead,
                             [&read](bool taken) { read = taken; });
            timer.restart();
            picture->takeImageFromFile(bigPhoto);
            while (!read)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            take = *read ? timer.nsecsElapsed() / 1e6 : -1;
            break;
        }
    }

    std::printf("fields %lld, records %d\n",
                static_cast<long long>(store.structure().dbStructure().size()), records);
    std::printf("first show of the form: %.1f ms (goal < 300 ms): editors built %.1f, first record "
                "%.1f, shown %.1f; CPU %.1f ms on the main thread, %.1f ms in all (the read-ahead "
                "of the next pictures included)\n",
                firstShow, built, filled - built, firstShow - filled, mainCpu, allCpu);
    std::printf("next record, median of %zu: %.1f ms (goal < 30 ms); update and layout alone "
                "%.1f ms (the form is %d x %d, %d x %d of it shown)\n",
                moves.size(), median(moves), median(updates), view.width(), view.height(),
                window.viewport()->width(), window.viewport()->height());
    std::printf("8000 x 6000 JPEG into a picture field: %.1f ms (goal < 1000 ms)\n", take);
    return 0;
}
