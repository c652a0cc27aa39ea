#pragma once

#include <QStringList>

// kelvaro-cli diff [--profile CODE] [--format json|csv] --from T1 --to T2 LOG...: the nodes that
// joined, went and moved to another parent between two logged moments.
int diffCommand(QStringList args);
