/*
 * Decides when a password field needs the access code. passwordAskFlag reads the Ask option from
 * the field's structure value, and needsAccessCode combines that flag with the action and the
 * program's protection.
 */
#include "PasswordPrompt.h"

#include <QVariantList>
#include <QVariantMap>

namespace PasswordPrompt {

bool passwordAskFlag(const QVariant& structure)
{
    QVariant options = structure;
    // A list or string list stands for its first element, and an empty one means no.
    if (options.typeId() == QMetaType::QVariantList || options.typeId() == QMetaType::QStringList) {
        const QVariantList list = options.toList();
        if (list.isEmpty())
            return false;
        options = list.first();
    }
    if (options.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariant ask = options.toMap().value(QStringLiteral("Ask"));
    if (!ask.isValid())
        return false;
    // A string means yes for YES or true in any case, or for a nonzero integer such as 1. Other
    // strings, "0" and non-numeric text among them, mean no.
    if (ask.typeId() == QMetaType::QString) {
        const QString text = ask.toString().trimmed();
        return text.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0 ||
               text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 ||
               text.toLongLong() != 0;
    }
    return ask.toBool();
}

bool needsAccessCode(Action action, bool fieldAsks, bool programProtected)
{
    return action != Action::Hide && fieldAsks && programProtected;
}

} // namespace PasswordPrompt
