#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class SettingsPage;

// Modal dialog for the stored options. The general tab holds the temperature
// unit, the node removal interval and whether the map arranges the tree; the
// other features each bring a page of their own.
// Always ends with result code 0, however it is closed.
class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

    // Adds a tab after the ones there and shows the page's stored options.
    void addPage(SettingsPage* page);

private slots:
    void accept() override;
    void toggleTempUnit();

private:
    void setupUi();
    void retranslateUi();

    QTabWidget* tabs = nullptr;
    QWidget* generalPage = nullptr;
    QList<SettingsPage*> pages;
    QDialogButtonBox* buttonBox = nullptr;
    QGroupBox* groupBox = nullptr;
    QLabel* label = nullptr;
    QRadioButton* radioCelsius = nullptr;
    QRadioButton* radioFahrenheit = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* edtTimeInterval = nullptr;
    QLabel* label_2 = nullptr;
    QCheckBox* arrangeTree = nullptr;
    int nodeTimeout = 0;
    bool tempInCelsius = true;
};
