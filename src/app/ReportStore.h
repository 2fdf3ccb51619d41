#pragma once

struct SensorReport;

// Merges a decoded report into the node list, adding the ancestors that its
// address implies. Every capture's reports take this one way in.
void storeReport(const SensorReport& report);
