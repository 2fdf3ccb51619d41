#pragma once

#include <QObject>

class QAction;
class QWidget;

// Open session… (Ctrl+O) and Export…: each asks the user for a file and
// hands the path on; what is done with it is the window's.
class SessionActions : public QObject
{
    Q_OBJECT

public:
    explicit SessionActions(QWidget* parent);

    QAction* openAction() const { return openAct; }
    QAction* exportAction() const { return exportAct; }

signals:
    void openRequested(const QString& path);
    void exportRequested(const QString& path);

private:
    QAction* openAct = nullptr;
    QAction* exportAct = nullptr;
};
