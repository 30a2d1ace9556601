#pragma once

#include <QLoggingCategory>

// What the program notes about a desktop service it did without (no Dropbox key, no Avahi
// daemon, a secret store that cannot be read): nothing a person can act on, so quiet unless
// asked for with QT_LOGGING_RULES="cardexo.services=true".
Q_DECLARE_LOGGING_CATEGORY(lcServices)
