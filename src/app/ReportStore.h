#pragma once

class DongleLink;
class NodeList;

// Every report the dongle decodes is merged into this list, with the ancestors
// that its address implies. Every capture's reports take this one way in.
void connectReports(const DongleLink& dongle, NodeList& list);
