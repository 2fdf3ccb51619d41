#include "view/FindNodeField.h"

#include "model/NodeText.h"
#include "view/NetworkView.h"
#include "view/Node.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

FindNodeField::FindNodeField(NetworkView* networkView, QWidget* parent)
    : QWidget(parent), view(networkView), edit(new QLineEdit(this)), said(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setPlaceholderText(tr("Find node"));
    edit->setToolTip(tr("Address of a node, in hex (0x287C) or decimal (10364)"));
    edit->setClearButtonEnabled(true);
    // Room for an address, and for the longest thing said of one, so that
    // the toolbar neither stretches the field nor shifts when a message comes.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0x287C 10364")) +
                        2 * edit->fontMetrics().height());
    said->setFixedWidth(
        said->fontMetrics().horizontalAdvance(tr("No node %1 in the network").arg(u"0xFFFF")) +
        said->fontMetrics().height());
    said->setIndent(said->fontMetrics().height() / 2);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(edit);
    layout->addWidget(said);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::returnPressed, this, &FindNodeField::find);
    // What was said is about the text it was said of.
    connect(edit, &QLineEdit::textEdited, said, &QLabel::clear);
}

void FindNodeField::activate()
{
    edit->setFocus(Qt::ShortcutFocusReason);
    edit->selectAll();
}

QString FindNodeField::message() const
{
    return said->text();
}

void FindNodeField::find()
{
    const std::optional<int> address = parseNodeAddress(edit->text());
    if (!address) {
        said->setText(tr("Not a node address"));
        return;
    }
    if (!view->findNode(*address)) {
        said->setText(tr("No node %1 in the network").arg(NodeText::address(*address)));
        return;
    }
    said->clear();
}

bool FindNodeField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
