// XML property lists, read as a stream: nesting is kept on an explicit stack, never on the
// call stack.
#include "Plist.h"
#include "PlistFormats.h"

#include <QRegularExpression>
#include <QXmlStreamReader>

#include <limits>
#include <vector>

namespace PlistFormats {

namespace {

// Accepts optional whitespace, a sign and a 0x prefix. Decimal text must start with a digit. For
// example, "-0x10" gives -16, and positive values above qint64's range stay quint64.
std::optional<QVariant> integerFromText(const QString& text)
{
    QStringView digits = QStringView(text).trimmed();
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u"0x") || digits.startsWith(u"0X")) {
        base = 16;
        digits = digits.mid(2);
    }
    if (digits.isEmpty() || !(digits.front().isDigit() || base == 16))
        return std::nullopt;
    bool ok = false;
    const quint64 magnitude = digits.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (!negative) {
        if (magnitude <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant(qint64(magnitude));
        return QVariant(magnitude);
    }
    // The magnitude may be at most 2^63; 0 - magnitude then wraps to qint64's minimum,
    // -9223372036854775808.
    if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
        return std::nullopt;
    return QVariant(qint64(0 - magnitude));
}

// "2001-01-01T00:00:00Z", or a prefix of it down to the year, as property lists write dates.
std::optional<QVariant> dateFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})(?:-(\\d{2})(?:-(\\d{2})(?:T(\\d{2})(?::(\\d{2})(?::(\\d{2}))?)?)?)"
        "?)?Z$"));
    // Missing parts default to the first month or day and to zero time, so "2001-05Z" becomes
    // 2001-05-01 00:00:00 UTC. QDate refuses "2001-02-30Z".
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    auto part = [&match](int n, int missing) {
        return match.capturedLength(n) > 0 ? match.captured(n).toInt() : missing;
    };
    const QDate day(part(1, 1), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!day.isValid() || !time.isValid())
        return std::nullopt;
    return QVariant(QDateTime(day, time, Qt::UTC));
}

std::optional<QVariant> scalarFromElement(QXmlStreamReader& xml)
{
    const QStringView name = xml.name();
    // true and false must be empty or hold only whitespace.
    if (name == u"true" || name == u"false") {
        const bool value = name == u"true";
        if (!xml.readElementText().trimmed().isEmpty())
            return std::nullopt;
        return QVariant(value);
    }
    // ErrorOnUnexpectedElement: an element inside a scalar is an error, not text to skip.
    const QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        return std::nullopt;
    if (name == u"string")
        return QVariant(text);
    if (name == u"integer")
        return integerFromText(text);
    if (name == u"real") {
        bool ok = false;
        const double value = text.trimmed().toDouble(&ok);
        return ok ? std::optional<QVariant>(value) : std::nullopt;
    }
    if (name == u"date")
        return dateFromText(text);
    if (name == u"data") {
        QByteArray base64 = text.toLatin1();
        // Whitespace is removed before base64 decoding, since XML documents wrap data across
        // lines.
        base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        return QVariant(QByteArray::fromBase64(base64));
    }
    // An unknown element name, including a second plist, fails the document.
    return std::nullopt;
}

// Each open array or dict is a Frame on stack_; a finished value goes to the top frame, or becomes
// root_ when none is open.
class XmlReader {
public:
    explicit XmlReader(const QByteArray& data) : xml_(data) {}

    std::optional<QVariant> read()
    {
        bool inPlist = false;
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                // Only the first plist, seen before any value, is treated as a wrapper; a document
                // whose root element is a value without a plist wrapper is read as well.
                if (xml_.name() == u"plist" && !inPlist && stack_.empty() && !root_) {
                    inPlist = true;
                } else if (!startElement()) {
                    return std::nullopt;
                }
                break;
            case QXmlStreamReader::EndElement:
                // readElementText consumes scalars' and keys' end tags, so only container ends and
                // plist's own end arrive here; plist's end is ignored.
                if ((xml_.name() == u"array" || xml_.name() == u"dict") && !endContainer())
                    return std::nullopt;
                break;
            case QXmlStreamReader::Characters:
                // Text outside scalars must be whitespace.
                if (!xml_.isWhitespace())
                    return std::nullopt;
                break;
            default:
                break;
            }
        }
        // The document must end with every container closed and exactly one value.
        if (xml_.hasError() || !stack_.empty() || !root_)
            return std::nullopt;
        return root_;
    }

private:
    struct Frame {
        bool isDict = false;
        QVariantList list;
        QVariantMap map;
        // A key that has been read and is waiting for its value.
        std::optional<QString> key;
    };

    bool startElement()
    {
        const QStringView name = xml_.name();
        if (name == u"array" || name == u"dict") {
            // Depth counts the open frames plus the new one; each container, like each scalar,
            // counts as one value.
            if (int(stack_.size()) + 1 > Plist::kMaxDepth || !countValue())
                return false;
            stack_.push_back({name == u"dict", {}, {}, std::nullopt});
            return true;
        }
        if (name == u"key") {
            // A key is allowed only inside a dict and only when no key is already waiting.
            if (stack_.empty() || !stack_.back().isDict || stack_.back().key)
                return false;
            const QString key = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
            if (xml_.hasError())
                return false;
            stack_.back().key = key;
            return true;
        }
        if (int(stack_.size()) + 1 > Plist::kMaxDepth || !countValue())
            return false;
        std::optional<QVariant> value = scalarFromElement(xml_);
        return value && place(std::move(*value));
    }

    bool endContainer()
    {
        if (stack_.empty())
            return false;
        Frame frame = std::move(stack_.back());
        stack_.pop_back();
        // The closing tag must match the open frame, and a dict must not end with a key that has
        // no value.
        if (frame.isDict != (xml_.name() == u"dict") || frame.key)
            return false;
        return frame.isDict ? place(frame.map) : place(frame.list);
    }

    // Puts a finished value into its container, or makes it the document's value.
    bool place(QVariant value)
    {
        if (stack_.empty()) {
            if (root_)
                return false;
            root_ = std::move(value);
            return true;
        }
        Frame& parent = stack_.back();
        if (!parent.isDict) {
            parent.list.append(std::move(value));
            return true;
        }
        // A dict value needs a key before it. A repeated key replaces the earlier value.
        if (!parent.key)
            return false;
        parent.map.insert(*parent.key, std::move(value));
        parent.key.reset();
        return true;
    }

    bool countValue() { return ++values_ <= Plist::kMaxValues; }

    QXmlStreamReader xml_;
    std::vector<Frame> stack_;
    std::optional<QVariant> root_;
    qint64 values_ = 0;
};

} // namespace

std::optional<QVariant> readXml(const QByteArray& data)
{
    return XmlReader(data).read();
}

} // namespace PlistFormats
