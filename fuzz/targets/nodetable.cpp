#include "fuzztargets.h"

#include "tablecheck.h"

#include "dongle/packetdispatcher.h"
#include "fixtures/tablefixture.h"
#include "network/networkmodel.h"
#include "protocol/messages.h"

#include <QDateTime>

// Input: a sequence of operations, each an operation byte and its argument bytes (missing bytes
// read as 0). Addresses come from a short list of tree-addressing landmarks or a small range more
// often than at random, so that reports meet their parents, siblings and earlier records.

namespace {
constexpr int landmarks[]
    = {0, 1, 2, 862, 863, 5168, 5182, 5183, 5184, 25906, 25907, 31086, 31087, 31100, 65534, 65535};
constexpr int profiles[] = {57, 64, 65, 66, 0, 1};

class Input
{
public:
    Input(const uint8_t *data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool atEnd() const { return m_pos >= m_size; }
    int byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    int word() { return byte() | byte() << 8; }
    int address(int form)
    {
        switch (form & 3) {
        case 0:
            return landmarks[byte() & 15];
        case 1:
            return byte() & 7;
        default:
            return word();
        }
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

QString fuzzNodeTable(const uint8_t *data, size_t size)
{
    NetworkModel model;
    ManualClock clock;
    model.setClock(&clock);
    TableCheck::EventMirror mirror(model);
    PacketDispatcher dispatcher(&model);
    Input input(data, size);
    for (int step = 0; !input.atEnd(); ++step) {
        const int operation = input.byte();
        const QDateTime stamp = QDateTime(TableFixture::day(), QTime(0, 0)).addSecs(step);
        switch (operation & 7) {
        case 0: {
            const int code = operation & 8 ? input.word() : profiles[input.byte() % 6];
            dispatcher.dispatch(Protocol::pingResponsePacket(quint16(code)), stamp);
            break;
        }
        case 7:
            // Time passes in steps of a second; the sweep takes what fell silent for 20 s.
            clock.advance(1000 * input.byte());
            model.sweepOnce(20000);
            break;
        default: {
            const int address = input.address(operation >> 3);
            const int parent = input.address(operation >> 5);
            const bool silentRouter = operation & 0x80;
            const int temperature = silentRouter ? Protocol::NoReading : input.byte();
            const int voltage = silentRouter ? Protocol::NoReading : input.byte();
            QByteArray packet = TableFixture::dataIndication(address, temperature, voltage, parent);
            // A short report must read as if padded with zeros, not past its end.
            if ((operation & 7) == 6)
                packet.truncate(input.byte() % packet.size());
            dispatcher.dispatch(packet, stamp);
            break;
        }
        }
        const QString problem = TableCheck::modelProblem(model, mirror);
        if (!problem.isEmpty())
            return QStringLiteral("after operation %1: %2").arg(step + 1).arg(problem);
    }
    return {};
}
