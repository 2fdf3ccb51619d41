#include "ReportStore.h"

#include "DongleLink.h"
#include "NodeHistory.h"
#include "NodeList.h"
#include "SensorReport.h"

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
