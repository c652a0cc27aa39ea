#pragma once

#include <QComboBox>
#include <QStringList>

// The port chooser on the main window's toolbar. GUI thread.
class ComPortCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit ComPortCombo(QWidget *parent = nullptr);

    // Appends the entries after the items already there and selects the first item; false, and
    // nothing changed, for an empty list.
    bool addPorts(const QStringList &ports);
};
