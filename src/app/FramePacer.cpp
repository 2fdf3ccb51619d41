#include "app/FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>

FramePacer::FramePacer(QWidget& window, int frameMs)
    : QObject(&window), window(window), frameMs(frameMs)
{
    due.setSingleShot(true);
    connect(&due, &QTimer::timeout, this, &FramePacer::paintNow);
    window.installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    // The window's paints, whichever widget asked, come as one update request
    // to the window.
    if (watched != &window || event->type() != QEvent::UpdateRequest || painting)
        return false;
    if (!sinceLastPaint.isValid() || sinceLastPaint.elapsed() >= frameMs) {
        sinceLastPaint.start();
        return false;
    }
    // Held back: the window asks no more until this one is delivered.
    if (!due.isActive())
        due.start(int(std::max<qint64>(0, frameMs - sinceLastPaint.elapsed())));
    return true;
}

void FramePacer::paintNow()
{
    painting = true;
    sinceLastPaint.start();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&window, &request);
    painting = false;
}
