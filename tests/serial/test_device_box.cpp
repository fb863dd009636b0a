// The port picker: binding, selection, picks, rebuilds, tooltips and failures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "comm_fixture.h"
#include "serial/net_bridge_dialog.h"
#include "serial/nr_device_box.h"

namespace {

// The only product name this map gives is the one for /dev/ttyUSB0; every other path gets an empty
// name. The tooltip test relies on this.
class ProductMap : public TnrFixedPortMap {
public:
    using TnrFixedPortMap::TnrFixedPortMap;
    std::string ProductName(const std::string& path) const override { return path == "/dev/ttyUSB0" ? "FT232R USB UART" : ""; }
};

// Builds a component on a fixed map with port 3 selected by default. dev is the device directory
// handed to the map; the failure test points it at an empty folder.
std::unique_ptr<TnrComm> Comm(std::vector<TnrPortMapEntry> map, uint16_t port = 3, std::string dev = "/dev")
{
    auto comm = std::make_unique<TnrComm>();
    comm->SetUseMainThread(false);
    comm->SetPortMapSource(std::make_shared<ProductMap>(std::move(map), std::move(dev)));
    comm->SetComPortNo(port);
    return comm;
}

// What a user's pick in the drop-down list does: the entry becomes current, then activated.
void Pick(TnrDeviceBox& box, int index)
{
    // The index is set before the signal is emitted, so whatever handles activated already sees
    // the picked entry as current.
    box.setCurrentIndex(index);
    emit box.activated(index);
}

QStringList Items(const QComboBox& box)
{
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    return items;
}

// Entries are ordered by port number, not by text, since COM10 would otherwise sort before COM2.
// The two dialog entries always follow the ports, and port 3 makes COM3 current.
TEST(DeviceBox, IsADropDownListOfTheComponentsPortsWithTheCurrentOneSelected)
{
    auto comm = Comm({{"/dev/a", "COM10"}, {"/dev/b", "COM2"}, {"/dev/c", "COM3"}});
    TnrDeviceBox box;
    EXPECT_FALSE(box.isEditable());
    box.SetnrComm(comm.get());
    EXPECT_EQ(Items(box), (QStringList{"COM2", "COM3", "COM10", "Network bridge\u2026", "Bluetooth device\u2026"}));
    EXPECT_EQ(box.currentText(), "COM3");
    EXPECT_EQ(box.nrComm(), comm.get());
}

TEST(DeviceBox, ABridgeIsListedWithItsAddressUnderANumberNoHardwareRuleGives)
{
    auto comm = Comm({{"/dev/c", "COM3"}, {"tcp://127.0.0.1:7001", "COM5"}, {"/dev/x", "COM1001"}});
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // The scheme is matched without regard to case, so the uppercase TCP address finds the map's
    // COM5 entry and its number comes back.
    EXPECT_EQ(comm->AddNetworkBridge("TCP://127.0.0.1:7001"), 5) << "a port link to the same bridge keeps its name";
    // 1001 is already taken by the map entry /dev/x, so the new bridge gets 1002.
    EXPECT_EQ(comm->AddNetworkBridge("rfc2217://[::1]:7000"), 1002) << "the first free number from 1001";
    EXPECT_EQ(comm->AddNetworkBridge("rfc2217://[::1]:7000"), 1002) << "added once";
    // An address with no port is refused, and 0 comes back.
    EXPECT_EQ(comm->AddNetworkBridge("tcp://nowhere"), 0);
    // The list shows the new bridges only after posted events have run. A bridge shows its address
    // after two spaces, while COM1001 from the map shows just its name.
    QCoreApplication::processEvents();
    EXPECT_EQ(Items(box),
              (QStringList{"COM3", "COM5  tcp://127.0.0.1:7001", "COM1001", "COM1002  rfc2217://[::1]:7000",
                           "Network bridge\u2026", "Bluetooth device\u2026"}));
    // Selecting the bridge's number makes its address the device path.
    comm->SetComPortNo(1002);
    EXPECT_EQ(comm->DevicePath(), "rfc2217://[::1]:7000");
    EXPECT_EQ(comm->ComName(), "COM1002");
}

// Windows' map opens a listed port by its name ("\\.\COM3"), not by the path it lists.
class NamedPortMap : public TnrFixedPortMap {
public:
    using TnrFixedPortMap::TnrFixedPortMap;
    std::string ListedPath(const TnrPortMapEntry& entry) const override { return "\\\\.\\" + entry.portName; }
};

TEST(DeviceBox, ABridgeIsOpenedByItsAddressWhereverTheMapOpensPortsByName)
{
    auto comm = std::make_unique<TnrComm>();
    comm->SetUseMainThread(false);
    comm->SetPortMapSource(std::make_shared<NamedPortMap>(std::vector<TnrPortMapEntry>{{"\\Device\\Serial2", "COM3"}}));
    // No number here is 1001 or above, so the bridge gets 1001. Its path stays its address instead
    // of going through ListedPath.
    comm->SetComPortNo(comm->AddNetworkBridge("tcp://127.0.0.1:7001"));
    EXPECT_EQ(comm->ComName(), "COM1001");
    EXPECT_EQ(comm->DevicePath(), "tcp://127.0.0.1:7001");
    comm->SetComPortNo(3);
    EXPECT_EQ(comm->DevicePath(), "\\\\.\\COM3");
}

TEST(DeviceBox, TheBridgeDialogOffersOkOnlyForAnAddressAndGivesTheChosenKind)
{
    struct Case {
        const char* typed;
        bool rfc2217;
        std::optional<std::string> address;
    };
    // An address needs a host and a port from 1 to 65535. IPv6 hosts need brackets, surrounding
    // spaces are trimmed, and the radio button only chooses the scheme.
    const Case cases[] = {
        {"", false, std::nullopt},
        {"bridge.local", false, std::nullopt},
        {"::1:7000", false, std::nullopt},  // IPv6 needs its brackets
        {"127.0.0.1:70000", false, std::nullopt},
        {" 127.0.0.1:7000 ", false, "tcp://127.0.0.1:7000"},
        {"[::1]:7000", true, "rfc2217://[::1]:7000"},
        {"bridge.local:23", true, "rfc2217://bridge.local:23"},
    };
    for (const Case& c : cases) {
        TnrNetBridgeDialog dialog;
        // Each case gets a fresh dialog, so each starts with raw TCP checked.
        EXPECT_TRUE(dialog.rawTcpButton()->isChecked()) << "raw TCP unless chosen otherwise";
        dialog.hostPortEdit()->setText(QString::fromLatin1(c.typed));
        if (c.rfc2217)
            dialog.rfc2217Button()->setChecked(true);
        const std::optional<NetAddress> address = dialog.address();
        EXPECT_EQ(address ? std::optional(address->Text()) : std::nullopt, c.address) << c.typed;
        // The OK button is enabled exactly when address() yields a value.
        EXPECT_EQ(dialog.buttons()->button(QDialogButtonBox::Ok)->isEnabled(), c.address.has_value()) << c.typed;
    }
}

TEST(DeviceBox, NetworkBridgeEndsTheListAndOnlyAConfirmedAddressChangesThePort)
{
    auto comm = Comm({{"/dev/a", "COM1"}, {"/dev/c", "COM3"}});
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    ASSERT_EQ(Items(box), (QStringList{"COM1", "COM3", "Network bridge\u2026", "Bluetooth device\u2026"}));
    // The bridge entry sits after the two ports, at index 2. The loop checks that it stays second
    // to last as bridges are added.
    ASSERT_EQ(box.BridgeEntryIndex(), 2);

    // The user's answers, in turn, to "Network bridge…" chosen from the list.
    struct Answer {
        const char* what;
        const char* typed;
        bool rfc2217;
        bool confirm;
        uint16_t portAfter;
        QString shownAfter;
    };
    // The rows run in order, so later rows see the bridges earlier rows added. The second
    // confirmed address gets 1002, and repeating the first address returns to 1001 instead of
    // adding a third.
    const Answer answers[] = {
        {"cancelled with an address typed", "127.0.0.1:7000", false, false, 3, "COM3"},
        {"raw TCP confirmed", "127.0.0.1:7000", false, true, 1001, "COM1001  tcp://127.0.0.1:7000"},
        {"RFC 2217 confirmed", "[::1]:7001", true, true, 1002, "COM1002  rfc2217://[::1]:7001"},
        {"the first bridge again", "127.0.0.1:7000", false, true, 1001, "COM1001  tcp://127.0.0.1:7000"},
        {"cancelled on a bridge", "", false, false, 1001, "COM1001  tcp://127.0.0.1:7000"},
    };
    for (const Answer& a : answers) {
        const uint16_t before = comm->ComPortNo();
        const int shownBefore = box.currentIndex();
        std::optional<uint16_t> portWhileAsked;
        QString shownWhileAsked;
        // The runner takes the place of showing the dialog. It records what the component and box
        // hold while the dialog is up, fills the dialog in, presses OK or Cancel, and returns
        // whether it was accepted.
        box.SetBridgeDialogRunner([&](TnrNetBridgeDialog& dialog) {
            portWhileAsked = comm->ComPortNo();
            shownWhileAsked = box.currentText();
            dialog.hostPortEdit()->setText(QString::fromLatin1(a.typed));
            dialog.rfc2217Button()->setChecked(a.rfc2217);
            dialog.buttons()->button(a.confirm ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
            return dialog.result() == QDialog::Accepted;
        });
        Pick(box, box.BridgeEntryIndex());
        // Lets any posted rebuild of the list run before the results are checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(portWhileAsked, before) << a.what << ": choosing the entry changes no port";
        // While the dialog is open, the box still shows the entry chosen before, not the bridge
        // entry.
        EXPECT_EQ(shownWhileAsked, box.itemText(shownBefore)) << a.what;
        EXPECT_EQ(comm->ComPortNo(), a.portAfter) << a.what;
        EXPECT_EQ(box.currentText(), a.shownAfter) << a.what;
        EXPECT_EQ(box.itemText(box.count() - 2), "Network bridge\u2026") << a.what;
    }
    EXPECT_EQ(Items(box),
              (QStringList{"COM1", "COM3", "COM1001  tcp://127.0.0.1:7000", "COM1002  rfc2217://[::1]:7001",
                           "Network bridge\u2026", "Bluetooth device\u2026"}));
    // The last row cancelled while on 1001, so the raw TCP bridge stays the device.
    EXPECT_EQ(comm->DevicePath(), "tcp://127.0.0.1:7000");
}

TEST(DeviceBox, APortMissingFromTheListShowsNoSelectionAndAPickRebuilds)
{
    auto comm = Comm({{"/dev/a", "COM1"}, {"/dev/b", "COM5"}});
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // Port 3 is neither COM1 nor COM5, so nothing is selected, yet the component keeps its number
    // and name.
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(comm->ComName(), "COM3");

    Pick(box, 1);  // the user picks COM5
    EXPECT_EQ(comm->ComPortNo(), 5);
    EXPECT_EQ(Items(box), (QStringList{"COM1", "COM5", "Network bridge\u2026", "Bluetooth device\u2026"}));
    EXPECT_EQ(box.currentText(), "COM5") << "rebuilt on the change, still showing the pick";
}

TEST(DeviceBox, APortChangeFromElsewhereMovesTheSelection)
{
    auto comm = Comm({{"/dev/a", "COM1"}, {"/dev/b", "COM5"}});
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // The change made on the component moves the box at once, with no event processing in between.
    comm->SetComPortNo(1);
    EXPECT_EQ(box.currentText(), "COM1");
    box.SetnrComm(comm.get());  // binding twice keeps one listener
    // Binding to the same component again leaves a single entry in its notify list.
    EXPECT_EQ(comm->NotifyList().Count(), 1);
}

TEST(DeviceBox, EachItemsTooltipNamesItsDeviceAndAUsbProduct)
{
    auto comm = Comm({{"/dev/ttyUSB0", "COM33"}, {"/dev/ttyS0", "COM1"}});
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // Sorted by number, COM1 on /dev/ttyS0 is first and COM33 on /dev/ttyUSB0 second. A tooltip
    // starts with the device path and, where ProductName gives one, adds the product on a new
    // line.
    EXPECT_TRUE(box.itemData(0, Qt::ToolTipRole).toString().startsWith("/dev/ttyS0"));
    const QString usb = box.itemData(1, Qt::ToolTipRole).toString();
    EXPECT_TRUE(usb.startsWith("/dev/ttyUSB0")) << usb.toStdString();
    EXPECT_TRUE(usb.endsWith("\nFT232R USB UART")) << usb.toStdString();
}

TEST(DeviceBox, APickThatCannotReopenThePortIsReportedNotThrown)
{
    PtyPair pty;
    QTemporaryDir emptyDev;
    // COM3 is the open pseudo-terminal. COM4 names a file that does not exist in an empty
    // temporary directory, which is also the map's device directory.
    auto comm =
        Comm({{pty.SlavePath(), "COM3"}, {emptyDev.filePath("gone").toStdString(), "COM4"}}, 3, emptyDev.path().toStdString());
    comm->SetActive(true);
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    QString reported;
    box.SetErrorReport([&](const QString& text) { reported = text; });
    // Picking COM4 forces a reopen on a missing device. The error text reaches the report handler
    // instead of escaping as an exception; the port number still changes, but the component ends
    // up closed.
    Pick(box, 1);
    EXPECT_EQ(reported, "Device \"COM4\" Open Error !!!\rNo such file or directory");
    EXPECT_EQ(comm->ComPortNo(), 4);
    EXPECT_FALSE(comm->Active());
    EXPECT_EQ(box.currentText(), "COM4") << "the picker keeps the entry the user picked";
}

TEST(DeviceBox, UnbindingAndDestructionLetGoOfTheComponent)
{
    auto comm = Comm({{"/dev/a", "COM3"}});
    {
        TnrDeviceBox box;
        box.SetnrComm(comm.get());
        EXPECT_EQ(comm->NotifyList().Count(), 1);
        // Unbinding removes the box's listener and empties the list.
        box.SetnrComm(nullptr);
        EXPECT_EQ(comm->NotifyList().Count(), 0);
        EXPECT_EQ(box.count(), 0);
        // Bound again just before the box's scope ends, so its destructor has a listener to
        // remove.
        box.SetnrComm(comm.get());
    }
    EXPECT_EQ(comm->NotifyList().Count(), 0) << "a destroyed picker unsubscribes";

    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // The component is destroyed while still bound, so the box has to learn of this rather than
    // keep a dangling pointer.
    comm.reset();
    EXPECT_EQ(box.nrComm(), nullptr) << "a destroyed component is forgotten";
    EXPECT_EQ(box.currentIndex(), -1);
    box.Change(0);  // nothing to do, nothing crashes
}

}  // namespace
