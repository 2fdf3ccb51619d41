/*
 * Puts the capture's status into words and returns the sink state that goes with it.
 */
#include "app/CaptureStatusLabel.h"

#include "view/Node.h"

CaptureStatusLabel::CaptureStatusLabel(QWidget* parent)
    : QLabel(tr("Disconnected          "), parent)
{
    setObjectName(QStringLiteral("statusLabel"));
    setAlignment(Qt::AlignCenter);
    // Taken from the padded first text, which thus sets the smallest size of the label.
    setMinimumSize(sizeHint());
}

int CaptureStatusLabel::showState(CaptureHost::Status status)
{
    struct Look
    {
        QString text;
        int sinkState;
    };
    // The blanks keep the label's width steady.
    const Look looks[] = {
        {tr("Disconnected.             "), SinkDisconnected},
        {tr("Connected and idle.       "), SinkIdle},
        {tr("Connected but no response."), SinkNoResponse},
        {tr("Wait for ping response... "), -1},
        {tr("Connected and reading.    "), SinkReading},
    };
    // The enum's value is the index, so the rows must keep the order of CaptureHost::Status:
    // Reading is 4 and takes the fifth row.
    const Look& look = looks[int(status)];
    setText(look.text);
    return look.sinkState;
}
