// Times the group commands on a copy of a bundle with 20 plain groups of 5,000 members and 5
// smart groups of 3 rules: the Group menu of 1,000 selected records, the rule sheet opened on a
// database of 100 fields, and a smart-group edit beside the store's own matching of the same
// rules, and switching the selected group in the Use section. HOME and the XDG folders point at a
// temporary folder. Usage: use_groups_bench BUNDLE_PATH [ROUNDS] [switch]
// With "switch", only the plain groups are made and only their switch is timed (for bundles of a
// million records, where the other parts take minutes).
#include "BenchGroups.h"
#include "CriterionTree.h"
#include "DatabaseDocument.h"
#include "GroupCommands.h"
#include "SectionBenchHost.h"
#include "SmartRuleOperators.h"
#include "UseSectionContext.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace SmartRuleOperators;
using benchgroups::ruleOn;

namespace {

// The smart groups come right after the plain ones, so this is also the group index of the first
// smart group.
constexpr int kPlainGroups = 20;
constexpr int kMembers = 5000;
// The selected rows are 0, 7, 14, … up to 6,993, so the bundle needs at least 6,994 records.
constexpr int kSelected = 1000;

// A UseSectionContext with no shown section: the selection and the group position are plain
// members, and the commands read them back through the overrides.
class BenchSection : public UseSectionContext {
public:
    explicit BenchSection(const QString& bundle) : document_(bundle) {}
    bool load() { return document_.read(); }
    DatabaseDocument& document() override { return document_; }
    QWidget* hostWindow() const override { return const_cast<QWidget*>(&window_); }
    // Position 0 lists every record, and position p from 1 to the number of groups lists group
    // p−1, so position 3 gives groups.at(2); any other position falls back to every record.
    const RecordList& listedRecords() const override
    {
        const GroupList& groups = document_.store().groupTable().groups();
        if (position_ >= 1 && position_ <= groups.size())
            return groups.at(position_ - 1).records;
        return document_.store().records().dbData();
    }
    RowSelection selectedRows() const override { return rows_; }
    // Each selected row is an index into the current listing, so the rows must be valid for the
    // selected group position.
    RecordList selectedRecords() const override
    {
        RecordList records;
        for (int row : rows_)
            records.append(listedRecords().at(row));
        return records;
    }
    void selectRows(const RowSelection& rows) override { rows_ = rows; }
    int selectedGroupPosition() const override { return position_; }
    void selectGroupPosition(int position) override { position_ = position; }
    bool isTableViewShown() const override { return false; }
    void commitPendingEdit() override {}
    // Every access-code question is answered yes, so the commands run on without a dialog.
    bool askAccessCodeWithInfoText(const QString&) override { return true; }

private:
    DatabaseDocument document_;
    QWidget window_;
    RowSelection rows_;
    int position_ = 0;
};

// Returns the fastest of the rounds in milliseconds; main always passes at least one round, so the
// 1e9 start value never comes back.
double bestOf(int rounds, const std::function<void()>& work)
{
    double best = 1e9;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

// Five lists of three rules each, on fields named in the bundle; addGroups turns each list into
// one smart group, in this order.
QList<QList<SmartRule>> smartRules(const DBManager& db)
{
    // A fixed moment, so the Purchased rule picks the same records on every run.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(1600000000, Qt::UTC);
    return {
        {ruleOn(db, "City", kContains, "o"), ruleOn(db, "Price", kIsGreater, "500"),
         ruleOn(db, "Done", kChecked, {})},
        {ruleOn(db, "Notes", kContains, "river"), ruleOn(db, "Done", kChecked, {}),
         ruleOn(db, "Name", kBeginsWith, "item")},
        {ruleOn(db, "Category", kIs, 2),
         ruleOn(db, "Quantity", kIsBetween, QVariantList{"5", "10"}),
         ruleOn(db, "City", kDoesNotContain, "x")},
        {ruleOn(db, "Purchased", kIsGreater, since), ruleOn(db, "Name", kBeginsWith, "item 1"),
         ruleOn(db, "Price", kIsLesser, "900")},
        {ruleOn(db, "Rating", kIsNot, 0), ruleOn(db, "City", kTextIsEqualTo, "basel"),
         ruleOn(db, "Weight", kIsGreater, "1")},
    };
}

bool addGroups(const QString& bundle, bool plainOnly)
{
    DBManager db;
    if (!db.openDB(bundle) || !db.records().loadDbData())
        return false;
    // Two groups for the switch alone, so that even 10,000 records give 5,000 members each.
    if (!benchgroups::addPlainGroups(db, plainOnly ? 2 : kPlainGroups, kMembers))
        return false;
    if (plainOnly)
        return true;
    const QList<QList<SmartRule>> smart = smartRules(db);
    for (qsizetype s = 0; s < smart.size(); ++s) {
        // Smart group s goes to index kPlainGroups + s, so with 20 plain groups the five smart
        // groups take indexes 20 to 24.
        if (!db.smartGroups().createSmartGroup(QStringLiteral("Smart %1").arg(s + 1), smart.at(s),
                                               kPlainGroups + s, 0))
            return false;
    }
    return true;
}

// A bundle of 100 fields of the tested types, without records.
bool makeWideBundle(const QString& bundle, const QString& source)
{
    if (!QDir().mkpath(bundle + QStringLiteral("/images")) ||
        !QFile::copy(source + QStringLiteral("/database.db"),
                     bundle + QStringLiteral("/database.db")))
        return false;
    DBManager db;
    if (!db.openDB(bundle))
        return false;
    // Fields are added from the current count up to 100, taking the types in turn: field 12 wraps
    // back to the first entry. A copy that already has 100 fields gets none.
    const int types[] = {1, 2, 3, 4, 5, 6, 8, 11, 14, 15, 16, 18};
    for (int i = int(db.structure().dbStructure().size()); i < 100; ++i) {
        const auto type = FieldType(types[i % std::size(types)]);
        // Only Choose fields get a list of four options; every other type gets an empty list.
        const QVariant structure = type == FieldType::Choose
                                       ? QVariant(QVariantList{"One", "Two", "Three", "Four"})
                                       : QVariantList{};
        if (db.structure().addDbFieldLabel(QStringLiteral("Field %1").arg(i), type, structure) < 0)
            return false;
    }
    return true;
}

// For an even count this takes the upper of the two middle values: with 4 values it is the third
// smallest.
double medianMs(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Median time of selecting each group position in the real Use section, from the previous one,
// until the list holds that group's records and one of them is selected; -1 when it never does.
double switchMs(UseSectionController& section, const QList<int>& positions, int rounds)
{
    const DBManager& store = section.document().store();
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        for (int position : positions) {
            QElapsedTimer timer;
            timer.start();
            section.selectGroupPosition(position);
            QApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            // The check runs after the timer is read, so it is not part of the time. Positions
            // start at 1, so position p checks group p−1.
            const RecordList& expected = store.groupTable().groups().at(position - 1).records;
            // A switch fails when the list holds another number of records than the group, or when
            // a group with members has no selected row.
            if (section.listedRecords().size() != expected.size() ||
                (!expected.isEmpty() && section.selectedRows().isEmpty()))
                return -1;
            times.push_back(ms);
        }
    }
    return medianMs(times);
}

} // namespace

int main(int argc, char** argv)
{
    // The variables are set before the application object exists, so any settings or caches it
    // reads or writes land in the temporary folder.
    QTemporaryDir home;
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        setenv(name, home.path().toLocal8Bit().constData(), 1);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: use_groups_bench BUNDLE_PATH [ROUNDS]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    // A missing or non-numeric count gives atoi 0, which is raised to one round.
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const bool switchOnly = argc > 3 && QByteArray(argv[3]) == "switch";
    const QString grouped = home.filePath(QStringLiteral("Grouped.cardexo"));
    const QString wide = home.filePath(QStringLiteral("Wide.cardexo"));
    // The wide bundle is copied from the grouped database after its groups are added.
    if (!QDir().mkpath(grouped + QStringLiteral("/images")) ||
        !QFile::copy(source + QStringLiteral("/database.db"),
                     grouped + QStringLiteral("/database.db")) ||
        !addGroups(grouped, switchOnly) || (!switchOnly && !makeWideBundle(wide, grouped))) {
        std::fprintf(stderr, "cannot prepare the copies of %s\n", argv[1]);
        return 1;
    }

    if (!switchOnly) {
        BenchSection section(grouped);
        if (!section.load())
            return 1;
        GroupCommands commands(section);
        const DBManager& store = section.document().store();
        std::printf("%lld records, %lld groups\n",
                    static_cast<long long>(store.records().dbData().size()),
                    static_cast<long long>(store.groupTable().groups().size()));

        QList<int> rows;
        // With group position 0 these rows index all records, which spreads the selection across
        // the table.
        for (int i = 0; i < kSelected; ++i)
            rows.append(i * 7);
        section.selectRows(rows);
        // Each round builds a new menu and deletes it, so menus do not pile up over the rounds.
        const double menu = bestOf(rounds, [&] { delete commands.recordGroupMenu(); });
        std::printf("Group menu of %d selected records: %.1f ms (goal 50 ms)\n", kSelected, menu);

        // The edit of a smart group: the store's write and matching, then the refresh.
        const qint64 smartIndex = kPlainGroups;
        DBManager own; // the store's own steps, on an object of their own
        if (!DatabaseDocument::read(own, grouped))
            return 1;
        // addGroups made a smart group at this index, because this part is skipped when only plain
        // groups were made. The rules are read once, before any timing.
        const QList<SmartRule> rules =
            *own.smartGroups().rulesArrayForSmartGroupAtIndex(smartIndex);
        const double matching =
            bestOf(rounds, [&] { own.smartGroups().rebuildSmartGroupAtIndex(smartIndex); });
        // Position is index + 1, because position 0 is every record; the shown group is then the
        // smart group being edited.
        section.selectGroupPosition(int(smartIndex) + 1);
        double edit = 1e9;
        for (int r = 0; r < rounds; ++r) {
            // Only the close handler is timed; renameGroupAt and setRules prepare the sheet
            // outside the timer.
            RuleViewManager* sheet = commands.ruleManager();
            commands.renameGroupAt(int(smartIndex) + 1);
            sheet->setRules(rules);
            QElapsedTimer timer;
            timer.start();
            commands.ruleViewDidClose(*sheet, 1); // what OK runs, without closing the window
            edit = std::min(edit, double(timer.nsecsElapsed()) / 1e6);
        }
        // The sheet left open by the last round is cancelled.
        commands.ruleManager()->cancel();
        const double write = bestOf(rounds, [&] {
            // Each round writes the group back with its own match setting and name, so only the
            // rules are passed again.
            const GroupEntry group = own.groupTable().groups().at(smartIndex);
            if (!own.smartGroups().editSmartGroup(group, group.match, rules, group.name))
                std::fprintf(stderr, "the smart group could not be written\n");
        });
        // The ratio takes the write out of the edit before comparing: an edit of 30 ms, a write of
        // 10 ms and matching of 10 ms give 2.00x.
        std::printf(
            "Smart group edit through the sheet: %.1f ms, of which the store's write of the "
            "rules %.1f ms; the store's matching of the same rules: %.1f ms (edit without the "
            "write %.2fx, goal 2x)\n",
            edit, write, matching, (edit - write) / matching);

        BenchSection wideSection(wide);
        if (!wideSection.load())
            return 1;
        GroupCommands wideCommands(wideSection);
        // Each round opens a new smart-group sheet, lets pending events build it, then cancels it
        // so the next round starts the same way.
        const double sheet = bestOf(rounds, [&] {
            wideCommands.addNewSmartGroup();
            QCoreApplication::processEvents();
            wideCommands.ruleManager()->cancel();
        });
        std::printf(
            "Rule sheet on %lld fields: %.1f ms (goal 200 ms)\n",
            static_cast<long long>(wideSection.document().store().structure().dbStructure().size()),
            sheet);
    }
    // Switching the selected group in the real section: the list rebuilt and reselected.
    {
        SectionBenchHost host;
        DatabaseDocument document(grouped);
        UseSectionController shown(host, document);
        // The document is read after the controller is built but before loadDocument hands it
        // over.
        if (!document.read())
            return 1;
        host.window.layout()->addWidget(shown.view());
        shown.loadDocument(&document);
        host.window.show();
        // The window is shown and drawn before any timing, so the first layout is not counted.
        QApplication::processEvents();
        QList<int> plain, smart;
        const int plainCount = switchOnly ? 2 : kPlainGroups;
        // In switch mode the list is 1, 2 repeated ten times, so every select changes the group;
        // otherwise it is 1 to 20 once.
        for (int round = 0; round < (switchOnly ? 10 : 1); ++round)
            for (int g = 1; g <= plainCount; ++g)
                plain.append(g);
        // Smart positions follow the plain ones, 21 to 25 here. In switch mode no smart groups
        // exist, the list stays empty and its time prints as 0.
        for (qsizetype g = plainCount + 1; g <= document.store().groupTable().groups().size(); ++g)
            smart.append(int(g));
        const double plainSwitch = switchMs(shown, plain, rounds);
        const double smartSwitch = smart.isEmpty() ? 0 : switchMs(shown, smart, rounds);
        std::printf("Switching the selected group, list rebuilt and reselected (median of %lld and "
                    "%lld switches): plain group of %d members %.1f ms, smart group %.1f ms "
                    "(goal 100 ms) among %lld records\n",
                    static_cast<long long>(plain.size() * rounds),
                    static_cast<long long>(smart.size() * rounds), kMembers, plainSwitch,
                    smartSwitch,
                    static_cast<long long>(document.store().records().dbData().size()));
    }
    return 0;
}
