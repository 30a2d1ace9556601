#pragma once

#include <QVariantMap>

// The options of one printing of records, kept in the print settings under the program's own
// keys. The card form's printing keeps them as "Print Prefs", the record table's as
// "Print Prefs table view"; a PDF made for a mail never reads or writes either.
struct PrintOptions {
    bool fitToPage = true;
    bool printImages = true;
    bool printBackground = true;
    bool fullSizeImg = false;
    bool includePageNumber = true;

    static inline const QString kFitToPage = QStringLiteral("fitToPage");
    static inline const QString kPrintImages = QStringLiteral("printImages");
    static inline const QString kPrintBackground = QStringLiteral("printBackground");
    static inline const QString kFullSizeImg = QStringLiteral("fullSizeImg");
    static inline const QString kIncludePageNumber = QStringLiteral("includePageNumber");

    // Full-size picture pages are printed only with the pictures.
    bool fullSizePages() const { return printImages && fullSizeImg; }

    // The five flags as 0 or 1, as the settings keep them.
    QVariantMap toMap() const;
    // A missing key reads as off.
    static PrintOptions fromMap(const QVariantMap& map);

    // The stored options under `key`, or the defaults when none are stored. The card form's
    // background follows the Preferences' "SPrintBack" once that is stored; storing the card
    // form's options stores it there too.
    static PrintOptions load(const QString& key);
    void store(const QString& key) const;

    // The options of a PDF for a mail: no footer.
    static PrintOptions forPdf(bool fitToPage, bool printImages, bool printBackground,
                               bool fullSizeImg);

    bool operator==(const PrintOptions&) const = default;
};
