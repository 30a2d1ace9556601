#pragma once

#include "FieldType.h"
#include "RecordDict.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

// The searched texts of records, lower-cased, in UTF-8, one after the other in blocks of a few
// thousand records: a search reads memory in order instead of a hundred thousand separate
// strings, in half the room of UTF-16 for most texts. A record's text is its searched fields'
// texts, each followed by a character no search text holds, so that a match never spans two
// fields or two records. The texts are valid UTF-8 (they were decoded once), so a valid search
// text is found in them exactly where its UTF-16 form is found in their UTF-16 form.
class SearchedTexts {
public:
    struct Field {
        qint64 id = 0;
        FieldType type = FieldType::Main;
        QStringList items;              // of a choice field
        QList<QByteArray> loweredItems; // the same, lower-cased, in UTF-8
    };
    // What a record's text is made of: the fields searched, in order.
    struct Plan {
        QList<Field> fields;
        QList<qint64> ids;
    };
    // Records per block.
    static constexpr qsizetype kBlockRows = 4096;

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    std::string_view at(qsizetype row) const;
    void clear();

    // Appends the text of `record`; `offsets` is room reused from record to record.
    void append(const Plan& plan, const RecordDict& record, QList<qsizetype>& offsets);
    // Appends row `row` of `other`.
    void appendRow(const SearchedTexts& other, qsizetype row);
    // Appends every row of `other`, taking over its blocks when this one's are full.
    void appendAll(SearchedTexts&& other);
    // Gives back the room the blocks grew into beyond their texts.
    void squeeze();

    // The rows whose text holds `needle` (lower-cased, not empty), of `rows` in their order:
    // the row of each of the positions 0 to `count` - 1 (the position itself without `rowOf`),
    // or only the positions in `among` when given. Answers positions.
    std::vector<qsizetype> find(const QString& needle, qsizetype count,
                                const std::vector<qsizetype>* rowOf,
                                const std::vector<qsizetype>* among) const;

private:
    struct Block {
        std::string bytes;
        std::vector<quint32> ends; // one past each row's last byte
    };
    Block& lastBlock();
    // Calls `found` with each of the rows 0 to `count` - 1 whose text holds `wanted`, in order.
    template <typename Found>
    void scanBlocks(std::string_view wanted, qsizetype count, Found found) const;
    void endRow();

    std::vector<Block> blocks_;
    qsizetype size_ = 0;
};
