#pragma once

#include "model/NodeFilter.h"

#include <QWidget>

class MapFocus;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The "Focus" choice beside Find: which nodes the map shows in full, the
// others dimmed. Silence takes a number of seconds, text an address or name.
class FocusField : public QWidget
{
    Q_OBJECT

public:
    FocusField(MapFocus& focus, QWidget* parent = nullptr);

    QComboBox* choice() const { return kinds; }
    QSpinBox* secondsBox() const { return seconds; }
    QLineEdit* textEdit() const { return text; }

private:
    // The choice, the seconds and the text as a filter.
    NodeFilter chosen() const;
    void showFilter(const NodeFilter& filter);

    MapFocus& focus;
    QComboBox* kinds = nullptr;
    QSpinBox* seconds = nullptr;
    QLineEdit* text = nullptr;
    // Set while the field shows a filter set elsewhere (the context menu).
    bool showing = false;
};
