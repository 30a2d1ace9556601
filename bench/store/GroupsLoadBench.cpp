// Times openDB + loadDbData of one bundle without groups and with 10 plain groups of 5,000
// members and 5 smart groups of two rules each. The bundle is copied first; the original is not
// changed. Usage: store_groups_bench BUNDLE_PATH [ROUNDS]
#include "BenchGroups.h"
#include "DBManager.h"
#include "SmartRuleOperators.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace SmartRuleOperators;
using benchgroups::ruleOn;

namespace {

// The smart groups below are created with positions from kPlainGroups on, so they follow the plain
// groups, which take positions 0 to 9.
constexpr int kPlainGroups = 10;
// An upper bound only: addPlainGroups gives group g every tenth record from index g on. A
// 100,000-record bundle yields 10,000 candidates per group, cut to 5,000; a 30,000-record bundle
// yields just 3,000 per group.
constexpr int kMembers = 5000;

// Returns -1 when opening or loading fails, which main treats as fatal. The DBManager is built
// before the timer starts, so only openDB and loadDbData are timed.
double timeLoad(const QString& bundle, qsizetype* groups)
{
    DBManager db;
    QElapsedTimer timer;
    timer.start();
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return -1;
    // Taken before the group count is read, so that lookup stays out of the figure.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    *groups = db.groupTable().groups().size();
    return seconds;
}

// Records must be loaded before addPlainGroups, which picks members from dbData. Stops at the
// first failed write, and the groups written before it stay in the copy.
bool addGroups(const QString& bundle)
{
    DBManager db;
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return false;
    if (!benchgroups::addPlainGroups(db, kPlainGroups, kMembers))
        return false;
    // A fixed instant, so this rule selects the same records on every run.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    // Each entry pairs two rules with the int passed as the last argument of createSmartGroup. A
    // label the bundle lacks turns into SmartRule::defaultRule(), so a group is still created.
    const QList<QPair<QList<SmartRule>, int>> smart{
        {{ruleOn(db, "City", kContains, "o"), ruleOn(db, "Price", kIsGreater, "500")}, 0},
        {{ruleOn(db, "Notes", kContains, "river"), ruleOn(db, "Done", kChecked, {})}, 1},
        {{ruleOn(db, "Category", kIs, 2),
          ruleOn(db, "Quantity", kIsBetween, QVariantList{"5", "10"})},
         0},
        {{ruleOn(db, "Purchased", kIsGreater, since), ruleOn(db, "Name", kBeginsWith, "item 1")},
         0},
        {{ruleOn(db, "Rating", kIsNot, 0), ruleOn(db, "City", kTextIsEqualTo, "basel")}, 1},
    };
    for (qsizetype s = 0; s < smart.size(); ++s) {
        if (!db.smartGroups().createSmartGroup(QStringLiteral("Smart %1").arg(s + 1),
                                               smart.at(s).first, kPlainGroups + s,
                                               smart.at(s).second))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: store_groups_bench BUNDLE_PATH [ROUNDS]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    // atoi gives 0 for text that is not a number, and std::max raises that to one round. Without
    // the argument there are 3 rounds.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("Plain.cardexo"));
    const QString grouped = dir.filePath(QStringLiteral("Grouped.cardexo"));
    // Only database.db and an empty images folder go into each copy; the source's pictures are not
    // copied.
    for (const QString& copy : {plain, grouped}) {
        if (!QDir().mkpath(copy + QStringLiteral("/images")) ||
            !QFile::copy(source + QStringLiteral("/database.db"),
                         copy + QStringLiteral("/database.db"))) {
            std::fprintf(stderr, "cannot copy %s\n", argv[1]);
            return 1;
        }
    }
    // The groups are deleted from the plain copy, so it has none even when the source bundle was
    // made with GROUPS. The grouped copy keeps any such groups and adds its own on top.
    DBManager clear;
    if (!clear.openDB(plain) || !clear.records().loadDbData() ||
        !clear.groupTable().deleteAllGroups() || !addGroups(grouped)) {
        std::fprintf(stderr, "cannot prepare the copies of %s\n", argv[1]);
        return 1;
    }

    double without = 1e9;
    double with = 1e9;
    qsizetype groupsWithout = 0;
    qsizetype groupsWith = 0;
    // Each round loads both copies one after the other. Keeping the minimum of each gives the
    // best-of figures.
    for (int r = 0; r < rounds; ++r) {
        const double a = timeLoad(plain, &groupsWithout);
        const double b = timeLoad(grouped, &groupsWith);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "cannot load the copies of %s\n", argv[1]);
            return 1;
        }
        without = std::min(without, a);
        with = std::min(with, b);
    }
    // The share is relative to the load without groups: 2.000 s without and 2.100 s with prints
    // 5.0 %.
    std::printf("openDB+loadDbData best of %d: %lld groups %.3f s, %lld groups %.3f s; groups "
                "add %.1f %%\n",
                rounds, static_cast<long long>(groupsWithout), without,
                static_cast<long long>(groupsWith), with, (with - without) / without * 100.0);
    return 0;
}
