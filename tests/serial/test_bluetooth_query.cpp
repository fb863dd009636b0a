// The paired Bluetooth devices as the picker reads them from the Bluetooth service, against a
// fake service (python3-dbusmock's bluez5 template) on a message bus of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QTimer>

#include "serial/bluetooth_device_query.h"
#include "serial/bluetooth_dialog.h"
#include "serial/nr_comm.h"
#include "serial/nr_device_box.h"

namespace {

// UUIDs in lower case as the service reports them: kSerial is the serial port service, kAudio one
// the picker must skip.
const QString kSerial = QStringLiteral("00001101-0000-1000-8000-00805f9b34fb");
const QString kAudio = QStringLiteral("0000110b-0000-1000-8000-00805f9b34fb");

// A private message bus, and on it, when asked for, the fake Bluetooth service.
class FakeBluetoothService : public ::testing::Test {
protected:
    // Starts a private dbus-daemon that prints its address on stdout; the tests point the query
    // and the fake service at that address, so the host's real buses are not used.
    void SetUp() override
    {
        bus_.setProgram(QStringLiteral("dbus-daemon"));
        bus_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        bus_.start();
        ASSERT_TRUE(bus_.waitForStarted(5000)) << "dbus-daemon is missing (scripts/install-test-deps.sh installs it)";
        ASSERT_TRUE(bus_.waitForReadyRead(5000));
        // The first line dbus-daemon prints is the address clients connect with.
        address_ = QString::fromLatin1(bus_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
        // A named connection for the test's own calls to the fake service; TearDown removes it by
        // the same name.
        control_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address_, QStringLiteral("test-control")));
        ASSERT_TRUE(control_->isConnected());
    }
    // The control connection closes before the processes stop, the mock first and then the bus,
    // each waited on for up to 5 s.
    void TearDown() override
    {
        control_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("test-control"));
        if (mock_.state() != QProcess::NotRunning) {
            mock_.terminate();
            mock_.waitForFinished(5000);
        }
        bus_.terminate();
        bus_.waitForFinished(5000);
    }

    // Starts the fake service, which then has no adapter.
    void StartService()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The fake service takes the private bus as its system bus, so it registers org.bluez
        // where the query looks.
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock_.setProcessEnvironment(env);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock_.start(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"), QStringLiteral("bluez5")});
        ASSERT_TRUE(mock_.waitForStarted(5000));
        QElapsedTimer clock;
        clock.start();
        // Polls every 50 ms for up to 15 s until the name is registered; if python exits
        // meanwhile, the assertion fails at once with the install hint.
        while (!control_->interface()->isServiceRegistered(QStringLiteral("org.bluez")) && clock.elapsed() < 15000) {
            ASSERT_EQ(mock_.state(), QProcess::Running)
                << "python3-dbusmock is missing (scripts/install-test-deps.sh installs it)";
            QThread::msleep(50);
        }
        ASSERT_TRUE(control_->interface()->isServiceRegistered(QStringLiteral("org.bluez")));
    }

    // Calls a method of the fake service's org.bluez.Mock interface on the root object, and fails
    // the test on an error reply.
    void Mock(const QString& method, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                                           QStringLiteral("org.bluez.Mock"), method);
        call.setArguments(args);
        const QDBusMessage reply = control_->call(call);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << method.toStdString() << ": " << reply.errorMessage().toStdString();
    }
    void AddAdapter() { Mock(QStringLiteral("AddAdapter"), {QStringLiteral("hci0"), QStringLiteral("laptop")}); }
    // A device with its services; paired or not.
    void AddDevice(const QString& address, const QString& alias, bool paired, const QStringList& uuids)
    {
        Mock(QStringLiteral("AddDevice"), {QStringLiteral("hci0"), address, alias});
        if (paired)
            Mock(QStringLiteral("PairDevice"), {QStringLiteral("hci0"), address, 0x1F00});
        // Device objects sit under the adapter with the address's colons turned to underscores,
        // e.g. /org/bluez/hci0/dev_98_D3_31_F5_1A_2B.
        const QString path =
            QStringLiteral("/org/bluez/hci0/dev_") + QString(address).replace(QLatin1Char(':'), QLatin1Char('_'));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.bluez"), path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"));
        // Replaces the device's UUIDs property through the generic mock interface, so the device
        // offers exactly the services given.
        call.setArguments({QStringLiteral("org.bluez.Device1"), QVariantMap{{QStringLiteral("UUIDs"), uuids}}});
        const QDBusMessage reply = control_->call(call);
        ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }

    // Asks and waits for the answer through the event loop, as the window would.
    BluetoothDeviceList Ask(TnrBluetoothQuery& query)
    {
        std::optional<BluetoothDeviceList> answer;
        QEventLoop loop;
        // The handler can run only inside loop.exec(), which is why answer must still be empty
        // after start().
        QObject::connect(&query, &TnrBluetoothQuery::finished, &loop, [&](const BluetoothDeviceList& list) {
            answer = list;
            loop.quit();
        });
        // Ten-second guard: the loop quits even if finished never arrives, and the check below
        // then reports it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        query.start();
        EXPECT_TRUE(query.running()) << "the answer comes later, through the event loop";
        EXPECT_FALSE(answer) << "start() returns before the answer";
        loop.exec();
        EXPECT_TRUE(answer) << "no answer within 10 s";
        // On timeout a default list is returned, so the caller's checks fail instead of reading an
        // empty optional.
        return answer.value_or(BluetoothDeviceList{});
    }

    QProcess bus_;
    QProcess mock_;
    QString address_;
    std::unique_ptr<QDBusConnection> control_;
};

TEST_F(FakeBluetoothService, WithoutTheServiceOrWithoutAnAdapterBluetoothIsNotAvailableAndSaysWhy)
{
    // The same query is asked twice, before the service starts and after, with a different reason
    // each time.
    TnrBluetoothQuery query(nullptr, address_);
    const BluetoothDeviceList noService = Ask(query);
    EXPECT_FALSE(noService.available);
    EXPECT_EQ(noService.why, "the Bluetooth service (BlueZ) does not run on this computer");

    StartService();
    const BluetoothDeviceList noAdapter = Ask(query);
    EXPECT_FALSE(noAdapter.available);
    EXPECT_EQ(noAdapter.why, "this computer has no Bluetooth adapter");

    // An address with no bus behind it gives a third reason, distinct from a bus without the
    // service.
    TnrBluetoothQuery noBus(nullptr, QStringLiteral("unix:path=/nonexistent/bus"));
    const BluetoothDeviceList unreachable = Ask(noBus);
    EXPECT_FALSE(unreachable.available);
    EXPECT_EQ(unreachable.why, "there is no system message bus (D-Bus) to ask the Bluetooth service");
}

TEST_F(FakeBluetoothService, OnlyPairedDevicesOfferingTheSerialPortAreListed)
{
    StartService();
    AddAdapter();
    AddDevice(QStringLiteral("98:D3:31:F5:1A:2B"), QStringLiteral("Korvane MFD"), true, {kAudio, kSerial});
    AddDevice(QStringLiteral("11:22:33:44:55:66"), QStringLiteral("Headset"), true, {kAudio});
    AddDevice(QStringLiteral("22:33:44:55:66:77"), QStringLiteral("Stranger's module"), false, {kSerial});
    // The serial UUID in upper case still counts, and the list is sorted by name, so HC-06 comes
    // before Korvane MFD.
    AddDevice(QStringLiteral("00:18:E4:00:00:01"), QStringLiteral("HC-06"), true, {kSerial.toUpper()});
    TnrBluetoothQuery query(nullptr, address_);
    const BluetoothDeviceList list = Ask(query);
    EXPECT_TRUE(list.available) << list.why;
    EXPECT_EQ(list.devices,
              (std::vector<BluetoothSerialDevice>{{"HC-06", "00:18:E4:00:00:01"}, {"Korvane MFD", "98:D3:31:F5:1A:2B"}}));
    EXPECT_EQ(list.note, "");
}

TEST_F(FakeBluetoothService, AChosenDeviceBecomesAPortShownByItsNameAndAnUnavailableEntrySaysWhy)
{
    auto comm = std::make_unique<TnrComm>();
    comm->SetUseMainThread(false);
    // One fixed port maps /dev/a to COM1 and is selected as port 1; the Bluetooth entry is then
    // expected at index 2.
    comm->SetPortMapSource(std::make_shared<TnrFixedPortMap>(std::vector<TnrPortMapEntry>{{"/dev/a", "COM1"}}));
    comm->SetComPortNo(1);
    TnrDeviceBox box;
    box.SetBluetoothBus(address_);
    box.SetnrComm(comm.get());
    ASSERT_EQ(box.BluetoothEntryIndex(), 2);
    EXPECT_EQ(box.itemText(2), "Bluetooth device\u2026");

    // No service: opening the list asks, and the entry says so once the answer is in.
    box.showPopup();
    box.hidePopup();
    QElapsedTimer clock;
    clock.start();
    while (box.BluetoothQuery()->running() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(box.itemText(box.BluetoothEntryIndex()), "Bluetooth is not available");
    EXPECT_EQ(box.itemData(box.BluetoothEntryIndex(), Qt::ToolTipRole).toString(),
              "the Bluetooth service (BlueZ) does not run on this computer");

    StartService();
    AddAdapter();
    AddDevice(QStringLiteral("98:D3:31:F5:1A:2B"), QStringLiteral("Korvane MFD"), true, {kSerial});
    // The user chooses the entry; the dialog fills in with the answer; the user picks the module
    // with channel 2 and confirms.
    QStringList shown;
    // Stands in for running the dialog: it waits for the list to fill, records each row, sets
    // channel 2 and clicks OK, then returns whether the dialog was accepted.
    box.SetBluetoothDialogRunner([&](TnrBluetoothDialog& dialog) {
        QElapsedTimer wait;
        wait.start();
        while (dialog.deviceList()->count() == 0 && wait.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (int i = 0; i < dialog.deviceList()->count(); ++i)
            shown << dialog.deviceList()->item(i)->text();
        dialog.channelBox()->setValue(2);
        dialog.buttons()->button(QDialogButtonBox::Ok)->click();
        return dialog.result() == QDialog::Accepted;
    });
    box.setCurrentIndex(box.BluetoothEntryIndex());
    // Emitting activated by hand stands for the user choosing the entry; the runner has finished
    // by the next line, as the checks on shown rely on.
    emit box.activated(box.BluetoothEntryIndex());
    EXPECT_EQ(shown, QStringList{"Korvane MFD  (98:D3:31:F5:1A:2B)"});
    // The module becomes a bridge port: the first bridge number, the rfcomm address with channel 2
    // as path, and the text COM1001 with name and address.
    EXPECT_EQ(comm->ComPortNo(), TnrCustomSerialComm::kFirstBridgePortNo);
    EXPECT_EQ(comm->DevicePath(), "rfcomm://98:D3:31:F5:1A:2B:2");
    EXPECT_EQ(box.currentText(), "COM1001  Korvane MFD (98:D3:31:F5:1A:2B:2)");
    // After the choice the entry goes back to its plain label.
    EXPECT_EQ(box.itemText(box.BluetoothEntryIndex()), "Bluetooth device\u2026");
    EXPECT_TRUE(box.itemData(box.currentIndex(), Qt::ToolTipRole).toString().endsWith("Bluetooth"));
    box.SetnrComm(nullptr);
}

}  // namespace
