#pragma once

#include <QString>

// The node table as every fuzz run starts it and the properties it must keep after each report.
namespace TableCheck {

// Only the sink, as the view enters it, and no stack profile yet: each input starts alike.
void enterFreshTable();

// Empty when the sink stands alone at index 0, records of one depth stand together with
// ascending parents, and the synchronisation has consumed every change mark; else what is wrong.
QString tableProblem();

} // namespace TableCheck
