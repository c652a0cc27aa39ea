#pragma once

#include <QString>

// The dongle's stack profile: the code from its ping response, the names that follow from it,
// and what the dongle's reports do under it. GUI thread only.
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

    // Reports carry a supply voltage worth showing in their voltage byte.
    [[nodiscard]] static bool reportsVoltage(int code);
    [[nodiscard]] bool reportsVoltage() const { return reportsVoltage(code); }
    // Nodes sit where their short address puts them in the address tree; otherwise the reports
    // name their parents.
    [[nodiscard]] static bool usesTreeAddressing(int code);
    [[nodiscard]] bool usesTreeAddressing() const { return usesTreeAddressing(code); }
    // A router without sensors keeps its sensor fields: its reports' bytes are shown as they
    // come rather than marked as no sensor data.
    [[nodiscard]] static bool keepsRouterFields(int code);
    [[nodiscard]] bool keepsRouterFields() const { return keepsRouterFields(code); }
    // Reports hold their parent's address, as the wire format says.
    [[nodiscard]] bool reportsParent() const;
};
