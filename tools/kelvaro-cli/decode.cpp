#include "decode.h"

#include "packettext.h"

#include "serial/frameextractor.h"

#include <cerrno>
#include <unistd.h>

bool decodeStream(int fd, std::FILE *out)
{
    FrameExtractor extractor;
    extractor.reset(FrameExtractor::DefaultReadSize);
    QByteArray packet;
    for (;;) {
        bool readCalled = false;
        ssize_t got = 0;
        auto read = [&](char *dest, int maxBytes) {
            readCalled = true;
            do
                got = ::read(fd, dest, size_t(maxBytes));
            while (got < 0 && errno == EINTR);
            return int(got);
        };
        if (extractor.readPass(read, packet)) {
            const QByteArray text = packetText(packet);
            std::fwrite(text.constData(), 1, size_t(text.size()), out);
            std::fputc('\n', out);
            continue;
        }
        // Without a read the buffer was full of damaged frames, which extraction drains.
        if (readCalled && got <= 0)
            return got == 0;
    }
}
