#pragma once

#include "FontValue.h"
#include "SQLiteHelper.h"
#include "SortingParameters.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

class StoreCore;
class StructureStore;

// The look of a database's record card and the sorting of its record list: one row each in
// `layout_info` and `mac_sorting_parameters`, read and written on every call.
class AppearanceStore {
public:
    AppearanceStore(const AppearanceStore&) = delete;
    AppearanceStore& operator=(const AppearanceStore&) = delete;

    // Getters read the file every time and answer the default when it cannot be read; setters
    // stamp the card or background change time with the value and answer whether it was
    // stored. Fonts are plain {name, size} values (FontValue::installedFont() gives one to draw).
    std::optional<FontValue> getLabelFont() const; // nothing: no font
    [[nodiscard]] bool setLabelFont(const std::optional<FontValue>& font);
    std::optional<FontValue> getTextFont() const;
    [[nodiscard]] bool setTextFont(const std::optional<FontValue>& font);
    QColor getLabelColor() const;
    [[nodiscard]] bool setLabelColor(const QColor& color);
    QColor getTextColor() const;
    [[nodiscard]] bool setTextColor(const QColor& color);
    bool getLabelShadow() const;
    [[nodiscard]] bool setLabelShadow(bool shadow);
    QColor getLabelShadowColor() const;
    [[nodiscard]] bool setLabelShadowColor(const QColor& color);
    bool getTextShadow() const;
    [[nodiscard]] bool setTextShadow(bool shadow);
    QColor getTextShadowColor() const;
    [[nodiscard]] bool setTextShadowColor(const QColor& color);
    bool getFieldEdges() const;
    [[nodiscard]] bool setFieldEdges(bool edges);
    bool getCreateEditDateDisplay() const;
    [[nodiscard]] bool setCreateEditDateDisplay(bool display);
    QDateTime getLayoutDate() const; // invalid when never set

    // 0 standard look, 1 colour, 2 picture. The three background setters queue
    // the background-changed notification after a successful write.
    qint64 getBackgroundMode() const;
    [[nodiscard]] bool setBackgroundMode(qint64 mode);
    QColor getBackgroundColor() const;
    [[nodiscard]] bool setBackgroundColor(const QColor& color);
    QImage getBackgroundImage() const; // null: no picture
    // Read for showing at most `pixels` wide and high, possibly larger (Pictures::decodeForSize).
    QImage getBackgroundImageForSize(int pixels) const;
    [[nodiscard]] bool setBackgroundImage(const QImage& image); // a null image clears the picture
    // No path, or a file that holds no picture, clears the picture.
    [[nodiscard]] bool setBackgroundImageWithPath(const QString& path);
    QDateTime getBackgroundDate() const;

    // While one lives, the getters above read through one connection instead of opening the
    // file for each value (a card form being built reads a dozen). Short-lived, on the
    // store's thread; an inner one leaves the outer one's connection in use.
    class LayoutReads {
    public:
        explicit LayoutReads(const AppearanceStore& store);
        ~LayoutReads();
        LayoutReads(const LayoutReads&) = delete;
        LayoutReads& operator=(const LayoutReads&) = delete;

    private:
        const AppearanceStore& store_;
        SqlConnection db_;
        bool outermost_ = false;
    };

    static QColor defaultLabelColor();
    static QColor defaultTextColor();
    static QColor defaultBackgroundColor();
    // Makes sure `layout_info` exists with its stamp columns.
    static bool checkAndCreateBackgroundDate(SqlConnection& db);

    // Creates the table with its row when missing; a field that no longer exists reads as 1.
    SortingParameters sortingParameters() const;
    [[nodiscard]] bool setSortingParameters(const SortingParameters& parameters);

protected:
    friend class DBManager; // builds the parts and binds them to each other
    // The sorting's field must be one of the structure's.
    AppearanceStore(const StoreCore& core, const StructureStore& structure);
    ~AppearanceStore() = default;

private:
    static bool checkLayoutInfoTable(SqlConnection& db);
    static bool checkFieldsInLayoutInfoTable(const QStringList& columns, SqlConnection& db);
    SqlConnection openDBForLayoutFields(const QStringList& columns) const;
    template <typename Read> bool readLayoutField(const QString& column, Read read) const;
    bool updateLayoutFields(const SqlAssignments& assignments) const;
    qint64 getIntegerFromLayoutField(const QString& column, qint64 defaultValue) const;
    bool setIntegerForLayoutField(qint64 value, const QString& column, const QString& dateColumn);
    QColor getColorFromLayoutField(const QString& column, const QColor& defaultColor) const;
    bool setColorForLayoutField(const QColor& color, const QString& column,
                                const QString& dateColumn);
    std::optional<FontValue> getFontFromLayoutField(const QString& column) const;
    bool setFontForLayoutField(const std::optional<FontValue>& font, const QString& column);
    QImage getImageFromLayoutField(const QString& column) const;
    bool setImageForLayoutField(const QImage& image, const QString& column,
                                const QString& lengthColumn, const QString& dateColumn);
    QDateTime getDateFromLayoutField(const QString& column) const;
    void announceBackgroundChange(const QString& key, const QVariant& value) const;
    static bool checkSortTable(SqlConnection& db);

    const StoreCore& core_;
    const StructureStore& structure_;
    // The connection of the live LayoutReads.
    mutable SqlConnection* layoutReads_ = nullptr;
};
