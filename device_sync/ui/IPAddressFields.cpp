#include "IPAddressFields.h"

#include <arpa/inet.h>

int IPAddressFields::textEdited(int index, const QString& text)
{
    if (index < 0 || index >= kCount)
        return index;
    // A pasted or typed run of several numbers carries on into the next fields.
    QString rest = text;
    int at = index;
    for (;;) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        QString here = dot >= 0 ? rest.left(dot) : rest;
        QString carry = dot >= 0 ? rest.mid(dot + 1) : QString();
        if (here.size() > 3) {
            carry = here.mid(3) + (dot >= 0 ? QStringLiteral(".") + carry : QString());
            here = here.left(3);
        }
        fields_[at] = here;
        // A dot typed into a field that is still empty (just after the focus moved on by
        // itself) is only removed.
        if (here.isEmpty() && dot == 0 && carry.isEmpty())
            return at;
        const bool moveOn = at < kCount - 1 && (dot >= 0 || here.size() == 3 || !carry.isEmpty());
        if (!moveOn)
            return at;
        ++at;
        if (carry.isEmpty())
            return at;
        rest = carry;
    }
}

bool IPAddressFields::complete() const
{
    for (const QString& text : fields_)
        if (text.isEmpty())
            return false;
    return true;
}

QString IPAddressFields::address() const
{
    const QString text = fields_.join(QLatin1Char('.'));
    in_addr parsed{};
    if (!complete() || ::inet_pton(AF_INET, text.toLatin1().constData(), &parsed) != 1)
        return {};
    return text;
}
