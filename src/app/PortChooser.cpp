/*
 * Fills the list in the order given and selects the first port whose text contains the dongle's
 * name, else entry 0; the result tells which.
 */
#include "app/PortChooser.h"

bool PortChooser::showPorts(const QStringList& ports)
{
    const QString dongle = tr("Quillon Application UART");
    bool found = false;
    int selected = 0;
    for (int i = 0; i < ports.size(); ++i) {
        if (!found && ports[i].contains(dongle)) {
            selected = i;
            found = true;
        }
        addItem(ports[i]);
    }
    setCurrentIndex(selected);
    return found;
}
