#pragma once

#include <QString>
#include <QVariant>

// A value in a generated statement: either a literal that stands in the statement text as it is
// (numbers made by the store itself) or a "?" with the value bound to it (everything else).
class SqlValue {
public:
    SqlValue() = default;

    static SqlValue literal(const QString& text) { return SqlValue(text, {}, false); }
    // Bound: a QString as UTF-8 text, a QByteArray as a blob, a double as a real, integers as
    // integers, an invalid or null QVariant as NULL.
    static SqlValue bound(const QVariant& value)
    {
        return SqlValue(QStringLiteral("?"), value, true);
    }

    // The layer's literal kinds, in the C locale.
    static SqlValue integer(qint64 value);
    static SqlValue real(double value);          // "%f": six fraction digits (times)
    static SqlValue quoted(const QString& text); // between single quotes, quotes doubled

    bool isBound() const { return bound_; }
    const QString& sqlText() const { return text_; }
    const QVariant& boundValue() const { return value_; }

    bool operator==(const SqlValue& other) const = default;

private:
    SqlValue(QString text, QVariant value, bool bound)
        : text_(std::move(text)), value_(std::move(value)), bound_(bound)
    {
    }
    QString text_;
    QVariant value_;
    bool bound_ = false;
};
