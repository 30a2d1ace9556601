#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

class RecordDict;
// Records are shared: groups hand out the very objects of the store's record list.
using RecordPtr = std::shared_ptr<RecordDict>;
using RecordList = QList<RecordPtr>;

// One record in memory: its ID, creation and modification times and one value per field,
// keyed by the field ID. Other keys may be added by callers (the merge adds its own).
//
// The values of the usual kinds (texts, integers, reals, flags, the two-element lists of a date
// and time or a pair of numbers, a password {t, s}) are packed into one byte buffer, so that a
// hundred thousand records take little more room than their file; every value is handed out
// as the QVariant it was given as.
//
// Records read by the load live in blocks of many (RecordTableReader) and borrow their packed
// values from the block's bytes, where the values of one load go without the keys of their fields
// (the load's layout names them once): a change, a copy or a move gives the record bytes of its
// own, each value with its key, so a copy outlives the block; a block's memory goes with the last
// of its records.
class RecordDict {
public:
    qint64 recId = 0;    // RECID
    double created = 0;  // "-1": seconds since 1970
    double modified = 0; // "-2": seconds since 1970; 0 never modified

    // Field values by field ID; an invalid QVariant when the record has none.
    QVariant value(qint64 fieldId) const;
    bool contains(qint64 fieldId) const;
    void setValue(qint64 fieldId, const QVariant& value);
    bool remove(qint64 fieldId);
    // The IDs of the fields that have a value, in the order they were first set.
    QList<qint64> fieldIds() const;
    // Where the values of several fields stand, found in one pass over the record (into
    // `offsets`, which may be reused from record to record); valueAt() then decodes only the
    // values a caller needs.
    void locateValues(const QList<qint64>& fieldIds, QList<qsizetype>& offsets) const;
    // The value at an offset from locateValues(), for field `fieldId`.
    QVariant valueAt(qsizetype offset, qint64 fieldId) const;
    // Without decoding: the UTF-8 bytes of the text at an offset from locateValues() (with
    // `orPassword`, also of a password's text), and the integer there (of either width). Nothing
    // when the value there is of another kind.
    std::optional<QByteArrayView> utf8TextAt(qsizetype offset, bool orPassword) const;
    std::optional<qint64> integerAt(qsizetype offset) const;
    // Walks the values in the order kept: the offset of the value at `pos` (0 for the first,
    // then as this moved it) with its field ID into `fieldId`; -1 past the last.
    qsizetype nextValueAt(qsizetype& pos, qint64& fieldId) const;

    // For a walk over many records of one load: the bytes all the record's values lie in, and
    // the number of the layout they follow, shared by the load's records; -1 when the values
    // carry their keys (and values of other kinds may be kept apart).
    QByteArrayView packedBytes() const { return {packed_.constData(), packed_.size()}; }
    qint32 packedLayout() const { return packed_.layout(); }
    // The values of layout `number` in the order they lie: the field of each (none for a value
    // passed over) and whether utf8TextAt() reads it (`password`: only with `orPassword`) or
    // integerAt() does.
    struct LayoutColumn {
        std::optional<qint64> fieldId;
        bool text = false;
        bool password = false;
        bool integer = false;
    };
    static std::vector<LayoutColumn> layoutColumns(qint32 number);

    // Starts fetching the first packed values (four cache lines) into the cache, for a walk over
    // many records in another order than they were made in.
    void prefetch() const
    {
        const char* data = packed_.constData();
        for (qsizetype at = 0; at < packed_.size() && at < 256; at += 64)
            __builtin_prefetch(data + at);
    }

    // By key text: "RECID", "-1", "-2", the decimal text of a field ID, or any other key.
    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);

    QVariantMap toMap() const;
    static RecordDict fromMap(const QVariantMap& map);

    // Equal keys and values.
    bool operator==(const RecordDict& other) const;

    // Used by the record load: appends a value for a field that has none yet, without
    // looking for an earlier one.
    void appendText(qint64 fieldId, const char* utf8, int size);
    void appendInteger(qint64 fieldId, qint64 value);
    void appendTextPair(qint64 fieldId, const char* first, int firstSize, const char* second,
                        int secondSize);
    void appendRealPair(qint64 fieldId, double first, double second);
    void appendPassword(qint64 fieldId, const char* utf8, int size, bool shown);
    void reserve(qsizetype bytes);
    // Takes the values of `other` as they are, without copying them while `other` has no values
    // of other kinds: they stay borrowed until this record is changed, copied or moved, so
    // `other` (and the block it borrows from) must outlive this record or that change.
    void borrowValuesOf(const RecordDict& other);

private:
    friend class RecordTableReader;

    // The kinds of values the load packs.
    enum class Kind : char { Text, Integer, TextPair, RealPair, Password };
    // The load's records all have one value of each column, in column order: their values are
    // packed without keys, and the columns' fields and kinds are kept once, as a layout. The
    // number of the layout of these columns, kept for the rest of the run (an equal one is
    // shared); -1 when no more layouts can be kept.
    static qint32 layoutOf(const QList<std::pair<qint64, Kind>>& columns);
    // The number of the layout `number` with the value of `fieldId` passed over; -1 when no
    // more layouts can be kept.
    static qint32 layoutWithout(qint32 number, qint64 fieldId);
    // Appends a value without its key (or just the key, for values with keys).
    void packKey(qint64 fieldId, Kind kind);
    void packText(const char* utf8, int size);
    void packInteger(qint64 value);
    void packTextPair(const char* first, int firstSize, const char* second, int secondSize);
    void packRealPair(double first, double second);
    void packPassword(const char* utf8, int size, bool shown);

    // The packed values: bytes of the record's own, or a block's that it borrows until it is
    // changed, copied or moved; with bytes of one's own, also the values of other kinds. Smaller
    // than a QByteArray and a QVariantMap: a million records are loaded.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(const Bytes& other)
        {
            appendWithKeys(other);
            copyExtra(other);
        }
        Bytes(Bytes&& other) noexcept { take(other); }
        Bytes& operator=(const Bytes& other);
        Bytes& operator=(Bytes&& other) noexcept;
        // Inline: a load's blocks drop many records at once, mostly borrowing.
        ~Bytes()
        {
            if (room_ > 0)
                freeRoom();
        }

        const char* constData() const { return data_; }
        qsizetype size() const { return size_; }
        bool isEmpty() const { return size_ == 0; }
        // The number of the layout the values follow without keys; -1 when each has its key.
        qint32 layout() const { return room_ < 0 ? -1 - room_ : -1; }
        void borrow(const char* bytes, qsizetype size, qint32 layout);
        // Borrowed values without keys read by another layout of the same bytes.
        void relayout(qint32 layout) { room_ = -1 - layout; }
        // Gives values without keys their keys, in bytes of one's own: what a change needs.
        void addKeys()
        {
            if (room_ < 0)
                *this = Bytes(*this);
        }
        void reserve(qsizetype room) { grow(room); }
        // Empties the values, keeping the room of one's own.
        void clear();
        // Hands over the room of one's own, shrunk to the values in it, and is left empty: the
        // values start kRoomHead bytes into it, and whoever takes it frees it with std::free.
        // Null without room of one's own.
        char* takeRoom();
        static constexpr qsizetype kRoomHead = sizeof(QVariantMap*);
        void append(char byte)
        {
            if (qint64(size_) < room_) // the load appends byte by byte into its room
                data_[size_++] = byte;
            else
                append(&byte, 1);
        }
        void append(const char* bytes, qsizetype size);
        void replace(qsizetype pos, qsizetype length, const char* bytes, qsizetype size);
        void remove(qsizetype pos, qsizetype length) { replace(pos, length, nullptr, 0); }

        // The values of other kinds, and keys that are no field IDs: nothing without any.
        const QVariantMap* extra() const
        {
            const QVariantMap* map = room_ > 0 ? head() : nullptr;
            return map && !map->isEmpty() ? map : nullptr;
        }
        QVariantMap* extra() { return const_cast<QVariantMap*>(std::as_const(*this).extra()); }
        // The same to change: bytes of one's own (values with keys) and a map, made if need be.
        QVariantMap& extraForChange();

    private:
        // Bytes of one's own follow a pointer to the values of other kinds (null without any):
        // moved with the bytes, it keeps the record small.
        static constexpr qsizetype kHead = kRoomHead;
        QVariantMap*& head() const { return *reinterpret_cast<QVariantMap**>(data_ - kHead); }
        void copyExtra(const Bytes& other);
        // Lets go of the bytes of one's own and the values of other kinds.
        void release();
        // The same, leaving this as it is: for the destructor.
        void freeRoom();
        // Room of one's own for at least `size` bytes (values with keys only).
        void grow(qsizetype size);
        void take(Bytes& other);
        // Appends the values of `other`, each with its key.
        void appendWithKeys(const Bytes& other);

        char* data_ = nullptr;
        quint32 size_ = 0;
        // Above 0: the room of one's own. Borrowed bytes: 0 for values with keys, or -1 - the
        // number of the layout they follow.
        qint32 room_ = 0;
    };

    struct Slot {
        qsizetype begin = -1; // first byte of the entry (its key)
        qsizetype end = -1;   // one past its last byte
    };
    // Values with keys only.
    Slot find(qint64 fieldId) const;
    // The entry at `pos` (a position as nextValueAt() takes it): its field ID, its kind and where
    // its value starts; `pos` moves to the next. False past the last.
    bool readEntry(qsizetype& pos, qint64& fieldId, char& tag, qsizetype& payload) const;
    // The kind of the entry at an offset from locateValues() and where its value starts; false
    // when no entry is there.
    bool entryAt(qsizetype offset, char& tag, qsizetype& payload) const;
    // The offset of the field's packed value; -1 without one.
    qsizetype offsetOf(qint64 fieldId) const;
    static bool fieldIdFromKey(const QString& key, qint64* fieldId);

    Bytes packed_;
};
