#include "protocol/connect_failure.h"

namespace {

// One row per kind of failure: the texts systems give for it, what the user reads as the reason
// (nullptr: the system's text as it stands) and the remedy (nullptr: none known). A new kind of
// failure is a new row; a new system text for a known kind goes into its row's texts.
struct Row {
    OpenFailureKind kind;
    const char* systemTexts[3];  // unused places stay empty
    const char* reason;
    const char* remedy;
};

const Row kRows[] = {
    {OpenFailureKind::Permission, {"Permission denied"}, nullptr, "join the group dialout"},
    {OpenFailureKind::Missing,
     {"No such file or directory", "No such device", "The system cannot find the file specified."},
     nullptr,
     nullptr},
    {OpenFailureKind::Busy, {"Device or resource busy"}, nullptr, "another program holds it, perhaps ModemManager probing it"},
    // A COM port opens for one program at a time: Windows says "Access is denied." for one another
    // program holds.
    {OpenFailureKind::Busy,
     {"Access is denied."},
     "Access is denied",
     "another program holds the port; close it, then press Connect"},
    {OpenFailureKind::Refused, {"Connection refused"}, nullptr, nullptr},
};

}  // namespace

QString OpenFailure::words() const { return remedy.isEmpty() ? reason : reason + QStringLiteral(": ") + remedy; }

OpenFailure openFailureOf(const QString& openError)
{
    // The system's text follows the component's own line.
    const QString whole = openError.trimmed();
    const qsizetype cut = whole.lastIndexOf(QLatin1Char('\r'));
    const QString system = (cut >= 0 ? whole.mid(cut + 1) : whole).trimmed();
    // A port held by its lock file: the system's text for a busy device, then who holds it.
    const QLatin1String heldBy("Device or resource busy: held by ");
    if (system.startsWith(heldBy)) {
        const QString holder = system.mid(heldBy.size());
        return OpenFailure{OpenFailureKind::Busy, QStringLiteral("busy: held by ") + holder, {}, holder};
    }
    for (const Row& row : kRows)
        for (const char* text : row.systemTexts)
            if (text && system.compare(QLatin1String(text), Qt::CaseInsensitive) == 0)
                return OpenFailure{row.kind, row.reason ? QString::fromLatin1(row.reason) : system,
                                   row.remedy ? QString::fromLatin1(row.remedy) : QString()};
    return OpenFailure{OpenFailureKind::Other, system, QString()};
}

QString openFailureReason(const QString& openError) { return openFailureOf(openError).words(); }

QString portHolder(const QString& openError) { return openFailureOf(openError).holder; }

QString connectAttemptText(const QString& portName, const OpenFailure& failure)
{
    if (!failure.holder.isEmpty())
        return QStringLiteral("%1 is %2").arg(portName, failure.words());
    return QStringLiteral("Cannot open %1: %2").arg(portName, failure.words());
}

QString connectAttemptText(const QString& portName, const QString& openError)
{
    return connectAttemptText(portName, openFailureOf(openError));
}

QString notConnectedText() { return QStringLiteral("Not connected: press Connect first"); }
