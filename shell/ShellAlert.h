#pragma once

#include "Alert.h"

// An alert request with its texts and buttons.
inline AlertRequest shellAlert(const QString& message, const QString& informative,
                               const QStringList& buttons = {QStringLiteral("OK")})
{
    AlertRequest request;
    request.messageText = message;
    request.informativeText = informative;
    request.buttons = buttons;
    return request;
}
