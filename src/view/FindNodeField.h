#pragma once

#include "model/NodeText.h"

#include <QWidget>

class NetworkView;
class QLabel;
class QLineEdit;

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
