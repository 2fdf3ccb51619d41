#pragma once

#include <QWidget>
#include <optional>

class NetworkView;
class QLabel;
class QLineEdit;

// A node address as typed: hex with or without 0x (0x287C, 287c) or decimal
// (10364). Empty text, anything else and values above 0xFFFF give nothing.
std::optional<int> parseNodeAddress(const QString& text);

// The "Find node" field with a line for what it could not find beside it.
// Return finds the node in the view; Escape hands the keyboard back to it.
class FindNodeField : public QWidget
{
    Q_OBJECT

public:
    FindNodeField(NetworkView* view, QWidget* parent = nullptr);

    // Puts the keyboard in the field with its text selected, ready to type.
    void activate();
    QLineEdit* lineEdit() const { return edit; }
    QString message() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void find();

    NetworkView* view = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* said = nullptr;
};
