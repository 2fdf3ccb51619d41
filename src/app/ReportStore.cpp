#include "ReportStore.h"

#include "NodeDb.h"
#include "SensorReport.h"

void storeReport(const SensorReport& report)
{
    auto* record = new NodeRecord;
    record->address = report.address;
    record->role = RoleUnclassified;
    record->temperature = report.temperature;
    record->voltageTenths = report.voltageTenths;
    // The list takes the record in every case.
    NodeDb().insertOrUpdate(record, true);
}
