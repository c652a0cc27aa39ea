#include "decode.h"

#include "dongle/logline.h"
#include "serial/frameextractor.h"

#include <cerrno>
#include <unistd.h>

bool decodeStream(int fd, std::FILE *out)
{
    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    QByteArray packet;
    bool inputEnded = false;
    for (;;) {
        const int unconsumed = extractor.remaining;
        ssize_t got = 0;
        auto read = [&](char *dest, int maxBytes) {
            if (inputEnded)
                return 0;
            do
                got = ::read(fd, dest, size_t(maxBytes));
            while (got < 0 && errno == EINTR);
            if (got == 0)
                inputEnded = true;
            return int(got);
        };
        if (extractor.readPass(read, packet)) {
            const QByteArray text = packetFields(packet);
            std::fwrite(text.constData(), 1, size_t(text.size()), out);
            std::fputc('\n', out);
            continue;
        }
        if (got < 0)
            return false;
        // Each pass drops at most a damaged frame or two while a read brings up to 255 bytes, so
        // the buffer still holds frames when the input ends; the reader thread would go on
        // making passes after its reads return nothing, and so does decode, until one changes
        // nothing.
        if (inputEnded && extractor.remaining == unconsumed)
            return true;
    }
}
