#pragma once

#include "model/NodeList.h"
#include "support/TestSettings.h"

#include <QObject>
#include <memory>

// Fresh stored options and an empty node list around every test function.
class ViewTestCase : public QObject
{
    Q_OBJECT

protected:
    NodeList& nodeList() { return *nodes; }

private slots:
    void init()
    {
        settings = std::make_unique<TestSettings>();
        nodes = std::make_unique<NodeList>();
    }
    void cleanup()
    {
        nodes.reset();
        settings.reset();
    }

private:
    std::unique_ptr<TestSettings> settings;
    std::unique_ptr<NodeList> nodes;
};
