/*
 * Adds port entries to a combo box in the order given, keeping existing items.
 */
#include "comportcombo.h"

ComPortCombo::ComPortCombo(QWidget *parent)
    : QComboBox(parent)
{
}

bool ComPortCombo::addPorts(const QStringList &ports)
{
    for (const QString &entry : ports)
        insertItem(count(), entry);
    if (ports.isEmpty())
        return false;
    setCurrentIndex(0);
    return true;
}
