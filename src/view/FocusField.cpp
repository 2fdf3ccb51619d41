/*
 * Keeps three input widgets and the map's filter in step, in both directions. A change by the user
 * is read by chosen() and given to MapFocus; its filterChanged signal comes back to showFilter(),
 * which sets the widgets and decides which of the two extra inputs is visible. A filter set from
 * elsewhere arrives by the same signal. The `showing` flag breaks the circle, as setting a widget
 * from code fires the same signals as the user does. Choice values serve as combo box indexes, so
 * the enum and the entries must keep the same order.
 */
#include "view/FocusField.h"

#include "model/NodeText.h"
#include "view/MapFocus.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>

namespace {
// The choices in their order; a subtree is chosen from a node's context menu
// and shows as a last entry while it is in force.
enum Choice { AllNodes, LowVoltage, Silent, Routers, EndDevices, Text, Subtree };
} // namespace

FocusField::FocusField(MapFocus& mapFocus, QWidget* parent)
    : QWidget(parent), focus(mapFocus), kinds(new QComboBox(this)), seconds(new QSpinBox(this)),
      text(new QLineEdit(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    kinds->setToolTip(tr("Focus: the nodes that do not match are dimmed"));
    kinds->addItems({tr("Focus: all nodes"), tr("Low voltage"), tr("Silent"), tr("Routers"),
                     tr("End devices"), tr("Address or name")});
    kinds->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    seconds->setRange(1, NodeFilter::longestSilence);
    seconds->setValue(NodeFilter().silentSeconds);
    seconds->setSuffix(tr(" s"));
    seconds->setToolTip(tr("Silent for more than this"));
    text->setMaxLength(NodeFilter::longestText);
    text->setPlaceholderText(tr("Address or name"));
    text->setClearButtonEnabled(true);
    text->setFixedWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("0x287C 10364")) +
                        2 * text->fontMetrics().height());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(kinds);
    layout->addWidget(seconds);
    layout->addWidget(text);
    // The field starts on "all nodes", which needs neither input; showFilter() brings them out
    // when their kind is chosen.
    seconds->hide();
    text->hide();

    const auto changed = [this] {
        if (!showing)
            focus.setFilter(chosen());
    };
    // Connected after the widgets are filled: adding the first entries already changes the current
    // index, and would set a filter during construction.
    connect(kinds, &QComboBox::currentIndexChanged, this, changed);
    connect(seconds, &QSpinBox::valueChanged, this, changed);
    connect(text, &QLineEdit::textChanged, this, changed);
    connect(&focus, &MapFocus::filterChanged, this, &FocusField::showFilter);
}

NodeFilter FocusField::chosen() const
{
    NodeFilter filter;
    switch (kinds->currentIndex()) {
    case LowVoltage:
        filter.kind = NodeFilter::Kind::LowVoltage;
        break;
    case Silent:
        filter.kind = NodeFilter::Kind::Silent;
        filter.silentSeconds = seconds->value();
        break;
    case Routers:
    case EndDevices:
        filter.kind = NodeFilter::Kind::Role;
        filter.role = kinds->currentIndex() == Routers ? NodeRole::Router : NodeRole::EndDevice;
        break;
    case Text:
        filter.kind = NodeFilter::Kind::Text;
        filter.text = text->text();
        break;
    case Subtree:
        // The widgets do not hold the subtree's root, so the filter in force is returned; setting
        // it again changes nothing.
        return focus.filter();
    default:
        break;
    }
    return filter;
}

void FocusField::showFilter(const NodeFilter& filter)
{
    showing = true;
    // The subtree entry sits at index 6, after the six fixed ones, so a count of 7 means it is
    // there. Removing it first keeps one such entry at most, and lets a new root bring its own
    // label.
    if (kinds->count() > Subtree)
        kinds->removeItem(Subtree);
    switch (filter.kind) {
    case NodeFilter::Kind::All:
        kinds->setCurrentIndex(AllNodes);
        break;
    case NodeFilter::Kind::LowVoltage:
        kinds->setCurrentIndex(LowVoltage);
        break;
    case NodeFilter::Kind::Silent:
        kinds->setCurrentIndex(Silent);
        seconds->setValue(filter.silentSeconds);
        break;
    case NodeFilter::Kind::Role:
        kinds->setCurrentIndex(filter.role == NodeRole::EndDevice ? EndDevices : Routers);
        break;
    case NodeFilter::Kind::Text:
        kinds->setCurrentIndex(Text);
        // While the user types, their own text comes back here. Setting it again would move the
        // cursor to the end, away from an edit in the middle.
        if (text->text() != filter.text)
            text->setText(filter.text);
        break;
    case NodeFilter::Kind::Subtree:
        kinds->addItem(tr("Subtree of %1").arg(NodeText::address(filter.subtreeRoot)));
        kinds->setCurrentIndex(Subtree);
        break;
    }
    seconds->setVisible(filter.kind == NodeFilter::Kind::Silent);
    text->setVisible(filter.kind == NodeFilter::Kind::Text);
    // Cleared only after the last widget is set; an early return above would leave the field deaf
    // to the user.
    showing = false;
}
