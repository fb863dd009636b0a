// What the kernel's RFCOMM socket answers, as the user reads it.
#include <errno.h>
#include <gtest/gtest.h>

#include "serial/bluetooth_errors.h"
#include "serial/rfcomm_port.h"
#include "serial/serial_platform.h"

namespace {

using namespace nrplatform;

TEST(BluetoothErrors, TheKernelsCodesBecomeTheUsersWords)
{
    const struct {
        int error;
        const char* text;  // empty: not a Bluetooth failure, the system's words stay
    } cases[] = {
        {EHOSTDOWN, "the module is off or out of range"},
        {ECONNREFUSED, "nothing answers on channel 4"},
        {EHOSTUNREACH, "this computer has no Bluetooth adapter, or it is off"},
        {EADDRNOTAVAIL, "this computer has no Bluetooth adapter, or it is off"},
        {EACCES,
         "Bluetooth is refused to this user: check that Bluetooth is not blocked (rfkill list) and that no sandbox or "
         "security policy keeps this program from Bluetooth"},
        {EPERM,
         "Bluetooth is refused to this user: check that Bluetooth is not blocked (rfkill list) and that no sandbox or "
         "security policy keeps this program from Bluetooth"},
        {EAFNOSUPPORT, "this system has no Bluetooth support"},
        {ETIMEDOUT, "the module did not answer within 10 s: it is off, out of range or busy with another device"},
        {ECONNRESET, "the module ended the connection at once: it may be busy with another device"},
        {ECONNABORTED, "the module ended the connection at once: it may be busy with another device"},
        {EIO, ""},
        {EBUSY, ""},
    };
    for (const auto& c : cases) {
        const std::optional<BluetoothFailure> failure = BluetoothFailureOf(c.error);
        if (*c.text == '\0') {
            EXPECT_FALSE(failure) << c.error;
            continue;
        }
        ASSERT_TRUE(failure) << c.error;
        EXPECT_EQ(ErrorText(BluetoothErrorCode(*failure, 4)), c.text) << c.error;
    }
}

// This machine has no module at that address (and, in CI, no Bluetooth at all): whatever the
// kernel says, the opening ends with one of the failures in the user's words, and "Exit" (the
// opening asked to stop) is heard while it waits.
TEST(RfcommPort, AConnectionThatCannotBeMadeEndsWithABluetoothFailure)
{
    const std::optional<BluetoothAddress> nobody = ParseBluetoothAddress("00:11:22:33:44:55");
    ASSERT_TRUE(nobody);
    int error = 0;
    int asked = 0;
    const PortPtr port = ConnectRfcomm(
        *nobody, 1, kRfcommConnectTimeoutMs, [&] { return ++asked < 3; }, error);
    EXPECT_FALSE(port);
    if (error == kErrCancelled)
        EXPECT_EQ(asked, 3) << "stopped when asked to, not before";
    else
        EXPECT_NE(BluetoothErrorText(error), "") << "the system's code " << error << " (" << ErrorText(error) << ")";
}

}  // namespace
