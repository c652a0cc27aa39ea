#include "comportcombo.h"

#include "serial/portdiscovery.h"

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

bool ComPortCombo::selectPort(const QString &portName)
{
    if (portName.isEmpty())
        return false;
    const QString path = portPath(portName);
    for (int i = 0; i < count(); ++i) {
        if (portPath(portNameFromEntry(itemText(i))) == path) {
            setCurrentIndex(i);
            return true;
        }
    }
    return false;
}
