/*
 * Checks how the text of a failed port open becomes a failure kind, the words shown to the user
 * and, for a busy port, the holder named after "held by". Each input starts with the component's
 * line: a device name, "Open Error !!!", a carriage return and the system's message. Each row
 * gives the full text the user should see.
 */
#include "protocol/connect_failure.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectFailure, EachKnownFailureHasItsKindReasonAndRemedyAndOthersStayAsTheSystemWroteThem)
{
    using K = OpenFailureKind;
    const struct {
        const char* openError;
        K kind;
        const char* shown;
    } cases[] = {
        {"Device \"COM33\" Open Error !!!\rPermission denied", K::Permission,
         "Cannot open COM33: Permission denied: join the group dialout"},
        {"Device \"COM3\" Open Error !!!\rNo such file or directory", K::Missing, "Cannot open COM3: No such file or directory"},
        {"Device \"COM33\" Open Error !!!\rDevice or resource busy", K::Busy,
         "Cannot open COM33: Device or resource busy: another program holds it, perhaps ModemManager probing it"},
        {"Device \"COM3\" Open Error !!!\rInput/output error", K::Other, "Cannot open COM3: Input/output error"},
        {"Device \"COM4\" Open Error !!!\rAccess is denied.\r\n", K::Busy,
         "Cannot open COM4: Access is denied: another program holds the port; close it, then press Connect"},
        {"Device \"COM4\" Open Error !!!\rThe system cannot find the file specified.", K::Missing,
         "Cannot open COM4: The system cannot find the file specified."},
        {"Device \"COM1001\" Open Error !!!\rConnection refused", K::Refused, "Cannot open COM1001: Connection refused"},
        {"no component line at all", K::Other, "Cannot open COM3: no component line at all"},
    };
    for (const auto& c : cases) {
        // Takes the third space-separated word of the expected text and drops its colon. For
        // example, "Cannot open COM33: ..." gives "COM33:" and then "COM33".
        const QString port = QString::fromLatin1(c.shown).section(QLatin1Char(' '), 2, 2).chopped(1);
        const OpenFailure failure = openFailureOf(QString::fromLatin1(c.openError));
        EXPECT_EQ(failure.kind, c.kind) << c.openError;
        // Permission, Busy and the Windows-style busy rows get a remedy after ": ". In "Access is
        // denied.\r\n" the trailing period and line ending are removed first. Missing, Refused and
        // Other rows show the system's message unchanged.
        EXPECT_EQ(connectAttemptText(port, failure), QString::fromLatin1(c.shown)) << c.openError;
        // The component's own line and its carriage return never reach the words.
        EXPECT_FALSE(failure.words().contains(QLatin1Char('\r'))) << c.openError;
        EXPECT_FALSE(failure.words().contains(QStringLiteral("Open Error"))) << c.openError;
    }
}

TEST(ConnectFailure, APortHeldByItsLockFileNamesTheHolder)
{
    const struct {
        const char* openError;
        const char* holder;
        const char* shown;
    } cases[] = {
        {"Device \"COM5\" Open Error !!!\rDevice or resource busy: held by ser2net (pid 1234)", "ser2net (pid 1234)",
         "COM5 is busy: held by ser2net (pid 1234)"},
        {"Device \"COM5\" Open Error !!!\rDevice or resource busy: held by another program", "another program",
         "COM5 is busy: held by another program"},
        // busy without a lock file (the exclusive claim of a program that writes none): no holder to name
        {"Device \"COM5\" Open Error !!!\rDevice or resource busy", "",
         "Cannot open COM5: Device or resource busy: another program holds it, perhaps ModemManager probing it"},
    };
    for (const auto& c : cases) {
        // An empty expected holder goes with the plain busy message. In that case the shown text
        // falls back to the generic busy wording instead of "is busy: held by".
        EXPECT_EQ(portHolder(QString::fromLatin1(c.openError)), QString::fromLatin1(c.holder)) << c.openError;
        EXPECT_EQ(connectAttemptText(QStringLiteral("COM5"), QString::fromLatin1(c.openError)), QString::fromLatin1(c.shown))
            << c.openError;
    }
}

}  // namespace
