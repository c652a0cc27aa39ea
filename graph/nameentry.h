#pragma once

class QWidget;

// Tells the user, in a warning over parent, that the name typed for a node was not kept for
// being longer than NodeName::MaxLength. GUI thread.
void warnNameTooLong(QWidget *parent);
