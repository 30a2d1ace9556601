// The library of many databases: time to the first paint of the main window, and memory.
//
//   library_bench make N    makes N bundles, each with an icon and a background picture, in the
//                           data folder of $XDG_DATA_HOME
//   library_bench measure   starts the main window with the library over that folder and
//                           reports the time to its first paint and the memory; every time is
//                           from the start of the process (CARDEXO_BENCH_STARTED, the launching
//                           shell's $EPOCHREALTIME; without it the kernel's start time, to its
//                           clock tick)
//
// The library deletes every entry of `Databases` that is not a bundle, so both refuse to run
// unless $XDG_DATA_HOME lies below /tmp. run_bench.sh makes such a folder and runs both steps.
#include "DBList.h"
#include "DBListModel.h"
#include "DBManager.h"
#include "FolderPaths.h"
#include "MainController.h"
#include "OpenSectionController.h"
#include "Pictures.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "ShellServices.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QListView>
#include <QMainWindow>
#include <QPainter>
#include <QTimer>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

bool exec(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", sql, error ? error : "");
    sqlite3_free(error);
    return ok;
}

QImage picture(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, width, height);
    g.setColorAt(0, QColor::fromHsv((seed * 37) % 360, 120, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 37 + 120) % 360, 160, 120));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    for (int i = 0; i < 40; ++i)
        p.drawEllipse(QPoint((i * 97 + seed * 13) % width, (i * 53 + seed * 7) % height), 40, 40);
    return image;
}

// A bundle as the store reads it, then its icon through the store and its background picture
// as the appearance settings keep it (a TIFF blob, mode 2).
bool makeBundle(const QString& path, int seed, const QByteArray& background)
{
    if (!QDir().mkpath(path + QStringLiteral("/images")))
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open((path + QStringLiteral("/database.db")).toUtf8().constData(), &db) !=
        SQLITE_OK)
        return false;
    bool ok =
        exec(db, "CREATE TABLE fields_table (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "field_name, field_type, field_structure, length, order_index, "
                 "listViewColInfo DEFAULT 0, adjacent DEFAULT -1)") &&
        exec(db, "CREATE TABLE data_table (id INTEGER PRIMARY KEY, create_date, edit_date)") &&
        exec(db, "CREATE TABLE general_info (creation, edit, sync)") &&
        exec(db, QStringLiteral("INSERT INTO general_info VALUES (%1, %2, 0)")
                     .arg(1.7e9 + seed)
                     .arg(1.7e9 + seed * 60)
                     .toUtf8()
                     .constData()) &&
        exec(db, "PRAGMA user_version = 1");
    sqlite3_close(db);
    DBManager store;
    ok = ok && store.openDB(path) && store.datesAndIcon().setIcon(picture(128, 128, seed));
    if (!ok)
        return false;
    sqlite3_open((path + QStringLiteral("/database.db")).toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE layout_info SET background_mode = 2, bkg_img = ?, bkg_length = ?",
                       -1, &stmt, nullptr);
    sqlite3_bind_blob(stmt, 1, background.constData(), int(background.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(stmt, 2, background.size());
    ok = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return ok;
}

// Milliseconds since this process was started, the loading of its libraries and the making of
// the application included.
double sinceStartMs()
{
    bool given = false;
    const double started = qEnvironmentVariable("CARDEXO_BENCH_STARTED").toDouble(&given);
    if (given) {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        return std::chrono::duration<double, std::milli>(now).count() - started * 1e3;
    }
    // Field 22 of /proc/self/stat, after the command name in parentheses.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double startTicks = fields.value(19).toDouble();
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (double(now.tv_sec) + double(now.tv_nsec) / 1e9 -
            startTicks / double(sysconf(_SC_CLK_TCK))) *
           1e3;
}

double megabytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

int make(int count)
{
    const QString folder = FolderPaths::databasesPath();
    QDir().mkpath(folder);
    // One background of the size the appearance panel keeps (shorter side 1600), stored as TIFF.
    const QByteArray background = Pictures::encodeTiff(picture(2133, 1600, 1));
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("Database %1.cardexo").arg(i));
        if (!makeBundle(path, i, background)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("made %d bundles in %s (background %.1f MiB each)\n", count, qPrintable(folder),
                background.size() / (1024.0 * 1024.0));
    return 0;
}

// Notes the first paint of a widget.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QTimer::singleShot(0, qApp, [] { qApp->quit(); }); // after this paint has finished
        }
        return false;
    }
    bool painted = false;
};

int measure()
{
    const double made = sinceStartMs();
    Settings::instance().setValue(SettingsKey::Sorting, 2);
    // The version check of a long run asks this machine's discard port, never the web.
    Settings::instance().setValue(SettingsKey::VersionCheckURL,
                                  QStringLiteral("http://127.0.0.1:9/version.xml"));
    ShellServices services;
    services.makeLibraryController = [](MainController& owner, QWidget* container) {
        return std::unique_ptr<OpenSectionInterface>(
            std::make_unique<OpenSectionController>(container, &owner, &owner));
    };
    MainController controller(services);
    controller.buildInterface();
    auto* library = dynamic_cast<OpenSectionController*>(controller.openSectionController());
    if (!library) {
        std::fprintf(stderr, "no library\n");
        return 1;
    }
    const double listed = sinceStartMs();
    FirstPaint first;
    library->dbList()->viewport()->installEventFilter(&first);
    controller.launchFinished();
    qApp->exec();
    const double painted = sinceStartMs();
    const double paintedRss = megabytes("VmRSS:");
    // The pictures follow the first paint: first those of the tiles in sight, then the rest.
    DBList* grid = library->dbList();
    auto inSightPending = [&] {
        for (int row = 0; row < library->library().count(); ++row) {
            const QRect tile = grid->visualRect(library->model()->index(row));
            if (tile.intersects(grid->viewport()->rect()) &&
                !library->library().at(row)->picturesLoaded)
                return true;
        }
        return false;
    };
    while (inSightPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double inSight = sinceStartMs();
    while (library->picturesPending())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double pictures = sinceStartMs();
    QCoreApplication::processEvents();
    std::printf("databases %d  (from the start of the process) application made %.0f ms  listed "
                "%.0f ms  first paint of the main window %.0f ms (RSS %.1f "
                "MiB)  pictures of the tiles in sight %.0f ms  every picture %.0f ms  RSS %.1f "
                "MiB  peak RSS %.1f MiB\n",
                library->model()->rowCount(), made, listed, painted, paintedRss, inSight, pictures,
                megabytes("VmRSS:"), megabytes("VmHWM:"));
    return first.painted ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (!data.startsWith(QStringLiteral("/tmp/")) || data.contains(QStringLiteral(".."))) {
        std::fprintf(stderr, "XDG_DATA_HOME must be a folder below /tmp (see run_bench.sh)\n");
        return 2;
    }
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarsel"));
    QCoreApplication::setApplicationName(QStringLiteral("Cardexo"));
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == QLatin1String("make") && argc > 2)
        return make(std::atoi(argv[2]));
    if (mode == QLatin1String("measure"))
        return measure();
    std::fprintf(stderr, "usage: library_bench make N | library_bench measure\n");
    return 2;
}
