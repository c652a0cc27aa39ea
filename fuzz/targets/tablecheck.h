#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class NetworkModel;

// The properties a network model must keep after each report, as every fuzz run checks them.
namespace TableCheck {

// Follows a model's signals as a view would: the addresses it was told of.
class EventMirror : public QObject
{
public:
    explicit EventMirror(NetworkModel &model);
    QSet<quint16> addresses;
};

// Empty when the sink stands alone at index 0, records of one depth stand together with
// ascending parents, every change mark has been consumed, and the mirror holds one address for
// each record; else what is wrong.
QString modelProblem(const NetworkModel &model, const EventMirror &mirror);

} // namespace TableCheck
