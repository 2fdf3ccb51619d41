#pragma once

class DongleLink;
class NodeHistory;
class NodeList;

// Every report the dongle decodes is merged into this list, with the ancestors
// that its address implies, and kept in the node's history when one is given.
// Every capture's reports take this one way in.
void connectReports(const DongleLink& dongle, NodeList& list, NodeHistory* history = nullptr);
