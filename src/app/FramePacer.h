#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QWidget;

// Paints a window at most once a frame. Reports come in a few at a time,
// hundreds of times a second at a large network, and each batch would
// otherwise cost a paint of the map; the user sees the same pictures, no
// more often than a screen shows them. Nothing is dropped: a paint asked for
// within a frame is made when the frame is due.
class FramePacer : public QObject
{
    Q_OBJECT

public:
    explicit FramePacer(QWidget& window, int frameMs = defaultFrameMs);

    static constexpr int defaultFrameMs = 16;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintNow();

    QWidget& window;
    const int frameMs;
    QElapsedTimer sinceLastPaint;
    QTimer due;
    bool painting = false;
};
