#pragma once

#include <QLoggingCategory>

// lsm.app: capture state changes and what the window is asked to do.
Q_DECLARE_LOGGING_CATEGORY(lsmApp)
