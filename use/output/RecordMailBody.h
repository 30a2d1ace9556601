#pragma once

#include "CsvEncoding.h"
#include "FieldDefinition.h"
#include "RecordDict.h"

#include <QList>
#include <QString>

// The kinds of record mail: the records as text in the message body (with their pictures
// attached), one PDF per record, a CSV attachment, one PDF of the record list.
enum RecordMailType { MailAsText = 0, MailAsPdfPerRecord = 1, MailAsCsv = 2, MailAsPdfOfList = 3 };

// The options of one record mail: fixed for the text and PDF mails, from the options sheet for
// the CSV mail.
struct MailOptions {
    bool passwords = true;  // p
    int encodingTag = 0;    // e: 0 UTF-16 LE, 1 UTF-8, 2 Mac Roman, 3 ISO Latin 1, 4 ASCII
    bool images = true;     // i
    bool fullSize = true;   // h
    bool appearance = true; // s
    bool labels = true;     // l

    // Any tag other than the five is UTF-8.
    CsvEncoding encoding() const;
};

// The message body of a text mail and the pictures it names, free of widgets. Texts go to the
// mail program as they are: nothing is escaped.
namespace RecordMailBody {

struct Picture {
    QString name;       // as the body names it: "12.jpeg" or "12_FR.tiff"
    QString storedPath; // the picture file in the bundle: "images/12" or "images/12_FR"
};

struct Body {
    QString text;
    QList<Picture> pictures;
};

Body build(const RecordList& records, const FieldStructure& structure, const MailOptions& options,
           const QString& imagesFolder);

// The text of one field's value in the body; `picture` receives the picture it names.
QString valueText(const FieldDefinition& field, const RecordDict& record,
                  const MailOptions& options, const QString& imagesFolder, Picture* picture);

// The attachment names of a PDF mail: "record 1.pdf", … and "record list.pdf".
QString recordPdfName(int number);
QString listPdfName();
QString csvName();

} // namespace RecordMailBody
