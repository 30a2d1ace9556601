/*
 * Tests CardListModel in two ways. In the first, a parameterised test adds twenty-six records
 * named a to z and shows one list of them. It then swaps in a second list together with the row
 * changes between the two lists. It checks what a view would see through the model's signals, the
 * record id on each row, and whether the selection followed its record. In the second, a test
 * replaces a record's stored picture and checks three things: the thumbnail is read while the
 * event loop keeps running, an empty transparent square shows in the meantime, and a picture
 * replaced before its read finishes never reaches the row.
 */
#include "SectionFixture.h"
#include "TestSupport.h"

#include "CardListModel.h"
#include "DatabaseDocument.h"
#include "FieldValue.h"
#include "ImageCache.h"
#include "NamedCases.h"
#include "Pictures.h"
#include "ThumbnailReads.h"
#include "UseSectionController.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QItemSelectionModel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The rows a view sees, taken from the model's signals only: the rows put in are read when
// they arrive, the rows taken out are dropped by their numbers.
class SeenRows {
public:
    // Starts from the rows already shown, then keeps up by signals alone. If the model signals an
    // insert before its data is in place, or removes the wrong row numbers, names() will differ
    // from the model's real contents.
    explicit SeenRows(const QAbstractItemModel& model) : model_(model)
    {
        readAll();
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [this](const QModelIndex&, int first, int last) {
                             // Each row is inserted at its own number in rising order, so later
                             // rows shift up as they would in a view. For example, "ac" with rows
                             // 1..1 inserted as "b" gives "abc".
                             for (int row = first; row <= last; ++row)
                                 names_.insert(row, nameAt(row));
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [this](const QModelIndex&, int first, int last) {
                             // Removed rows are dropped by number without being read. For example,
                             // "abcd" with rows 1..2 removed leaves "ad".
                             names_.remove(first, last - first + 1);
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { readAll(); });
    }
    // The names are joined with no separator, so a list of one-letter records reads like
    // ListCase::after, for example "bcfgmp".
    std::string names() const { return names_.join(QString()).toStdString(); }

private:
    QString nameAt(int row) const { return model_.index(row, 0).data().toString(); }
    void readAll()
    {
        names_.clear();
        for (int row = 0; row < model_.rowCount(); ++row)
            names_.append(nameAt(row));
    }

    // Held by reference, so the test declares the model before this object.
    const QAbstractItemModel& model_;
    QStringList names_;
};

// Lists written as letters, each the name of one stored record. `selected` is a record in
// both lists, selected before; `kept` whether rows are put in or taken out one run at a time,
// so that the selection stays on its record (a new order or many runs show the list anew).
struct ListCase {
    const char* name;
    std::string before;
    std::string after;
    // Zero means no record is selected, and no selection check is made.
    char selected;
    bool kept;
};

class CardListModelTest : public sectiontest::SectionTest,
                          public ::testing::WithParamInterface<ListCase> {
protected:
    // The records must be added before open(). The letter map is built afterwards from the opened
    // document's store, keyed by the first character of each record's main field.
    void SetUp() override
    {
        SectionTest::SetUp();
        for (char letter = 'a'; letter <= 'z'; ++letter)
            addRecord(QString(QLatin1Char(letter)));
        ASSERT_NO_FATAL_FAILURE(open());
        for (const RecordPtr& record : document->store().records().dbData())
            byLetter_.insert(record->value(mainId).toString().at(0).toLatin1(), record);
    }
    // Letters are mapped in order, so "gb" gives record g and then record b. A letter with no
    // record adds a default-constructed pointer.
    RecordList listOf(const std::string& letters) const
    {
        RecordList list;
        for (char letter : letters)
            list.append(byLetter_.value(letter));
        return list;
    }

private:
    QHash<char, RecordPtr> byLetter_;
};

TEST_P(CardListModelTest, showsTheRowsPutInOrTakenOutAndKeepsTheSelectionOnItsRecord)
{
    const ListCase& c = GetParam();
    CardListModel model(*document);
    // With Fatal reporting, any inconsistency between the model's signals and its indexes during
    // either setRecords call fails the test at once.
    const QAbstractItemModelTester tester(&model,
                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    const FieldStructure& structure = document->store().structure().dbStructure();
    const RecordList before = listOf(c.before);
    // This first call passes no row changes and only sets the starting list. SeenRows is made
    // after it, so it starts from this list.
    model.setRecords(&before, structure, mainId);
    const SeenRows seen(model);
    QItemSelectionModel selection(&model);
    // Gives the position of a letter in a list, for example 'g' in "bcfgmp" is 3. It is only
    // called with letters that are in the list.
    const auto selectedAt = [](const std::string& letters, char letter) {
        return int(letters.find(letter));
    };
    if (c.selected) {
        const QModelIndex at = model.index(selectedAt(c.before, c.selected));
        selection.setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
    }

    const RecordList after = listOf(c.after);
    // The row changes between the two lists let the model signal inserts and removals instead of a
    // reset. Only then can the selection model carry the selection along.
    model.setRecords(&after, structure, mainId, RecordRowChanges::between(before, after));

    // Compares the letters a view would have rebuilt from the signals with the letters wanted.
    EXPECT_EQ(seen.names(), c.after);
    ASSERT_EQ(model.rowCount(), int(c.after.size()));
    for (int row = 0; row < model.rowCount(); ++row)
        EXPECT_EQ(model.index(row).data(CardListModel::RecordIdRole).toLongLong(),
                  after.at(row)->recId)
            << "row " << row;
    // Only checked for cases where the rows change in place. For example, 'g' at row 6 of
    // "abcdefghijklmnop" must end on row 3 of "bcfgmp", both as the selected row and as the
    // current index.
    if (c.selected && c.kept) {
        const int row = selectedAt(c.after, c.selected);
        EXPECT_EQ(selection.selectedRows(), QModelIndexList{model.index(row)});
        EXPECT_EQ(selection.currentIndex(), model.index(row));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CardListModelTest,
    ::testing::Values(ListCase{"narrowedInAFewPlaces", "abcdefghijklmnop", "bcfgmp", 'g', true},
                      ListCase{"widenedInAFewPlaces", "bcfgmp", "abcdefghijklmnop", 'g', true},
                      ListCase{"widenedAtBothEnds", "fgh", "abcdefghijk", 'h', true},
                      ListCase{"narrowedToTheMiddle", "abcdefghijk", "fgh", 'f', true},
                      ListCase{"widenedFromNothing", "", "abc", 0, true},
                      ListCase{"narrowedToNothing", "abc", "", 0, true},
                      ListCase{"narrowedInEveryOtherPlace", "abcdefghijklmnopqrstuvwxyz",
                               "bdfhjlnprtvxz", 'n', true},
                      ListCase{"widenedInEveryOtherPlace", "bdfhjlnprtvxz",
                               "abcdefghijklmnopqrstuvwxyz", 'n', true},
                      ListCase{"narrowedAndWidened", "abcdefg", "bcdxyz", 'c', false},
                      ListCase{"newOrder", "abcde", "edcba", 'c', false},
                      ListCase{"same", "abcde", "abcde", 'c', true}));

} // namespace

namespace {

// A picture of one colour as a PNG file holds it; slow to decode when large.
QByteArray colouredPng(int side, const QColor& color)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Writes a side-by-side square of one colour into memory as PNG bytes.
    storetest::testPicture(side, side, color).save(&buffer, "PNG");
    return bytes;
}

bool aboutThe(const QColor& shown, const QColor& wanted)
{
    // A colour within 8 of the wanted value in each of red, green and blue counts as a match. A
    // colour that is not valid never matches.
    return shown.isValid() && std::abs(shown.red() - wanted.red()) < 8 &&
           std::abs(shown.green() - wanted.green()) < 8 &&
           std::abs(shown.blue() - wanted.blue()) < 8;
}

using CardThumbnailTest = sectiontest::SectionTest;

} // namespace

TEST_F(CardThumbnailTest, aThumbnailIsReadWhileTheListAnswersAndAReplacedPictureNeverShows)
{
    // Ann has a small red picture and Bob has none, so Ann sorts to row 0, as asserted below.
    const qint64 ann =
        addRecord(QStringLiteral("Ann"),
                  {{photoId, FieldValue::pictureValue(storetest::testPicture(40, 30, Qt::red))}});
    addRecord(QStringLiteral("Bob"));
    ASSERT_NO_FATAL_FAILURE(open());
    CardListModel* cards = section->cardListModel();
    // The list has settled when no thumbnail read is running or waiting.
    const auto settled = [cards] {
        return cards->thumbnailReads().reading() == 0 && cards->thumbnailReads().waiting() == 0;
    };
    ASSERT_TRUE(testsupport::waitUntil(settled, 20000));
    const DBManager& store = document->store();
    // The record's picture field holds an image id, and the store turns that id into the file path
    // that is rewritten below.
    const QString path =
        store.imagePath(store.records().recordDataForID(ann)->value(photoId).toLongLong());
    const QModelIndex row = cards->index(0);
    ASSERT_EQ(row.data(CardListModel::RecordIdRole).toLongLong(), ann);
    const auto thumbnail = [&row] { return row.data(Qt::DecorationRole).value<QImage>(); };
    const auto centre = [&thumbnail] {
        const QImage shown = thumbnail();
        return shown.pixelColor(shown.rect().center());
    };
    EXPECT_TRUE(aboutThe(centre(), Qt::red));
    // Every thumbnail the row was told to show.
    QList<QColor> shown;
    // Uses cards as the context object. It records the centre colour each time the model reports a
    // change that starts at Ann's row.
    QObject::connect(cards, &QAbstractItemModel::dataChanged, cards, [&](const QModelIndex& first) {
        if (first == row)
            shown.append(centre());
    });
    int ticks = 0;
    QTimer ticker;
    // Fires every millisecond. A nonzero count after the read shows the event loop ran while the
    // picture was being decoded.
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(1);

    // A large picture under the record's picture name, as a change writes it.
    ASSERT_TRUE(Pictures::writeFileAtomically(path, colouredPng(3000, Qt::darkCyan)));
    // Drops the cached image for this path, so the next read decodes the new file instead of
    // reusing the old picture.
    ImageCache::sharedCache().releaseImage(path);
    document->recordsWereChanged({ann});
    // An empty place while it is read.
    EXPECT_EQ(thumbnail().size(),
              QSize(CardListModel::kThumbnailSize, CardListModel::kThumbnailSize));
    EXPECT_EQ(centre().alpha(), 0);
    // At least one read is running right after the change, so the decode does not happen inside
    // recordsWereChanged.
    EXPECT_GE(cards->thumbnailReads().reading(), 1);
    ASSERT_TRUE(testsupport::waitUntil([&] { return aboutThe(centre(), Qt::darkCyan); }, 20000));
    EXPECT_GT(ticks, 0); // the event loop ran while the picture was read
    // The 3000-pixel picture is shown scaled to no more than kThumbnailSize wide.
    EXPECT_LE(thumbnail().width(), CardListModel::kThumbnailSize);

    // Replaced again while the large one is read: only the new one shows.
    ASSERT_TRUE(Pictures::writeFileAtomically(path, colouredPng(3000, Qt::darkMagenta)));
    ImageCache::sharedCache().releaseImage(path);
    document->recordsWereChanged({ann});
    // The large magenta picture is still being read here, and the row shows the empty transparent
    // square.
    EXPECT_EQ(centre().alpha(), 0);
    ASSERT_TRUE(Pictures::writeFileAtomically(path, colouredPng(40, Qt::blue)));
    ImageCache::sharedCache().releaseImage(path);
    // Cleared just before the final change, so the list then holds only what the row shows after
    // the small blue picture is asked for. This includes anything the earlier magenta read might
    // still deliver.
    shown.clear();
    document->recordsWereChanged({ann});
    ASSERT_TRUE(testsupport::waitUntil(settled, 20000));
    EXPECT_TRUE(aboutThe(centre(), Qt::blue));
    for (const QColor& colour : std::as_const(shown))
        EXPECT_FALSE(aboutThe(colour, Qt::darkMagenta));
}
