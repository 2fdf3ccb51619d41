/*
 * Turns what is typed into a move of the map. Return starts find(), which takes the text as part
 * of a name or as an address, and both ways end in goTo(), where the view centres the node or the
 * label says why it stays out of sight. The label is shared: each step may overwrite what an
 * earlier one said, so the order of writing decides what the user reads. The last name searched
 * and the place in its matches are kept between presses.
 */
#include "view/FindNodeField.h"

#include "model/NodeText.h"
#include "model/Site.h"
#include "view/MapFocus.h"
#include "view/NetworkView.h"
#include "view/Node.h"
#include "view/PlanMode.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

FindNodeField::FindNodeField(NetworkView* networkView, QWidget* parent)
    : QWidget(parent), view(networkView), edit(new QLineEdit(this)), said(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    edit->setPlaceholderText(tr("Find node"));
    edit->setToolTip(tr("Address of a node, in hex (0x287C) or decimal (10364), or part of its "
                        "name; Return again goes on to the next name that matches"));
    edit->setClearButtonEnabled(true);
    // Room for an address, and for the longest thing said of one, so that
    // the toolbar neither stretches the field nor shifts when a message comes.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0x287C 10364")) +
                        2 * edit->fontMetrics().height());
    const QFontMetrics saidMetrics = said->fontMetrics();
    said->setFixedWidth(
        std::max(saidMetrics.horizontalAdvance(tr("No node %1 in the network").arg(u"0xFFFF")),
                 saidMetrics.horizontalAdvance(tr("No node of that name or address"))) +
        saidMetrics.height());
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
    const QString text = edit->text().trimmed();
    const std::optional<int> address = parseNodeAddress(text);
    // A word such as "cafe" reads as hex too: a name that holds it comes
    // first, unless the text is plainly a number.
    static const QRegularExpression number(QStringLiteral("^(0[xX][0-9A-Fa-f]+|[0-9]+)$"));
    // Text such as "10364" or "0x287C" skips the names, so a name that holds those digits cannot
    // get in the way of the address.
    if (!number.match(text).hasMatch() && findByName(text))
        return;
    // Without a site there are no names to search, so the message then speaks of addresses only.
    if (!address) {
        said->setText(view->site() ? tr("No node of that name or address")
                                   : tr("Not a node address"));
        return;
    }
    // Cleared before goTo(), not after: goTo() may put its own reason here and still return true.
    said->clear();
    if (!goTo(*address))
        said->setText(tr("No node %1 in the network").arg(NodeText::address(*address)));
}

bool FindNodeField::goTo(int address)
{
    if (!view->nodeList().recordOf(address))
        return false;
    // A node not drawn would be centred on empty space.
    const PlanMode* plan = view->plan();
    if (plan && plan->isOn() && !plan->isOnPlan(address)) {
        // The node exists, so this counts as handled: returning false would make find() replace
        // the reason with "No node".
        said->setText(tr("%1 is not on the plan").arg(NodeText::address(address)));
        return true;
    }
    if (view->focus()->isHidden(address)) {
        said->setText(tr("%1 is in a folded subtree").arg(NodeText::address(address)));
        return true;
    }
    return view->findNode(address);
}

bool FindNodeField::findByName(const QString& text)
{
    if (!view->site() || text.isEmpty())
        return false;
    QList<int> shown;
    for (int address : view->site()->named(text)) {
        // A site can name nodes that the network does not have now; these take no turn and are not
        // counted.
        if (view->nodeList().recordOf(address) && address != 0)
            shown.append(address);
    }
    if (shown.isEmpty())
        return false;
    // The same text in another case goes on through the matches; other text starts again from the
    // first.
    if (text.compare(searched, Qt::CaseInsensitive) != 0)
        nextMatch = 0;
    searched = text;
    // With three matches, successive presses give 0, 1, 2, and then 3 % 3 = 0 again. The remainder
    // also keeps the index in range when there are fewer matches than at the last press.
    const int at = nextMatch % int(shown.size());
    nextMatch = at + 1;
    said->setText(shown.size() > 1 ? tr("%1 of %2 names").arg(at + 1).arg(shown.size())
                                   : QString());
    // Comes after the count is written, so that a reason from goTo() replaces "2 of 3 names".
    goTo(shown[at]);
    return true;
}

bool FindNodeField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edit && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The field keeps its text; returning true stops the key from reaching the line edit.
        view->setFocus(Qt::OtherFocusReason);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
