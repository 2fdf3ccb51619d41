#pragma once

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// Modal dialog for the stored options: temperature unit, node removal interval and
// whether the map arranges the tree.
// Always ends with result code 0, however it is closed.
class SettingsWindow : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsWindow(QWidget* parent = nullptr);

private slots:
    void accept() override;
    void toggleTempUnit();

private:
    void setupUi();
    void retranslateUi();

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
