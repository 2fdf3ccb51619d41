#include "app/ReportStore.h"

#include "model/NodeHistory.h"
#include "model/NodeList.h"
#include "protocol/DongleLink.h"
#include "protocol/SensorReport.h"

void connectReports(const DongleLink& dongle, NodeList& list, NodeHistory* history)
{
    QObject::connect(
        &dongle, &DongleLink::reportReceived, &list, [&list, history](const SensorReport& report) {
            // The history first: whoever hears of the list's change
            // finds the reading already there.
            if (history)
                history->add(report.address, report.timeMs, report.temperature,
                             report.voltageTenths);
            list.applyReport(quint16(report.address), report.temperature, report.voltageTenths);
        });
}
