/*
 * Asks whether hand-placed nodes should stay put, then has the view arrange the network
 * accordingly; without such nodes it arranges at once.
 */
#include "app/map/ArrangeAsking.h"

#include "app/MessageBox.h"
#include "model/NodeList.h"
#include "view/NetworkView.h"

#include <QCoreApplication>

void arrangeAsking(QWidget* window, NetworkView& view)
{
    // Stays false when nothing is pinned, and for any answer but Yes.
    bool keepPins = false;
    if (!view.nodeList().pinnedPlaces().isEmpty()) {
        keepPins = MessageBox::question(
                       window, QCoreApplication::translate("ArrangeAsking", "Arrange"),
                       QCoreApplication::translate(
                           "ArrangeAsking",
                           "Keep the nodes you placed where they are?\n"
                           "Yes arranges the others around them; No arranges every node.")) ==
                   QMessageBox::Yes;
    }
    view.arrangeNetwork(keepPins);
}
