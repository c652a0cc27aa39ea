/*
 * Clears two capabilities from the calling thread's effective set and puts the saved set back at
 * the end. Both ends must run on the same thread, since the calls act on the caller.
 */
#include "permissionsenforced.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
bool threadCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setThreadCapabilities(__user_cap_data_struct (&data)[2])
{
    // The raw call changes the calling thread only; glibc has no wrapper that would spread it.
    __user_cap_header_struct header {_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}
} // namespace

PermissionsEnforced::PermissionsEnforced()
{
    __user_cap_data_struct data[2] {};
    if (!threadCapabilities(data))
        return;
    m_savedEffective[0] = data[0].effective;
    m_savedEffective[1] = data[1].effective;
    // The two are numbers 1 and 2, so the mask clears 2 | 4 = 6 in the first word. The permitted
    // set is untouched, which lets the destructor raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    m_active = setThreadCapabilities(data);
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!m_active)
        return;
    __user_cap_data_struct data[2] {};
    if (!threadCapabilities(data))
        return;
    data[0].effective = m_savedEffective[0];
    data[1].effective = m_savedEffective[1];
    setThreadCapabilities(data);
}
