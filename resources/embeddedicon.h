#pragma once

#include <QIcon>
#include <QLatin1StringView>

// The icon drawn as images/<drawing>.svg, from the sizes rendered for it at build time.
QIcon embeddedIcon(QLatin1StringView drawing);
