#pragma once
#include <QString>

// Why a port did not open, in words a user can act on. The serial component's open error reads
// "Device "COM3" Open Error !!!" followed by a carriage return and the system's own text; that
// text is looked up in one table (connect_failure.cpp), a row per kind of failure, which gives the
// reason in words and, where there is one, the remedy. The window's panel 1 and its tooltip and
// the command line's error line all take them from here.
enum class OpenFailureKind {
    Missing,     // no such device
    Permission,  // the user may not open it
    Busy,        // another program holds it
    Refused,     // a network bridge refused the connection
    Other,       // any other text: kept as the system wrote it
};

struct OpenFailure {
    OpenFailureKind kind = OpenFailureKind::Other;
    QString reason{};  // the system's words, without the component's line
    QString remedy{};  // empty when the table knows none
    QString holder{};  // Busy by a lock file: who holds it ("ser2net (pid 1234)")

    bool operator==(const OpenFailure&) const = default;
    // "reason: remedy", or the reason alone.
    QString words() const;
};

// The failure an open error of the component stands for.
OpenFailure openFailureOf(const QString& openError);

// The reason and remedy of an open error, as one text.
QString openFailureReason(const QString& openError);

// Who holds a port that another program has taken by its lock file ("ser2net (pid 1234)",
// "another program"), from the open error; empty for any other failure.
QString portHolder(const QString& openError);

// Status panel 1 while the connect attempts go on: the port being tried and why it failed
// ("Cannot open COM3: ...", or "COM5 is busy: held by ser2net (pid 1234)").
QString connectAttemptText(const QString& portName, const OpenFailure& failure);
QString connectAttemptText(const QString& portName, const QString& openError);

// Status panel 1 when a command is pressed while no port is open.
QString notConnectedText();
