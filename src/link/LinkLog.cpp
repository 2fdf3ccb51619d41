#include "link/LinkLog.h"

// Quiet unless QT_LOGGING_RULES asks for more.
Q_LOGGING_CATEGORY(lsmLink, "lsm.link", QtInfoMsg)
