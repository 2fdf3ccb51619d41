#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

class DongleLink;
class NetworkView;
class NodeList;

// What a fuzz target works on: the application object on the offscreen
// platform, one node list with its network view and message layer, made once per process
// since each input must cost little.
namespace FuzzWorld {
NodeList& nodes();
NetworkView& view();
DongleLink& handler();

// Back to the sink alone, as a capture start leaves it, with the report
// clock pinned at 0.
void reset();

// Stops the run with the fault and the input so far, so that libFuzzer
// keeps the input; the replay driver reports the file.
[[noreturn]] void fail(const QString& fault);

// Fails when the node list or, if viewInStep, the view has a fault.
void check(bool viewInStep);
} // namespace FuzzWorld

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
