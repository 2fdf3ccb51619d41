#pragma once

#include "app/CaptureController.h"

#include <QLabel>

// The capture's state in words, at the status bar's left.
class CaptureStatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CaptureStatusLabel(QWidget* parent = nullptr);

    // Returns the sink's state on the map that goes with it, or -1 where the
    // sink keeps what it showed.
    int showState(CaptureHost::Status status);
};
