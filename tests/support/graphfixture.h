#pragma once

#include "graph/networkview.h"
#include "network/modelclock.h"
#include "network/networkmodel.h"
#include "network/networknotes.h"

// A view on a model and its notes whose capture clock moves only when told. GUI thread.
struct GraphFixture
{
    ManualClock clock;
    NetworkModel model;
    NetworkNotes notes {&model};
    NetworkView view {&model, &notes};
    GraphFixture() { model.setClock(&clock); }
};
