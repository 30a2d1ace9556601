/*
 * Reads a template description text into a TemplateDescription line by line, then checks it as a
 * whole. parse() tracks a section state that starts at the header and switches on the "[card]" and
 * "[fields]" markers. Header and card lines are split at the first "=" and passed to the Parser's
 * header() or card(). Field lines are split at " | " into a row, and each part goes through
 * field() and typeAndOptions(). Every Parser method reports a failure through fail(), which writes
 * "line N: message" into the shared error string, and parse() stops at the first failure. check()
 * runs only after the last line, because it needs all fields in order.
 */
#include "TemplateDescription.h"

#include "FieldType.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

// Holds only the caller's error string. Each method turns one piece of text into description
// values and answers false or nullopt once fail() has set the message.
class Parser {
public:
    explicit Parser(QString* error) : error_(error) {}

    bool fail(int line, const QString& message)
    {
        if (error_)
            *error_ = QStringLiteral("line %1: %2").arg(line).arg(message);
        return false;
    }

    // Splits at spaces with empty parts skipped, so "226  236 248" still gives three numbers. A
    // fourth number, a missing one, a non-number, or anything outside 0..255 fails. For example,
    // "226 236 248" gives QColor(226, 236, 248).
    std::optional<QColor> colour(int line, const QString& value)
    {
        const QStringList parts = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3) {
            fail(line, QStringLiteral("a colour is three numbers from 0 to 255"));
            return std::nullopt;
        }
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            bool ok = false;
            rgb[i] = parts[i].toInt(&ok);
            if (!ok || rgb[i] < 0 || rgb[i] > 255) {
                fail(line, QStringLiteral("a colour is three numbers from 0 to 255"));
                return std::nullopt;
            }
        }
        return QColor(rgb[0], rgb[1], rgb[2]);
    }

    // Only the exact lower-case words are accepted; "Yes" or "true" fails.
    std::optional<bool> flag(int line, const QString& value)
    {
        if (value == QLatin1String("yes"))
            return true;
        if (value == QLatin1String("no"))
            return false;
        fail(line, QStringLiteral("expected yes or no"));
        return std::nullopt;
    }

    // Name and icon values are kept as given without checks. An empty name is rejected later by
    // check().
    bool header(int line, const QString& key, const QString& value, TemplateDescription& d)
    {
        if (key == QLatin1String("name")) {
            d.name = value;
        } else if (key == QLatin1String("icon")) {
            d.icon = value;
        } else if (key == QLatin1String("sort")) {
            // The greedy label group takes everything before the final direction word, so labels
            // with spaces work. For example, "Date of birth descending" gives field "Date of
            // birth" with sortDescending true.
            static const QRegularExpression form(QStringLiteral("^(.+) (ascending|descending)$"));
            const QRegularExpressionMatch m = form.match(value);
            if (!m.hasMatch())
                return fail(line, QStringLiteral("sort is \"FIELD ascending|descending\""));
            d.sortField = m.captured(1);
            d.sortDescending = m.captured(2) == QLatin1String("descending");
        } else {
            return fail(line, QStringLiteral("unknown setting \"%1\"").arg(key));
        }
        return true;
    }

    // The lookup tables are built on each call because they point into this call's `look`. Keys
    // may contain spaces, such as "label shadow", because the key is the trimmed text before "=".
    bool card(int line, const QString& key, const QString& value, CardLook& look)
    {
        const QHash<QString, std::optional<QColor>*> colours{
            {QStringLiteral("background"), &look.background},
            {QStringLiteral("labels"), &look.labels},
            {QStringLiteral("values"), &look.values},
            {QStringLiteral("label shadow"), &look.labelShadow},
            {QStringLiteral("value shadow"), &look.valueShadow}};
        // QHash::value() gives a null pointer for an unknown key, so the lookup doubles as the
        // membership test.
        if (auto* target = colours.value(key)) {
            *target = colour(line, value);
            return target->has_value();
        }
        const QHash<QString, bool*> flags{
            {QStringLiteral("edges"), &look.fieldEdges},
            {QStringLiteral("created and modified"), &look.createdModifiedRow}};
        // A bad yes/no value leaves the flag at its earlier value and makes parsing fail.
        if (bool* target = flags.value(key)) {
            const std::optional<bool> on = flag(line, value);
            if (on)
                *target = *on;
            return on.has_value();
        }
        return fail(line, QStringLiteral("unknown card setting \"%1\"").arg(key));
    }

    // The label ends at the first ": ", so a label cannot contain ": " but a type spec may. A
    // missing colon or one at the very start fails. For example, "Total: calculation Amount + Tax"
    // gives label "Total" and spec "calculation Amount + Tax".
    std::optional<FieldDescription> field(int line, const QString& text)
    {
        const qsizetype colon = text.indexOf(QLatin1String(": "));
        if (colon <= 0) {
            fail(line, QStringLiteral("a field is \"Label: type\""));
            return std::nullopt;
        }
        FieldDescription f;
        f.line = line;
        f.label = text.left(colon).trimmed();
        const QString spec = text.mid(colon + 2).trimmed();
        if (!typeAndOptions(line, spec, f))
            return std::nullopt;
        return f;
    }

    // Tries the forms in a fixed order and stops at the first match. Each form must match the
    // whole spec, so extra words fall through to "unknown field type".
    bool typeAndOptions(int line, const QString& spec, FieldDescription& f)
    {
        struct Plain {
            const char* word;
            FieldType type;
        };
        static const Plain plain[] = {
            {"main", FieldType::Main},     {"text", FieldType::SmallText},
            {"number", FieldType::Number}, {"separator", FieldType::Separator},
            {"e-mail", FieldType::Email},  {"link", FieldType::Link},
            {"phone", FieldType::Phone}};
        for (const Plain& p : plain) {
            if (spec == QLatin1String(p.word)) {
                f.type = p.type;
                return true;
            }
        }
        // Longest words first: "date and time" before "date".
        static const Plain dated[] = {{"date and time", FieldType::DateTime},
                                      {"date", FieldType::Date},
                                      {"time", FieldType::Time}};
        for (const Plain& p : dated) {
            const QString word = QLatin1String(p.word);
            // Only the bare word or the word plus " without now button" matches. nowButton is true
            // just for the bare word.
            if (spec == word || spec == word + QLatin1String(" without now button")) {
                f.type = p.type;
                f.nowButton = spec == word;
                return true;
            }
        }
        // optimiseImage ends up false only for "image not optimised".
        if (spec == QLatin1String("image") || spec == QLatin1String("image not optimised")) {
            f.type = FieldType::Image;
            f.optimiseImage = spec == QLatin1String("image");
            return true;
        }
        // Without the height clause, captured(1) is empty and toInt() gives 0, meaning the
        // editor's own height. "large text height 300" gives 300. Only digits are allowed, so the
        // height is never negative.
        static const QRegularExpression large(QStringLiteral("^large text(?: height (\\d+))?$"));
        if (const auto m = large.match(spec); m.hasMatch()) {
            f.type = FieldType::LargeText;
            f.height = m.captured(1).toInt();
            return true;
        }
        // The caption is any quoted text that contains no quote, or "Yes" when no quote is given.
        // `checkbox ""` matches no form, because the group needs at least one character.
        static const QRegularExpression checkbox(QStringLiteral("^checkbox(?: \"([^\"]+)\")?$"));
        if (const auto m = checkbox.match(spec); m.hasMatch()) {
            f.type = FieldType::Checkbox;
            f.caption = m.captured(1).isEmpty() ? QStringLiteral("Yes") : m.captured(1);
            return true;
        }
        // askAccessCode is true only for "password ask".
        if (spec == QLatin1String("password") || spec == QLatin1String("password ask")) {
            f.type = FieldType::Password;
            f.askAccessCode = spec != QLatin1String("password");
            return true;
        }
        // Items are split at ", " only, so a comma with no space after it stays inside an item.
        // "choose Family, Friends, Work" gives three items, while "choose Family, , Work" has an
        // empty middle item and fails.
        if (spec.startsWith(QLatin1String("choose "))) {
            f.type = FieldType::Choose;
            for (const QString& item : spec.mid(7).split(QLatin1String(", ")))
                f.items.append(item.trimmed());
            if (f.items.contains(QString()))
                return fail(line, QStringLiteral("a choice is empty"));
            return true;
        }
        // The formula is cut at operators that have a space on each side, giving operands and
        // operators alternately. "Amount + Tax * Rate" gives [Amount, +, Tax, *, Rate]. Operands
        // are checked later by check(). A formula with no spaced operator gives one part and fails
        // at the size test.
        if (spec.startsWith(QLatin1String("calculation "))) {
            f.type = FieldType::Calculation;
            static const QRegularExpression operators(QStringLiteral(" ([-+*/]) "));
            const QString formula = spec.mid(12);
            qsizetype from = 0;
            for (auto it = operators.globalMatch(formula); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                f.formula.append(formula.mid(from, m.capturedStart() - from).trimmed());
                f.formula.append(m.captured(1));
                from = m.capturedEnd();
            }
            f.formula.append(formula.mid(from).trimmed());
            if (f.formula.size() < 3)
                return fail(line, QStringLiteral("a formula is \"A + B\" and so on"));
            return true;
        }
        return fail(line, QStringLiteral("unknown field type \"%1\"").arg(spec));
    }

    // What the store would refuse or misread.
    bool check(const TemplateDescription& d)
    {
        if (d.name.isEmpty())
            return fail(1, QStringLiteral("the template has no name"));
        const QList<FieldDescription> fields = d.fields();
        if (fields.isEmpty() || fields.first().type != FieldType::Main)
            return fail(fields.isEmpty() ? 1 : fields.first().line,
                        QStringLiteral("the first field must be the main field"));
        // typeOf grows as the loop runs, so it holds only the labels above the current field. This
        // is what makes a duplicate label, or a formula naming itself or a later field, fail.
        QHash<QString, FieldType> typeOf;
        for (const FieldDescription& f : fields) {
            if (f.label.isEmpty())
                return fail(f.line, QStringLiteral("a field has no label"));
            if (typeOf.contains(f.label))
                return fail(f.line, QStringLiteral("\"%1\" is used twice").arg(f.label));
            // Compares addresses within the local list, so any Main field after the first one
            // fails.
            if (f.type == FieldType::Main && &f != &fields.first())
                return fail(f.line, QStringLiteral("only the first field is the main field"));
            // Operands sit at the even indexes. FieldType(-1) stands for an unknown label and
            // never equals Number. For example, "Total: calculation Amount + Tax" fails unless
            // Amount and Tax are number fields above Total.
            for (qsizetype i = 0; i < f.formula.size(); i += 2) {
                if (typeOf.value(f.formula[i], FieldType(-1)) != FieldType::Number)
                    return fail(
                        f.line,
                        QStringLiteral("\"%1\" is no number field above").arg(f.formula[i]));
            }
            typeOf.insert(f.label, f.type);
        }
        // The main field may not share a row, so "Name: main | Phone: phone" fails here.
        for (const QList<FieldDescription>& row : d.rows) {
            for (const FieldDescription& f : row) {
                if (row.size() == 2 && f.type == FieldType::Main)
                    return fail(f.line, QStringLiteral("the main field stands alone"));
            }
        }
        // The sort field may be a field of any type; an empty sortField keeps the store's default.
        if (!d.sortField.isEmpty() && !typeOf.contains(d.sortField))
            return fail(1, QStringLiteral("sort names no field"));
        return true;
    }

private:
    QString* error_;
};

} // namespace

// Flattens the rows in reading order, left field before right, building a new list on each call.
QList<FieldDescription> TemplateDescription::fields() const
{
    QList<FieldDescription> all;
    for (const QList<FieldDescription>& row : rows)
        all.append(row);
    return all;
}

// The pointer points into rows, so it is valid only while the description and its rows stay
// unchanged. The first match wins, though check() already rules out duplicate labels.
const FieldDescription* TemplateDescription::field(const QString& label) const
{
    for (const QList<FieldDescription>& row : rows) {
        for (const FieldDescription& f : row) {
            if (f.label == label)
                return &f;
        }
    }
    return nullptr;
}

std::optional<TemplateDescription> TemplateDescription::parse(const QString& text, QString* error)
{
    Parser parser(error);
    TemplateDescription d;
    // Lines before any marker belong to the header. Markers may come in any order and may repeat;
    // "[card]" after "[fields]" switches back to key = value lines.
    enum Section { Header, Card, Fields } section = Header;
    // Splits at "\n" only, and the trim below drops a trailing "\r", so CRLF text reads the same.
    // Line numbers start at 1 and count blank and comment lines.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int line = i + 1;
        const QString content = lines[i].trimmed();
        // "#" starts a comment only at the start of a trimmed line; after a value it is part of
        // the value.
        if (content.isEmpty() || content.startsWith(QLatin1Char('#')))
            continue;
        if (content == QLatin1String("[card]")) {
            section = Card;
            continue;
        }
        if (content == QLatin1String("[fields]")) {
            section = Fields;
            continue;
        }
        if (section == Fields) {
            QList<FieldDescription> row;
            // Splits at " | " with its spaces, so a "|" without spaces around it stays in the
            // field. Each line in the fields section is one row.
            for (const QString& part : content.split(QLatin1String(" | "))) {
                std::optional<FieldDescription> f = parser.field(line, part.trimmed());
                if (!f)
                    return std::nullopt;
                row.append(*f);
            }
            // Every part is parsed before the size test, so in a three-field row a bad field
            // reports its own error first.
            if (row.size() > 2) {
                parser.fail(line, QStringLiteral("at most two fields share a row"));
                return std::nullopt;
            }
            d.rows.append(row);
            continue;
        }
        // The first "=" splits key from value, so a value may itself contain "=". A line with no
        // "=", or with "=" at its start, fails.
        const qsizetype equals = content.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            parser.fail(line, QStringLiteral("expected \"key = value\""));
            return std::nullopt;
        }
        const QString key = content.left(equals).trimmed();
        const QString value = content.mid(equals + 1).trimmed();
        // Any section other than Fields is handled here: Card lines go to card() and header lines
        // to header().
        const bool ok = section == Header ? parser.header(line, key, value, d)
                                          : parser.card(line, key, value, d.card);
        if (!ok)
            return std::nullopt;
    }
    // The whole-description rules run only once every line has been read.
    if (!parser.check(d))
        return std::nullopt;
    return d;
}
