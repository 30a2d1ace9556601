#include "ServiceLog.h"

// Its messages are information: off below the warnings the category shows by default.
Q_LOGGING_CATEGORY(lcServices, "cardexo.services", QtWarningMsg)
