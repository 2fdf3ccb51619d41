#pragma once

#include <QLoggingCategory>

// lsm.protocol: pings sent and answered, reports, unknown frames.
Q_DECLARE_LOGGING_CATEGORY(lsmProtocol)
