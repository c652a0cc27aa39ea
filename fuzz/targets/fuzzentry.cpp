// The libFuzzer entry point of one target; the build names the target function in
// KELVARO_FUZZ_TARGET.

#include "fuzztargets.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString fault = KELVARO_FUZZ_TARGET(data, size);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "fault: %s\n", qPrintable(fault));
        std::abort();
    }
    return 0;
}
