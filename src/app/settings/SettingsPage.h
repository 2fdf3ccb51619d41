#pragma once

#include <QString>
#include <QWidget>

// One tab of the settings dialog beside the general options. The dialog asks
// every page for a problem before it stores anything, so a refused value on
// one page leaves all the stored options as they were.
class SettingsPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The tab's text.
    virtual QString title() const = 0;
    // Shows the stored options.
    virtual void load() = 0;
    // Why the values shown cannot be stored, or empty when they can; the page
    // may point at the field at fault.
    virtual QString problem() { return {}; }
    // Stores the values shown.
    virtual void save() = 0;
};
