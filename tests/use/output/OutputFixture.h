#pragma once

#include "StoreFixture.h"
#include "UseTestSection.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <memory>

namespace outputtest {

// Runs a poppler tool; its standard output, or nothing when it is missing or failed.
std::optional<QString> poppler(const QString& tool, const QStringList& arguments);
// The page count `pdfinfo` reads, or -1.
int pdfPages(const QString& path);
// The PDF's "Title:" as pdfinfo shows it.
QString pdfTitle(const QString& path);
// The text of the file, page by page as `pdftotext` gives it ("\f" between pages).
QString pdfText(const QString& path);
// The pixel sizes of the pictures on page `page` (from 1), masks left out, as `pdfimages`
// lists them.
QList<QSize> pdfPictures(const QString& path, int page);
// Whether page `page` (from 1) holds anything but white, rendered by `pdftoppm`.
bool pdfPageHasInk(const QString& path, int page);

// A "Contacts" bundle with a field of most kinds, three records (the first with two pictures,
// one with a full-resolution copy) and a Use section over it.
class OutputTest : public storetest::StoreTest {
protected:
    void SetUp() override;
    // Opens the section over the bundle as written so far.
    void openSection();

    qint64 nameId = 0, notesId = 0, birthdayId = 0, photoId = 0, photo2Id = 0, groupId = 0,
           memberId = 0, pinId = 0, priceId = 0, separatorId = 0;
    QList<qint64> recordIds;
    std::unique_ptr<usetest::TestUseSection> section;
};

// Points xdg-email at a stand-in that keeps its arguments and copies each attachment, and the
// temporary folders of the mails at a folder of the test.
class FakeMail {
public:
    explicit FakeMail(const QString& root);
    ~FakeMail();

    // Waits until xdg-email ran and every temporary folder is gone; the arguments it got.
    QStringList arguments() const;
    QStringList attachmentNames() const;
    QString body() const;
    bool ran() const;
    QString inbox() const { return inbox_; }
    QString temporaryRoot() const { return tmp_; }

private:
    QString bin_;
    QString inbox_;
    QString tmp_;
    QByteArray oldPath_;
};

} // namespace outputtest
