#pragma once

#include <QLoggingCategory>

// lsm.link: port open and close, reader start and stop.
Q_DECLARE_LOGGING_CATEGORY(lsmLink)
