#pragma once

#include <QComboBox>
#include <QStringList>

// The serial port chooser; preselects the dongle's entry.
class PortChooser : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    bool showPorts(const QStringList& ports);
};
