#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <optional>

// Every message box of the program is run through here, so that a test can
// answer boxes without a nested event loop blocking it and see what was shown.
class MessageBox
{
public:
    struct Shown
    {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QWidget* parent;
    };

    static QMessageBox::StandardButton warning(QWidget* parent, const QString& title,
                                               const QString& text);
    static QMessageBox::StandardButton critical(QWidget* parent, const QString& title,
                                                const QString& text);
    // Yes or No, No the default.
    static QMessageBox::StandardButton question(QWidget* parent, const QString& title,
                                                const QString& text);
    // A warning box, modal to its window, that does not wait for its answer:
    // no event loop runs nested under the caller, and the caller may close the
    // box when what it says no longer holds. With an answer set it is recorded
    // and answered at once like the others, and null comes back.
    static QMessageBox* open(QWidget* parent, const QString& title, const QString& text);
    // Runs a box built by the caller (the About box) modally.
    static QMessageBox::StandardButton exec(QMessageBox& box);

    // Tests: with an answer set, boxes are recorded and answered at once
    // instead of being shown.
    static void setAnswer(std::optional<QMessageBox::StandardButton> answer);
    static const QList<Shown>& history();
    static void clearHistory();
};
