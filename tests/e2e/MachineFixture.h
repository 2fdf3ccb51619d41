#pragma once

#include "MainWindowProbe.h"
#include "MessageBox.h"
#include "MockedMachine.h"
#include "NodeDb.h"
#include "TestSettings.h"

#include <memory>

// The real window on a machine mocked by umockdev, with its stored options in
// a temporary directory and message boxes answered at once.
class MachineFixture : protected MainWindowProbe
{
protected:
    // Once per test case; false when not run under umockdev-wrapper.
    static bool prepareCase()
    {
        Q_INIT_RESOURCE(images);
        MessageBox::setAnswer(QMessageBox::Ok);
        return MockedMachine::isMocked();
    }

    void setUpMachine()
    {
        store = std::make_unique<TestSettings>();
        // Before the window: its udev monitor must listen to this machine.
        machine = std::make_unique<MockedMachine>();
        MessageBox::clearHistory();
    }

    void tearDownMachine()
    {
        window.reset();
        // The node list outlives the window; the next window's view expects only the sink.
        NodeDb().clearNodes();
        machine.reset();
        store.reset();
    }

    PluggedDevice* plug(MockedMachine::Kind kind = MockedMachine::Dongle)
    {
        PluggedDevice* device = machine->plug(kind);
        if (!device)
            qWarning("cannot plug the device in: %s", qPrintable(machine->error()));
        return device;
    }

    std::unique_ptr<TestSettings> store;
    std::unique_ptr<MockedMachine> machine;
};
