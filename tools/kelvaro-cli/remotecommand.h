#pragma once

#include <QStringList>

// kelvaro-cli remote URL --sites | --site ID [--format csv|json|dot] [--follow]: the sites that
// publish under a prefix, or one site's network, built from the broker alone.
int remoteCommand(QStringList args);
