/*
 * Blocks in a modal message box until the user dismisses it, with its text looked up in the
 * NameEntry translation context and the limit put into %1.
 */
#include "nameentry.h"

#include "network/nodename.h"

#include <QCoreApplication>
#include <QMessageBox>

void warnNameTooLong(QWidget *parent)
{
    QMessageBox::warning(parent, QCoreApplication::translate("NameEntry", "Rename node"),
                         QCoreApplication::translate("NameEntry",
                                                     "Names are at most %1 characters; the name "
                                                     "was not changed.")
                             .arg(NodeName::MaxLength));
}
