#pragma once

#include "graph/networkview.h"
#include "network/modelclock.h"
#include "network/networkmodel.h"

// A view on a model whose capture clock moves only when told. GUI thread.
struct GraphFixture
{
    ManualClock clock;
    NetworkModel model;
    NetworkView view {&model};
    GraphFixture() { model.setClock(&clock); }
};
