// The Use section's speed on a large bundle. Usage: use_bench BUNDLE_PATH [keystrokes]
// ("keystrokes": only the searches typed into freshly opened windows)
#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldType.h"
#include "RecordListState.h"
#include "SectionBenchHost.h"
#include "UseSectionController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Takes the middle element of the sorted copy, so an even count gives the upper of the two middle
// values: {5,1,3,2} sorts to {1,2,3,5}, and index 4/2 = 2 gives 3. An empty list yields 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Wall time of work in milliseconds, taken from nanoseconds so fast keystrokes keep their
// fractions. Only what work does synchronously is counted, which is why callers that want posted
// events and redraws included call processEvents inside work.
double timeMs(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// A database window's Use section on the bundle, shown.
struct OpenSection {
    // The members are built in declaration order: host, then document, then section. The section's
    // constructor therefore receives an already built host and document.
    explicit OpenSection(const QString& bundle) : document(bundle), section(host, document)
    {
        document.read();
        host.window.layout()->addWidget(section.view());
        section.loadDocument(&document);
        host.window.show();
        QApplication::processEvents();
    }
    SectionBenchHost host;
    DatabaseDocument document;
    UseSectionController section;
};

// Linear scan returning the first field with exactly this name, or -1 when none matches. Callers
// pass the result straight on as a sort field.
qint64 fieldNamed(const FieldStructure& structure, const QString& name)
{
    for (const FieldDefinition& field : structure)
        if (field.name == name)
            return field.id;
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: use_bench BUNDLE_PATH [keystrokes]\n");
        return 2;
    }
    const QString bundle = QString::fromLocal8Bit(argv[1]);
    // Any second argument other than "keystrokes" is ignored, and the full run happens.
    const bool keystrokesOnly = argc > 2 && qstrcmp(argv[2], "keystrokes") == 0;

    // Opening: the store's read alone, then the whole section up to the first drawn record.
    std::vector<double> loads, opens;
    // With keystrokes only, this runs zero rounds, so loads and opens stay empty and are never
    // printed.
    for (int round = 0; round < (keystrokesOnly ? 0 : 3); ++round) {
        loads.push_back(timeMs([&] {
            DBManager db;
            db.openDB(bundle);
            db.records().loadDbData();
        }));
        // The timed span covers both building and destroying an OpenSection. The forced repaint of
        // the card list's viewport puts the drawing of the first record inside that span.
        opens.push_back(timeMs([&] {
            OpenSection opened(bundle);
            opened.section.cardList()->viewport()->repaint();
        }));
    }
    if (!keystrokesOnly)
        std::printf(
            "open: openDB+loadDbData %.0f ms, section to first drawn record %.0f ms (%.2fx)\n",
            median(loads), median(opens), median(opens) / median(loads));

    // This window is kept for the rest of the run. The fresh windows below are each built and
    // dropped within their round.
    OpenSection opened(bundle);
    SectionBenchHost& host = opened.host;
    DatabaseDocument& document = opened.document;
    UseSectionController& section = opened.section;
    // These references point into opened's store and stay valid until main returns, because opened
    // lives that long.
    const RecordList& all = document.store().records().dbData();
    const FieldStructure& structure = document.store().structure().dbStructure();
    std::printf("records %lld, fields %lld\n", qlonglong(all.size()), qlonglong(structure.size()));

    // Searches as a user makes them in a freshly opened window sorted by a text field: the first
    // one right after the opening and the first one after a second of idling (someone clicking
    // into the search field), then keystrokes typed and taken back, each with the list redrawn.
    {
        // Each stem is typed forward and then backspaced, so it is searched both growing and
        // shrinking: 15 texts in all.
        const QStringList typed{"an", "ann", "anna", "ann", "an",  "e",  "er", "ert",
                                "er", "e",   "7",    "72",  "721", "72", "7"};
        auto keystroke = [](OpenSection& in, const QString& text) {
            return timeMs([&] {
                in.host.search->setText(text);
                in.section.startSearch();
                QApplication::processEvents();
            });
        };
        std::vector<double> immediate, idle, later;
        for (int round = 0; round < 3; ++round) {
            // With wait false, the search comes straight after opening. With wait true, the event
            // loop first runs for a second, so whatever was queued after opening is handled before
            // the keystroke.
            for (bool wait : {false, true}) {
                OpenSection fresh(bundle);
                fresh.section.setSortField(fieldNamed(
                    fresh.document.store().structure().dbStructure(), QStringLiteral("Name")));
                QApplication::processEvents();
                if (wait) {
                    QElapsedTimer idling;
                    idling.start();
                    while (idling.elapsed() < 1000)
                        QApplication::processEvents(QEventLoop::AllEvents, 20);
                }
                (wait ? idle : immediate).push_back(keystroke(fresh, QStringLiteral("a")));
                // Only the first round's idle window types the sequence, so later holds exactly 15
                // timings. This also keeps later non-empty for max_element below.
                if (wait && round == 0)
                    for (const QString& text : typed)
                        later.push_back(keystroke(fresh, text));
            }
        }
        std::printf("section search sorted by Name, list redrawn: first keystroke right after "
                    "opening %.1f ms, after 1 s idle %.1f ms; later keystrokes median %.1f ms "
                    "(max %.1f ms, %zu keystrokes)\n",
                    median(immediate), median(idle), median(later),
                    *std::max_element(later.begin(), later.end()), later.size());
    }
    if (keystrokesOnly)
        return 0;

    // Search: one keystroke's narrowing, beside a plain std::search over the same texts.
    RecordListState state;
    state.setStructure(structure);
    // This first search on a fresh RecordListState is timed apart from the keystroke loop, so its
    // one-time cost does not enter the keystroke median.
    const double firstSearch = timeMs([&] { state.search(all, QStringLiteral("a")); });
    std::vector<QString> texts;
    {
        QList<qint64> ids;
        QList<FieldType> types;
        // Builds the baseline texts from every field except date, time, date-time, image and
        // separator fields. Each record's values are joined with a NUL after each one, so a needle
        // without a NUL can't match across two values, and the result is lower-cased once.
        for (const FieldDefinition& field : structure)
            if (field.type != FieldType::Date && field.type != FieldType::Time &&
                field.type != FieldType::DateTime && field.type != FieldType::Image &&
                field.type != FieldType::Separator) {
                ids.append(field.id);
                types.append(field.type);
            }
        for (const RecordPtr& record : all) {
            QString joined;
            for (qint64 id : ids) {
                joined += record->value(id).toString();
                joined += QChar(0);
            }
            texts.push_back(joined.toLower());
        }
    }
    std::vector<double> narrow, yardstick, sectionSearch;
    const QStringList keystrokes{"a", "an", "ann", "anna", "e", "er", "ert", "7", "72", "721"};
    for (const QString& text : keystrokes) {
        size_t found = 0;
        // found and plain only receive match counts; just the timings are reported.
        narrow.push_back(timeMs([&] { found = size_t(state.search(all, text).size()); }));
        size_t plain = 0;
        // Baseline: a naive substring scan over the precomputed lower-case texts. Lower-casing the
        // needle falls inside the timed span.
        yardstick.push_back(timeMs([&] {
            const QString needle = text.toLower();
            for (const QString& haystack : texts)
                if (std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
                    haystack.end())
                    ++plain;
        }));
        // The same text through the whole section: setting the search field, the section's search,
        // and whatever processEvents then handles, redraw included.
        sectionSearch.push_back(timeMs([&] {
            host.search->setText(text);
            section.startSearch();
            QApplication::processEvents();
        }));
    }
    std::printf(
        "search: first (reads and lower-cases every value) %.0f ms; keystroke median %.1f ms, "
        "plain std::search %.1f ms; whole section search with sort and redraw %.1f ms\n",
        firstSearch, median(narrow), median(yardstick), median(sectionSearch));
    // Clearing the search makes the sort and selection timings below run over the full list.
    host.search->clear();
    section.startSearch();

    // Sorts with precomputed keys.
    for (const char* name : {"Price", "Purchased", "Name"}) {
        const qint64 id = fieldNamed(structure, QString::fromLatin1(name));
        std::vector<double> sorts;
        // Four rounds alternate order 0 and 1, so each direction is timed twice. Each round sorts
        // a fresh copy of all, so no round starts from a list already sorted.
        for (int order = 0; order < 4; ++order) {
            RecordList records = all;
            state.setSorting({id, order % 2});
            sorts.push_back(timeMs([&] { state.sort(records); }));
        }
        std::vector<double> sectionSorts;
        // Only two section timings are taken. By the median rule above, index 2/2 = 1 picks the
        // second one, the reverse.
        sectionSorts.push_back(timeMs([&] {
            section.setSortField(id);
            QApplication::processEvents();
        }));
        sectionSorts.push_back(timeMs([&] {
            section.reverseSortOrder();
            QApplication::processEvents();
        }));
        std::printf("sort by %s: %.0f ms (section with redraw %.0f ms)\n", name, median(sorts),
                    median(sectionSorts));
    }

    // Moving the selection by one record.
    std::vector<double> moves;
    // Rows 1 to 40, each one step on from the row selected before.
    for (int row = 1; row <= 40; ++row)
        moves.push_back(timeMs([&] {
            section.selectRows({row});
            QApplication::processEvents();
        }));
    std::printf("move selection by one: median %.1f ms\n", median(moves));
    return 0;
}
