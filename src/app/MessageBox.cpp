/*
 * Answers each request either with a real QMessageBox or, while an answer is preset, with a record
 * and no box. The blocking calls meet in exec(), which makes that choice; open() makes it
 * separately because it must not wait. The preset and the record are shared by the whole process.
 */
#include "app/MessageBox.h"

namespace {
// Stays in force for later boxes until setAnswer() gets nullopt; clearHistory() leaves it set.
std::optional<QMessageBox::StandardButton> presetAnswer;
QList<MessageBox::Shown> shownBoxes;

QMessageBox::StandardButton run(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                const QString& text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    return MessageBox::exec(box);
}
} // namespace

QMessageBox::StandardButton MessageBox::warning(QWidget* parent, const QString& title,
                                                const QString& text)
{
    return run(QMessageBox::Warning, parent, title, text);
}

QMessageBox::StandardButton MessageBox::critical(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    return run(QMessageBox::Critical, parent, title, text);
}

QMessageBox::StandardButton MessageBox::question(QWidget* parent, const QString& title,
                                                 const QString& text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return exec(box);
}

QMessageBox* MessageBox::open(QWidget* parent, const QString& title, const QString& text)
{
    if (presetAnswer) {
        shownBoxes.append({QMessageBox::Warning, title, text, parent});
        return nullptr;
    }
    // On the heap to outlive this call; closing deletes it, so a caller keeping the pointer needs
    // a guarded one such as QPointer.
    auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return box;
}

QMessageBox::StandardButton MessageBox::exec(QMessageBox& box)
{
    if (presetAnswer) {
        shownBoxes.append({box.icon(), box.windowTitle(), box.text(), box.parentWidget()});
        // Not checked against the box's buttons: with Yes preset, an Ok-only warning still returns
        // Yes.
        return *presetAnswer;
    }
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setAnswer(std::optional<QMessageBox::StandardButton> answer)
{
    presetAnswer = answer;
}

// A live reference: later recorded boxes and clearHistory() change what it shows.
const QList<MessageBox::Shown>& MessageBox::history()
{
    return shownBoxes;
}

void MessageBox::clearHistory()
{
    shownBoxes.clear();
}
