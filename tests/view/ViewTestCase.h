#pragma once

#include "NodeDb.h"
#include "support/TestSettings.h"

#include <QObject>
#include <memory>

// Fresh stored options and an empty node list around every test function.
class ViewTestCase : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        settings = std::make_unique<TestSettings>();
        NodeDb::resetForTesting();
    }
    void cleanup()
    {
        NodeDb::resetForTesting();
        settings.reset();
    }

private:
    std::unique_ptr<TestSettings> settings;
};
