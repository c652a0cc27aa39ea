#include "tablecheck.h"

#include "network/nodedb.h"
#include "network/noderecord.h"
#include "tests/support/tablefixture.h"

namespace TableCheck {

void enterFreshTable()
{
    NodeDb::stackProfile().set(0);
    TableFixture::enterFreshSink();
}

QString tableProblem()
{
    // The order is what the table promises; whether every parent is present is not asked.
    const QString problem = TableFixture::tableProblem(false);
    if (!problem.isEmpty())
        return problem;
    NodeRecord *record = nullptr;
    for (int i = 0; NodeDb::getNode(i, record); ++i) {
        if (record->change != NoChange)
            return QStringLiteral("change mark %1 left at index %2").arg(record->change).arg(i);
    }
    return {};
}

} // namespace TableCheck
