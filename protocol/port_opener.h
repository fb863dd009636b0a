#pragma once
#include "protocol/link_status.h"

#include <QString>

#include <functional>

class LoopHost;
class TnrComm;

// The connect attempts of one press of "Connect": the port is opened at the baud rate of the
// link type (read afresh at every attempt), retried every 50 ms until it opens or the loop is told
// to stop, and the link's state is told to the front end as it changes. It owns the link's state.
class PortOpener {
public:
    PortOpener(TnrComm& comm, LoopHost& host) : comm_(comm), host_(host) {}

    // The attempts; returns once the port is open or `stopped()` says so. Between two attempts
    // the window's events are processed once.
    void connect(const std::function<bool()>& stopped);
    // The loop itself is opening the port (an opening by a pick in the port picker is not).
    bool opening() const { return opening_; }

    // The display has been greeted on the open port.
    void greeted();
    // The loop has ended, or the line was lost under it (`reason`: why, when known).
    void disconnected(bool lost, const QString& reason = {});
    const LinkState& link() const { return link_; }

    // The port as the user knows it: a bridge added by its address (not by the number it is listed
    // under), a port of the map by its name.
    QString portLabel() const;

private:
    bool tryOpen();
    void tell();

    TnrComm& comm_;
    LoopHost& host_;
    LinkState link_;
    bool opening_ = false;
};
