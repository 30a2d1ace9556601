// The Use section's answer to selecting every record and to a group switch with every record
// selected, on a copy of a large bundle with two plain groups of half its records (at most
// 50,000) each: Ctrl+A
// in the record table and in the card list, each up to the list drawn again, then the switch to
// a group up to its list drawn. HOME and the XDG folders point at a temporary folder.
// Usage: select_all_bench BUNDLE_PATH [ROUNDS]
#include "BenchGroups.h"
#include "DatabaseDocument.h"
#include "SectionBenchHost.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

// Milliseconds until the work is done, the events it posted handled and the list drawn.
double drawnMs(QAbstractItemView* list, const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents();
    list->viewport()->repaint();
    return double(timer.nsecsElapsed()) / 1e6;
}

void pressSelectAll(QAbstractItemView* list)
{
    list->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(list, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier, QStringLiteral("a"));
    QApplication::sendEvent(list, &release);
}

bool prepare(const QString& source, const QString& copy)
{
    if (!QDir().mkpath(copy + QStringLiteral("/images")) ||
        !QFile::copy(source + QStringLiteral("/database.db"),
                     copy + QStringLiteral("/database.db")))
        return false;
    DBManager db;
    if (!db.openDB(copy) || !db.records().loadDbData())
        return false;
    // Half the records each, up to the members a group's stored list holds.
    return benchgroups::addPlainGroups(
        db, 2, std::min<qsizetype>(db.records().dbData().size() / 2, 50000));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(name, home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: select_all_bench BUNDLE_PATH [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    const QString copy = home.filePath(QStringLiteral("Grouped.cardexo"));
    if (!prepare(QString::fromLocal8Bit(argv[1]), copy)) {
        std::fprintf(stderr, "cannot prepare the copy of %s\n", argv[1]);
        return 1;
    }

    SectionBenchHost host;
    DatabaseDocument document(copy);
    if (!document.read())
        return 1;
    UseSectionController section(host, document);
    host.window.layout()->addWidget(section.view());
    section.loadDocument(&document);
    host.window.show();
    QApplication::processEvents();
    const qsizetype all = document.store().records().dbData().size();
    const qsizetype members = document.store().groupTable().groups().at(0).records.size();
    std::printf("%lld records, groups of %lld\n", qlonglong(all), qlonglong(members));

    for (const bool table : {true, false}) {
        if (table)
            section.showDBAsTable();
        else
            section.showDBAsCard();
        QApplication::processEvents();
        QAbstractItemView* list =
            table ? static_cast<QAbstractItemView*>(section.recordTable()) : section.cardList();
        std::vector<double> selectAll, toGroup;
        for (int r = 0; r < rounds; ++r) {
            section.selectGroupPosition(0);
            section.selectRows({0});
            QApplication::processEvents();
            selectAll.push_back(drawnMs(list, [&] { pressSelectAll(list); }));
            if (section.selectedRows().size() != all) {
                std::fprintf(stderr, "Ctrl+A selected %lld of %lld records\n",
                             qlonglong(section.selectedRows().size()), qlonglong(all));
                return 1;
            }
            toGroup.push_back(drawnMs(list, [&] { section.selectGroupPosition(1); }));
            if (section.listedRecords().size() != members) {
                std::fprintf(stderr, "the group lists %lld of %lld records\n",
                             qlonglong(section.listedRecords().size()), qlonglong(members));
                return 1;
            }
        }
        std::printf("%s: Ctrl+A to drawn %.1f ms; switch to a group with all selected %.1f ms\n",
                    table ? "record table" : "card list", medianMs(selectAll), medianMs(toGroup));
    }
    return 0;
}
