#pragma once

class NetworkView;
class QWidget;

// Arrange from the window: with nodes the user placed, a question first
// whether they stay where they are or go back into the tidy tree.
void arrangeAsking(QWidget* window, NetworkView& view);
