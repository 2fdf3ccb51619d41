#include "app/AppLog.h"

// Quiet unless QT_LOGGING_RULES asks for more.
Q_LOGGING_CATEGORY(lsmApp, "lsm.app", QtInfoMsg)
