#include "comportcombo.h"

#include "serial/portdiscovery.h"

ComPortCombo::ComPortCombo(QWidget *parent)
    : QComboBox(parent)
{
}

QSize ComPortCombo::minimumSizeHint() const
{
    // The combo box keeps the minimum it measured while empty; the size hint follows the entries.
    return sizeHint();
}

bool ComPortCombo::addPorts(const QStringList &ports)
{
    for (const QString &entry : ports)
        insertItem(count(), entry);
    if (ports.isEmpty())
        return false;
    setCurrentIndex(0);
    if (!m_sizedToEntries) {
        m_sizedToEntries = true;
        // Changing the policy drops the size measured at the first show; the next size hint
        // measures the entries, and later lists leave it alone.
        setSizeAdjustPolicy(QComboBox::AdjustToContents);
        setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    }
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
