/*
 * Declares the reader and writer of the companion device's font and background settings. Only
 * DBManager builds it, around a StoreCore whose path it reads on every call. Each getter and
 * setter opens its own connection. Setters create a missing table with its default row, while
 * getters never do.
 */
#pragma once

#include "FontPreference.h"

#include <QDateTime>
#include <QImage>
#include <QString>

class SqlConnection;
class StoreCore;

// The fonts and background the companion device shows a database with.
class CompanionStore {
public:
    CompanionStore(const CompanionStore&) = delete;
    CompanionStore& operator=(const CompanionStore&) = delete;

    FontPreference getCompanionLabelFontPreferences() const;
    FontPreference getCompanionValueFontPreferences() const;
    [[nodiscard]] bool setCompanionLabelFontPreferences(const FontPreference& preference);
    [[nodiscard]] bool setCompanionValueFontPreferences(const FontPreference& preference);
    QDateTime getCompanionFontPreferencesDate() const; // invalid when never set
    [[nodiscard]] bool setCompanionBackgroundSource(qint64 source);
    [[nodiscard]] bool setCompanionBackgroundImage(const QImage& image); // a null image clears it
    QImage getCompanionBackground() const;
    qint64 getCompanionBackgroundSource() const;
    QDateTime getCompanionBackgroundDate() const;
    static bool createCompanionFontPreferencesTable(SqlConnection& db);
    static bool createCompanionBackgroundTable(SqlConnection& db);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    explicit CompanionStore(const StoreCore& core);
    // With a protected destructor, code outside DBManager cannot delete an instance through this
    // type.
    ~CompanionStore() = default;

private:
    SqlConnection openWithCompanionTable(const QString& table) const;
    template <typename Read> void readFirstCompanionRow(const QString& sql, Read read) const;
    FontPreference companionFontPreference(const QString& prefix) const;
    bool setCompanionFontPreference(const QString& prefix, const FontPreference& preference);

    // Held by reference; DBManager passes itself as the core and owns this object as a member, so
    // the core lives as long as this object.
    const StoreCore& core_;
};
