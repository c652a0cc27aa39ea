#pragma once

#include <QString>

// The dongle's stack profile: the code from its ping response and the names that follow from it.
// GUI thread only.
struct StackProfile
{
    qint32 code = 0;
    QString shortName;
    QString windowTitle;
    QString helpFile;

    // Stores the code and fills the names from it.
    void set(int newCode);
    // True once a ping response has set it.
    bool isSet() const { return !shortName.isEmpty(); }
};
