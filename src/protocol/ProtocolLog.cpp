#include "protocol/ProtocolLog.h"

// Quiet unless QT_LOGGING_RULES asks for more.
Q_LOGGING_CATEGORY(lsmProtocol, "lsm.protocol", QtInfoMsg)
