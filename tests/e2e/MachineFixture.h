#pragma once

#include "app/MessageBox.h"
#include "model/NodeList.h"
#include "support/MainWindowProbe.h"
#include "support/MockedMachine.h"
#include "support/TestSettings.h"

#include <QElapsedTimer>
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

    // Pulls the dongle out and waits for the window to show it gone: idle,
    // "Disconnected." and the grey sink. The timer starts at the unplug.
    void unplugAndSeeItGone(PluggedDevice* dongle, QElapsedTimer& sinceUnplug)
    {
        machine->unplug(dongle);
        sinceUnplug.start();
        QTRY_VERIFY(isIdle());
        QCOMPARE(statusLabel()->text(), WindowText::disconnected);
        QCOMPARE(sink()->sinkText(), WindowText::sinkNotConnected);
    }

    // One "Open COM Port" box for the dongle's port, over an idle window.
    // Callers stop when QTest::currentTestFailed().
    void checkPortRefused(const QString& text = refusedText())
    {
        QCOMPARE(MessageBox::history().size(), 1);
        const MessageBox::Shown box = MessageBox::history().first();
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.title, QStringLiteral("Open COM Port"));
        QCOMPARE(box.text, text);
        QCOMPARE(box.parent, window.get());
        QVERIFY(isIdle());
        QCOMPARE(statusLabel()->text(), WindowText::disconnectedInitially);
    }

    // Start again while the port is still refused: the same box again, and
    // the chooser rebuilt from the machine's ports after it.
    void checkStartRefusedAgain(const PluggedDevice& dongle, const QString& text = refusedText())
    {
        QVERIFY(activate());
        chooser()->addItem(QStringLiteral("Gone (ttyLSMgone)"));
        QTest::keyClick(window.get(), Qt::Key_F5);
        QCOMPARE(MessageBox::history().size(), 2);
        QCOMPARE(MessageBox::history().last().text, text);
        QCOMPARE(chooser()->count(), 1);
        QCOMPARE(chooser()->currentText(), dongle.entry());
        QVERIFY(isIdle());
    }

    static QString refusedText() { return QStringLiteral("Not able to open ttyACM0"); }
    // Refused for want of access: the box says what the user can do.
    static QString deniedText()
    {
        return refusedText() +
               QStringLiteral("\nPermission denied: add your user to the dialout group "
                              "and log in again.");
    }

    std::unique_ptr<TestSettings> store;
    std::unique_ptr<MockedMachine> machine;
};
