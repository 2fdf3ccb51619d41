/*
 * Builds the settings dialog: a general tab with fixed geometry, followed by pages that load,
 * check and save their own options. The constructor creates the widgets, fills the general tab
 * from the settings and then adds the pages. On OK, accept() first checks the interval and asks
 * the pages in turn for a problem, and only then stores anything, so a refusal leaves the dialog
 * open and the settings as they were.
 */
#include "app/settings/SettingsWindow.h"

#include "app/MessageBox.h"
#include "app/settings/AlertSettingsPage.h"
#include "app/settings/MqttSettingsPage.h"
#include "app/settings/SessionSettingsPage.h"
#include "app/settings/SettingsPage.h"
#include "model/Settings.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// A point size of 0 leaves the widget with its parent's font.
template <class Widget>
Widget* formWidget(QWidget* parent, const char* name, const QRect& geometry, int pointSize = 0)
{
    auto* widget = new Widget(parent);
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(geometry);
    // Only the size is set in the new font, so the family still comes from the parent.
    if (pointSize > 0) {
        QFont font;
        font.setPointSize(pointSize);
        widget->setFont(font);
    }
    return widget;
}
} // namespace

SettingsWindow::SettingsWindow(QWidget* parent) : QDialog(parent)
{
    setupUi();
    // Has to follow setupUi(), which sets another title through retranslateUi().
    setWindowTitle(QStringLiteral("Configuration"));
    // One button is enough: the two exclude each other, so choosing Fahrenheit unchecks Celsius
    // and that emits toggled as well.
    connect(radioCelsius, &QRadioButton::toggled, this, &SettingsWindow::toggleTempUnit);

    const QVariant storedTimeout = Settings::value(Settings::Key::NodeTimeout);
    nodeTimeout = storedTimeout.toInt();
    edtTimeInterval->setText(storedTimeout.toString());
    // Set directly and not left to the signal: with Fahrenheit stored, Celsius was never checked,
    // so toggled is not emitted and the member would keep its default of true.
    tempInCelsius = Settings::tempInCelsius();
    if (tempInCelsius)
        radioCelsius->setChecked(true);
    else
        radioFahrenheit->setChecked(true);
    arrangeTree->setChecked(Settings::arrangeTree());

    // Created without a parent; the tab widget takes them over in addPage().
    addPage(new AlertSettingsPage);
    addPage(new SessionSettingsPage);
    addPage(new MqttSettingsPage);
}

// Widgets are created in tab order.
void SettingsWindow::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SettingsWindow"));
    // The form's fixed geometry was laid out for Arial's metrics; Liberation Sans
    // stands in for it here. Other families clip the labels.
    QFont arial;
    arial.setFamily(QStringLiteral("Arial"));
    setFont(arial);

    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("tabs"));
    // The general options keep their fixed form; the other pages lay themselves out.
    generalPage = new QWidget;
    generalPage->setObjectName(QStringLiteral("generalPage"));
    // Widgets placed by hand give the page no size of its own. The group box reaches 331 across
    // and the check box 140 down, so 340 by 148 holds both with a small margin.
    generalPage->setMinimumSize(340, 148);
    tabs->addTab(generalPage, tr("General"));
    buttonBox = new QDialogButtonBox(this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    QFont buttonFont;
    buttonFont.setPointSize(10);
    buttonBox->setFont(buttonFont);
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttonBox);

    QWidget* form = generalPage;
    // Positions count from the parent: those of the group box's children start at its corner, that
    // of arrangeTree at the page's.
    groupBox = formWidget<QGroupBox>(form, "groupBox", QRect(10, 10, 321, 101), 9);
    label = formWidget<QLabel>(groupBox, "label", QRect(20, 60, 183, 20), 10);
    radioCelsius = formWidget<QRadioButton>(groupBox, "radioCelsius", QRect(160, 30, 61, 19));
    radioFahrenheit = formWidget<QRadioButton>(groupBox, "radioFahrenheit", QRect(230, 30, 81, 19));
    label_5 = formWidget<QLabel>(groupBox, "label_5", QRect(20, 30, 101, 16));
    edtTimeInterval = formWidget<QLineEdit>(groupBox, "edtTimeInterval", QRect(211, 60, 61, 21));
    edtTimeInterval->setAlignment(Qt::AlignCenter);
    label_2 = formWidget<QLabel>(groupBox, "label_2", QRect(280, 63, 46, 14));
    arrangeTree = formWidget<QCheckBox>(form, "arrangeTree", QRect(20, 118, 301, 22), 10);

    retranslateUi();
    connect(buttonBox, &QDialogButtonBox::accepted, this, &SettingsWindow::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &SettingsWindow::reject);
    QMetaObject::connectSlotsByName(this);
}

void SettingsWindow::retranslateUi()
{
    setWindowTitle(tr("Dialog"));
    groupBox->setTitle(tr("Settings"));
    label->setText(tr("Time interval for Node removal:"));
    radioCelsius->setText(tr("Celsius"));
    radioFahrenheit->setText(tr("Fahrenheit"));
    label_5->setToolTip(tr("Temperature will be displayed in the chosen unit. "));
    label_5->setText(tr("Temperature Unit:"));
    label_2->setText(tr("Sec."));
    arrangeTree->setText(tr("Arrange the tree automatically"));
}

void SettingsWindow::accept()
{
    // Text that is no number gives 0 and is left to the range check. The message below spells out
    // 1-180, so it must be changed along with the range in Settings.
    nodeTimeout = edtTimeInterval->text().toInt(nullptr, 10);
    if (!Settings::inRange(Settings::Key::NodeTimeout, nodeTimeout)) {
        tabs->setCurrentWidget(generalPage);
        MessageBox::critical(nullptr, tr("Invalid timer interval"),
                             tr("The timer interval should be in the range of 1-180 seconds."));
        edtTimeInterval->setFocus(Qt::OtherFocusReason);
        return;
    }
    for (SettingsPage* page : std::as_const(pages)) {
        // Asked once and kept, since the call can be real work: the MQTT page runs its whole
        // validation and moves the focus to the bad field.
        const QString problem = page->problem();
        if (problem.isEmpty())
            continue;
        tabs->setCurrentWidget(page);
        MessageBox::critical(nullptr, tr("Invalid setting"), problem);
        return;
    }
    Settings::setValue(Settings::Key::NodeTimeout, nodeTimeout);
    Settings::setValue(Settings::Key::TempInCelsius, tempInCelsius);
    Settings::setValue(Settings::Key::ArrangeTree, arrangeTree->isChecked());
    for (SettingsPage* page : std::as_const(pages))
        page->save();
    // Both outcomes end with 0; the main window applies the stored options on that code.
    done(0);
}

void SettingsWindow::addPage(SettingsPage* page)
{
    // The order of adding is the order of the tabs, and also the order in which accept() checks
    // and saves the pages.
    pages.append(page);
    tabs->addTab(page, page->title());
    page->load();
}

void SettingsWindow::toggleTempUnit()
{
    // Kept in the member only; accept() stores it, so Cancel drops the choice.
    tempInCelsius = radioCelsius->isChecked();
}
