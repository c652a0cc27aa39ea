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
    // nothing changed, for an empty list. The first entries set the chooser's width, also when
    // they come after it is shown (the window lists the ports after its first frame).
    bool addPorts(const QStringList &ports);
    // Selects the first item that opens the same device as portName (a name or a path); false,
    // and the selection unchanged, when no item does.
    bool selectPort(const QString &portName);
    QSize minimumSizeHint() const override;

private:
    bool m_sizedToEntries = false;
};
