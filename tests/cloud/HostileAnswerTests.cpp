// Answers no honest server sends: badly framed, cut, reset, stalled, endless or of the wrong
// shape. Each ends with an error (and the local file kept) instead of a hang or a wrong result.
#include "CloudTestSupport.h"
#include "HttpTransfer.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>

using cloudtest::Transfer;

namespace {

// The fake server's answer to the next requests of `endpoint`, byte for byte.
QJsonObject rawAnswer(const QString& endpoint, const QByteArray& answer,
                      const QString& then = QStringLiteral("close"), int count = 1)
{
    // The bytes are sent as Base64 because a JSON string cannot carry arbitrary bytes. "then"
    // names what the server does after the bytes, and "count" how many requests get this answer.
    return {{"endpoint", endpoint},
            {"answer", QString::fromLatin1(answer.toBase64())},
            {"then", then},
            {"count", count}};
}

QByteArray jsonAnswer(const QByteArray& body)
{
    // The length counts the body's bytes; for example, "[1, 2, 3]" gives "Content-Length: 9".
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray repeated(const QByteArray& piece, int times)
{
    // For example, 5000 copies of the 18-byte "X-Filler: header\r\n" make 90,000 bytes of headers.
    QByteArray out;
    for (int i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Only the status line, so each case adds its own headers and the blank line that ends them.
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";
// The blank line is already included, so the chunk data follows directly.
const QByteArray kChunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

} // namespace

class HostileDownloads : public DropboxTest {
protected:
    void SetUp() override
    {
        DropboxTest::SetUp();
        // A 1 s idle timeout makes the stalling cases end quickly instead of running into the 15 s
        // wait in download().
        HttpTransferClient::setIdleTimeout(1000);
        target_ = folder_.filePath(QStringLiteral("local.bin"));
        // "old" is the local content that every failing case must leave untouched.
        ASSERT_TRUE(writeTestFile(target_, "old"));
        ASSERT_TRUE(writeTestFile(remote("/Files/data.bin"), "remote file"));
    }
    void TearDown() override
    {
        // Puts the idle timeout back to 0 so that later tests do not inherit 1 s.
        HttpTransferClient::setIdleTimeout(0);
        DropboxTest::TearDown();
    }

    Transfer download()
    {
        Transfer transfer;
        DropboxRequest* request = client_->download(QStringLiteral("/Files/data.bin"), target_);
        // The handler is connected before waiting and stores the single result that the test
        // inspects.
        QObject::connect(request, &DropboxRequest::finished,
                         [&transfer](const DropboxResult& r) { transfer.result = r; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return transfer.result.has_value(); }, 15000));
        return transfer;
    }
    bool onlyTheTargetIsLeft() const
    {
        // Hidden files are listed too, so a leftover partial or temporary download file makes this
        // false.
        return QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden) ==
               QStringList{QStringLiteral("local.bin")};
    }

    QTemporaryDir folder_;
    QString target_;
};

// One hostile reply: a name for the test, the raw bytes, and what the server does after sending
// them.
struct HostileAnswer {
    const char* name;
    QByteArray answer;
    const char* then;
};

// Prints only the name so that failure messages stay short.
void PrintTo(const HostileAnswer& answer, std::ostream* out)
{
    *out << answer.name;
}

class HostileDownloadAnswers : public HostileDownloads,
                               public ::testing::WithParamInterface<HostileAnswer> {};

TEST_P(HostileDownloadAnswers, failTheDownloadAndKeepTheLocalFile)
{
    const HostileAnswer& hostile = GetParam();
    // The download endpoint gets the hostile bytes once, followed by the case's closing action.
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/download", hostile.answer, QString::fromLatin1(hostile.then))));
    const Transfer transfer = download();
    ASSERT_TRUE(transfer.result.has_value());
    EXPECT_FALSE(transfer.result->ok);
    // A failure with no network error text would hide the cause, so the text is required.
    EXPECT_FALSE(transfer.result->networkError.isEmpty());
    EXPECT_EQ(contents(target_), QByteArray("old"));
    // Waited for rather than checked at once, since cleaning up the partial file may finish after
    // the result arrives.
    EXPECT_TRUE(testsupport::waitUntil([&] { return onlyTheTargetIsLeft(); }));
}

// Every case here is expected to fail. A chunk header claims 3 bytes but 5 follow; "JUNK" sits
// where the CRLF after a 5-byte chunk belongs; a reset ends a body that has no length; 5 of 100
// promised bytes arrive; the server stalls partway or from the start; 90,000 bytes of headers; 100
// interim "100 Continue" answers; 5000 trailer lines of 14 bytes; 100 chunk-size lines of 4002
// bytes each.
INSTANTIATE_TEST_SUITE_P(
    Table, HostileDownloadAnswers,
    ::testing::Values(
        HostileAnswer{"aChunkLongerThanItsSize", kChunked + "3\r\nhello\r\n0\r\n\r\n", "close"},
        HostileAnswer{"junkAfterAChunk", kChunked + "5\r\nhelloJUNK\r\n0\r\n\r\n", "close"},
        HostileAnswer{"aResetEndsABodyWithoutLength", kOk + "\r\nthe first half", "reset"},
        HostileAnswer{"aBodyShorterThanItsLength", kOk + "Content-Length: 100\r\n\r\nshort",
                      "close"},
        HostileAnswer{"aServerSilentAfterPartOfTheBody",
                      kOk + "Content-Length: 100\r\n\r\nthe start", "stall"},
        HostileAnswer{"aServerThatNeverAnswers", "", "stall"},
        HostileAnswer{"endlessHeaders",
                      kOk + repeated("X-Filler: header\r\n", 5000) + "Content-Length: 2\r\n\r\nok",
                      "close"},
        HostileAnswer{"endlessInterimAnswers",
                      repeated("HTTP/1.1 100 Continue\r\n\r\n", 100) + kOk +
                          "Content-Length: 2\r\n\r\nok",
                      "close"},
        HostileAnswer{"endlessTrailers",
                      kChunked + "2\r\nok\r\n0\r\n" + repeated("X-Trailer: t\r\n", 5000) + "\r\n",
                      "close"},
        HostileAnswer{"endlessChunkExtensions",
                      kChunked + repeated("1;" + QByteArray(4000, 'e') + "\r\nx\r\n", 100) +
                          "0\r\n\r\n",
                      "close"}),
    [](const ::testing::TestParamInfo<HostileAnswer>& info) {
        // Uses the case name as the test name, as it is written without spaces.
        return std::string(info.param.name);
    });

TEST_F(HostileDownloads, anOrderlyCloseEndsABodyWithoutLength)
{
    // Over plain HTTP, an orderly close is a valid end for a body without a length, so this
    // download succeeds.
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/download", kOk + "\r\nthe whole body", "close")));
    const Transfer transfer = download();
    ASSERT_TRUE(transfer.result.has_value());
    EXPECT_TRUE(transfer.result->ok) << transfer.result->describe().toStdString();
    EXPECT_EQ(contents(target_), QByteArray("the whole body"));
}

class HostileDownloadsOverTls : public HostileDownloads {
protected:
    // The same hostile downloads, served over TLS with the server's own certificate.
    FakeDropbox::Options serverOptions() const override { return overTls(); }
};

TEST_F(HostileDownloadsOverTls, onlyACloseWithCloseNotifyEndsABodyWithoutLength)
{
    // "abort" cuts the TLS connection, and the test expects that to count as a cut body, not a
    // complete one.
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/download", kOk + "\r\nthe first half", "abort")));
    const Transfer cut = download();
    ASSERT_TRUE(cut.result.has_value());
    EXPECT_FALSE(cut.result->ok);
    EXPECT_EQ(contents(target_), QByteArray("old"));

    // The same server then ends a body with an orderly close, and the test expects that to count
    // as complete.
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/download", kOk + "\r\nthe whole body", "close")));
    const Transfer whole = download();
    ASSERT_TRUE(whole.result.has_value());
    EXPECT_TRUE(whole.result->ok) << whole.result->describe().toStdString();
    EXPECT_EQ(contents(target_), QByteArray("the whole body"));
}

// --- Uploads and API answers ---------------------------------------------------------------

class HostileApiAnswers : public DropboxTest {
protected:
    // Counts the entries in the server's request log for one endpoint; each bool adds 0 or 1.
    int asked(const QString& endpoint)
    {
        int count = 0;
        for (const QJsonValue& entry : server_->log())
            count += entry.toObject().value("endpoint").toString() == endpoint;
        return count;
    }
    // Returns an empty optional when no result arrives within 15 s, after the failed expectation
    // has been recorded.
    std::optional<DropboxResult> run(DropboxRequest* request)
    {
        std::optional<DropboxResult> result;
        QObject::connect(request, &DropboxRequest::finished,
                         [&result](const DropboxResult& r) { result = r; });
        EXPECT_TRUE(testsupport::waitUntil([&] { return result.has_value(); }, 15000));
        return result;
    }
};

class UploadSessionIds : public HostileApiAnswers,
                         public ::testing::WithParamInterface<const char*> {};

TEST_P(UploadSessionIds, aSessionStartedWithoutAnIdFailsTheUpload)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("up.bin"));
    ASSERT_TRUE(writeTestFile(file, cloudtest::pattern(5000)));
    // With the chunking set to 1000, the 5000-byte file goes through an upload session, so the
    // start answer decides everything that follows.
    client_->setUploadChunking(1000, 1000);
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/upload_session/start", jsonAnswer(GetParam()), "close", -1)));
    const auto result = run(client_->upload(file, QStringLiteral("/Files/up.bin")));
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->ok);
    EXPECT_FALSE(result->networkError.isEmpty());
    // With no usable session id, no append or finish request may be sent.
    EXPECT_EQ(asked("/2/files/upload_session/append_v2"), 0);
    EXPECT_EQ(asked("/2/files/upload_session/finish"), 0);
}

// An empty object, a numeric id and an empty string id: none of them is a non-empty string id.
INSTANTIATE_TEST_SUITE_P(Table, UploadSessionIds,
                         ::testing::Values("{}", "{\"session_id\": 5}", "{\"session_id\": \"\"}"));

class ListingAnswers : public HostileApiAnswers,
                       public ::testing::WithParamInterface<HostileAnswer> {};

TEST_P(ListingAnswers, endTheListingWithAnError)
{
    ASSERT_TRUE(
        server_->control("raw", rawAnswer("/2/files/list_folder", GetParam().answer, "close", -1)));
    // "continue" always answers has_more with the same cursor, so a client that simply followed
    // cursors would loop forever; the test expects the listing to stop with an error.
    ASSERT_TRUE(server_->control(
        "raw", rawAnswer("/2/files/list_folder/continue",
                         jsonAnswer(R"({"entries": [], "has_more": true, "cursor": "again"})"),
                         "close", -1)));
    auto g = gateway();
    g->getExportedList();
    ASSERT_TRUE(finish(*g));
    // Exactly one report is expected, "listError", with no partial list reported first.
    EXPECT_EQ(delegate_.reports, QStringList{"listError"});
}

// Text that is not JSON, an array instead of an object, 100,000 levels of nesting, a negative
// size, and a first page whose cursor comes back again from "continue".
INSTANTIATE_TEST_SUITE_P(
    Table, ListingAnswers,
    ::testing::Values(
        HostileAnswer{"notJson", jsonAnswer("<html>busy</html>"), ""},
        HostileAnswer{"anArray", jsonAnswer("[1, 2, 3]"), ""},
        HostileAnswer{"deeplyNested", jsonAnswer(repeated("[", 100000) + repeated("]", 100000)),
                      ""},
        HostileAnswer{"aNegativeSize", jsonAnswer(R"({"entries": [{".tag": "file", "name": "a.csv",
                          "path_lower": "/a.csv", "size": -5}], "has_more": false})"),
                      ""},
        HostileAnswer{"aRepeatedCursor",
                      jsonAnswer(R"({"entries": [], "has_more": true, "cursor": "again"})"), ""}),
    [](const ::testing::TestParamInfo<HostileAnswer>& info) {
        return std::string(info.param.name);
    });

class FolderSizeAnswers : public HostileApiAnswers {
protected:
    // An exported bundle whose own listing the server answers with `answer`.
    void listBundleAs(const QByteArray& answer)
    {
        // The folder has to exist in the served tree for the listing to name it.
        ASSERT_TRUE(QDir().mkpath(remote("/Cardexo/Cardexo Exports/A.cardexo")));
        QJsonObject raw = rawAnswer("/2/files/list_folder", jsonAnswer(answer), "close", -1);
        // The raw answer applies only to listing requests that match the bundle's name, while
        // other listings are served normally.
        raw.insert("match", "A.cardexo");
        ASSERT_TRUE(server_->control("raw", raw));
    }
};

TEST_F(FolderSizeAnswers, sizesPastTheLargestNumberStayAtTheLargest)
{
    // Each size is 5e18, so their sum of 1e19 exceeds the signed 64-bit maximum of about 9.22e18.
    // The test expects the total to be shown neither negative nor as zero.
    listBundleAs(R"({"entries": [
        {".tag": "file", "name": "a", "path_lower": "/x/a", "size": 5000000000000000000},
        {".tag": "file", "name": "b", "path_lower": "/x/b", "size": 5000000000000000000}],
        "has_more": false})");
    auto g = gateway();
    g->getExportedList();
    ASSERT_TRUE(finish(*g));
    ASSERT_EQ(delegate_.reports, QStringList{"list"});
    ASSERT_EQ(delegate_.list.size(), 1);
    EXPECT_EQ(delegate_.list[0].files, 2);
    EXPECT_FALSE(delegate_.list[0].sizeText.startsWith(QLatin1Char('-')))
        << delegate_.list[0].sizeText.toStdString();
    EXPECT_NE(delegate_.list[0].sizeText, QStringLiteral("0 bytes"));
}

TEST_F(FolderSizeAnswers, aFolderThatListsItselfEndsTheListing)
{
    // The bundle's listing names the bundle itself, which would recurse without end.
    listBundleAs(R"({"entries": [{".tag": "folder", "name": "A.cardexo",
        "path_lower": "/cardexo/cardexo exports/a.cardexo",
        "path_display": "/Cardexo/Cardexo Exports/A.cardexo"}], "has_more": false})");
    auto g = gateway();
    g->getExportedList();
    ASSERT_TRUE(finish(*g));
    EXPECT_EQ(delegate_.reports, QStringList{"listError"});
    // At most 4 listing requests may be made before the listing gives up.
    EXPECT_LE(asked("/2/files/list_folder"), 4);
}

// --- The listing's bounds, page by page --------------------------------------------------------

struct ListingPages {
    // The pages are fed in order, and the step is the one the listing must end on.
    const char* name;
    QList<QByteArray> pages;
    DropboxListing::Step end;
};

void PrintTo(const ListingPages& pages, std::ostream* out)
{
    *out << pages.name;
}

class ListingBounds : public ::testing::TestWithParam<ListingPages> {};

TEST_P(ListingBounds, endTheListingAtTheFirstPagePastThem)
{
    // This test drives the listing directly, without a server, with bounds of 4 pages and 5
    // entries.
    DropboxListing listing(/*maxPages=*/4, /*maxEntries=*/5);
    DropboxListing::Step step = DropboxListing::Step::More;
    for (const QByteArray& page : GetParam().pages) {
        step = listing.take(QJsonDocument::fromJson(page).object());
        // Stops at the first step that is not More, as a caller would, so later pages are never
        // fed.
        if (step != DropboxListing::Step::More)
            break;
    }
    EXPECT_EQ(step, GetParam().end) << listing.error().toStdString();
    // A failed listing must give a reason and must return no partial entries.
    if (step == DropboxListing::Step::Failed) {
        EXPECT_FALSE(listing.error().isEmpty());
        EXPECT_TRUE(listing.entries().isEmpty());
    }
}

// The smallest file entry the tests need: a path and a size of 1.
const QByteArray kEntry = R"({".tag": "file", "path_lower": "/a", "size": 1})";

QByteArray page(int entries, const QByteArray& cursor)
{
    QByteArrayList list;
    for (int i = 0; i < entries; ++i)
        list << kEntry;
    // An empty cursor marks the last page (has_more false); any other value asks for more with
    // that cursor.
    return "{\"entries\": [" + list.join(',') + "], " +
           (cursor.isEmpty() ? QByteArray("\"has_more\": false}")
                             : "\"has_more\": true, \"cursor\": \"" + cursor + "\"}");
}

// withinTheBounds has 2+2+1 = 5 entries over 3 pages, both within 5 and 4, so it ends Done.
// moreForever has six pages, beyond the limit of four. growingPages has 1+2+3 = 6 entries, beyond
// five. The other cases give has_more with no cursor, reuse cursor "a" on the third page, give a
// number where an entry should be, a size given as text, and a size of 1e30.
INSTANTIATE_TEST_SUITE_P(
    Table, ListingBounds,
    ::testing::Values(
        ListingPages{"withinTheBounds",
                     {page(2, "a"), page(2, "b"), page(1, "")},
                     DropboxListing::Step::Done},
        ListingPages{
            "moreForever",
            {page(0, "a"), page(0, "b"), page(0, "c"), page(0, "d"), page(0, "e"), page(0, "")},
            DropboxListing::Step::Failed},
        ListingPages{"growingPages",
                     {page(1, "a"), page(2, "b"), page(3, "")},
                     DropboxListing::Step::Failed},
        ListingPages{"moreWithoutACursor",
                     {R"({"entries": [], "has_more": true})"},
                     DropboxListing::Step::Failed},
        ListingPages{"aCursorSeenBefore",
                     {page(1, "a"), page(1, "b"), page(1, "a")},
                     DropboxListing::Step::Failed},
        ListingPages{"entriesThatAreNoObjects",
                     {R"({"entries": [1], "has_more": false})"},
                     DropboxListing::Step::Failed},
        ListingPages{"aSizeThatIsNoNumber",
                     {R"({"entries": [{".tag": "file", "size": "12"}], "has_more": false})"},
                     DropboxListing::Step::Failed},
        ListingPages{"aSizePastEveryNumber",
                     {R"({"entries": [{".tag": "file", "size": 1e30}], "has_more": false})"},
                     DropboxListing::Step::Failed}),
    [](const ::testing::TestParamInfo<ListingPages>& info) {
        return std::string(info.param.name);
    });
