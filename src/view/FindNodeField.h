#pragma once

#include "model/NodeText.h"

#include <QWidget>

class NetworkView;
class QLabel;
class QLineEdit;

// The "Find node" field with a line for what it could not find beside it.
// Return finds the node in the view by its address or by part of its name
// (any case); with several names matching, each Return goes on to the next.
// Escape hands the keyboard back to the view.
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
    // The next node whose name holds the text; false when none on the map does.
    bool findByName(const QString& text);
    // Centres and selects the node, or says why it is not on the map now;
    // false when the view has no such node.
    bool goTo(int address);

    NetworkView* view = nullptr;
    QLineEdit* edit = nullptr;
    QLabel* said = nullptr;
    // The text the last name search was for, and how far through its matches.
    QString searched;
    int nextMatch = 0;
};
