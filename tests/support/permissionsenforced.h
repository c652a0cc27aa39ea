#pragma once

// Takes root's power to ignore file modes from the calling thread while it lives, so that a test
// run as root meets a file's mode as a user would (an open of a mode-000 file fails with EACCES).
// For another user it changes nothing. Only the calling thread is affected.
class PermissionsEnforced
{
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced &) = delete;
    PermissionsEnforced &operator=(const PermissionsEnforced &) = delete;

    // False when the thread's capabilities could not be read or changed.
    bool isActive() const { return m_active; }

private:
    unsigned m_savedEffective[2] = {0, 0};
    bool m_active = false;
};
