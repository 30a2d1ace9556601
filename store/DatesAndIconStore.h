#pragma once

#include <QDateTime>
#include <QImage>
#include <QList>

class StoreCore;

// The database's creation, edit and sync times (`general_info`) and its icon (`icon`).
class DatesAndIconStore {
public:
    DatesAndIconStore(const DatesAndIconStore&) = delete;
    DatesAndIconStore& operator=(const DatesAndIconStore&) = delete;

    [[nodiscard]] bool createGeneralInfoTable();
    // An invalid date writes 0 (unset).
    // Each answers whether the date was written.
    [[nodiscard]] bool setCreationDate(const QDateTime& date);
    [[nodiscard]] bool setEditDate(const QDateTime& date);
    // The date replaced goes into the sync history (syncHistory).
    [[nodiscard]] bool setSyncDate(const QDateTime& date);
    // The creation time as another copy stores it, every digit kept: a merge never changes a
    // stored time's precision.
    [[nodiscard]] bool setCreationSeconds(double seconds);
    // [creation, edit, sync] in seconds since 1970, each -1 when unset or unreadable.
    QList<double> getDates() const;
    QDateTime creationDate() const; // unset reads as 1970-01-01
    QDateTime editDate() const;
    QDateTime syncDate() const;
    static QDateTime dateFromNumber(double seconds);

    // The sync dates of the earlier meetings this copy came out of, oldest first
    // (`general_info`'s `meetings`, which the store adds where it lacks): each merge adds the
    // sync dates both copies carried to those both held, so a copy descends from a meeting while
    // it holds that meeting's date, as its own sync date or among these, whatever the clocks
    // say. The newest kLongestSyncHistory at most.
    static constexpr qsizetype kLongestSyncHistory = 200;
    QList<double> syncHistory() const;
    [[nodiscard]] bool setSyncHistory(const QList<double>& dates);

    // Null when the bundle holds no icon picture; the default icon when it cannot be read.
    QImage getIcon() const;
    QDateTime getIconDate() const;                  // invalid when never set
    [[nodiscard]] bool setIcon(const QImage& icon); // a null image removes the icon
    static void setDefaultIcon(const QImage& icon);
    static QImage defaultIcon();

protected:
    friend class DBManager; // builds the parts and binds them to each other
    explicit DatesAndIconStore(const StoreCore& core);
    ~DatesAndIconStore() = default;

private:
    const StoreCore& core_;
};
