// The paired devices from the Bluetooth service on the system message bus: one asynchronous
// GetManagedObjects on org.bluez, read for its adapters (org.bluez.Adapter1) and devices
// (org.bluez.Device1: Paired, UUIDs, Alias, Address).
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <atomic>

#include "serial/bluetooth_device_query.h"

namespace {

using InterfaceMap = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceMap>;

// The timeout passed to asyncCall; a call that runs past it ends as an error reply, which WhyNot
// reports.
constexpr int kAnswerWithinMs = 5000;

// UUIDs may arrive still wrapped as a QDBusArgument, which is demarshalled here, or as a plain
// variant. Both yield the same list, and a missing property yields an empty one.
std::vector<std::string> StringsOf(const QVariant& value)
{
    std::vector<std::string> out;
    QStringList list;
    if (value.canConvert<QDBusArgument>()) {
        value.value<QDBusArgument>() >> list;
    } else {
        list = value.toStringList();
    }
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// Every object path is read for both interfaces. A path that has neither is dropped, and the rest
// go to SerialDevicesFrom, which builds the list.
BluetoothDeviceList ListFrom(const ManagedObjects& objects)
{
    std::vector<BluetoothServiceObject> found;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it) {
        BluetoothServiceObject o;
        const InterfaceMap& interfaces = it.value();
        if (interfaces.contains(QStringLiteral("org.bluez.Adapter1"))) {
            o.adapter = true;
            // An adapter without a Powered property reads as not powered.
            o.adapterPowered = interfaces.value(QStringLiteral("org.bluez.Adapter1")).value(QStringLiteral("Powered")).toBool();
        }
        if (interfaces.contains(QStringLiteral("org.bluez.Device1"))) {
            const QVariantMap device = interfaces.value(QStringLiteral("org.bluez.Device1"));
            o.device = true;
            // A device without Paired or the other properties gets false or empty strings.
            o.paired = device.value(QStringLiteral("Paired")).toBool();
            o.uuids = StringsOf(device.value(QStringLiteral("UUIDs")));
            o.alias = device.value(QStringLiteral("Alias")).toString().toStdString();
            o.address = device.value(QStringLiteral("Address")).toString().toStdString();
        }
        if (o.adapter || o.device)
            found.push_back(std::move(o));
    }
    return SerialDevicesFrom(found);
}

// The lookup errors mean that nothing answers as org.bluez, or that it lacks the object manager
// call.
std::string WhyNot(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return "the Bluetooth service (BlueZ) does not run on this computer";
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return "the Bluetooth service did not answer";
    case QDBusError::AccessDenied:
        return "the Bluetooth service refused to answer this user";
    default:
        return "the Bluetooth service could not be asked: " + error.message().toStdString();
    }
}

}  // namespace

TnrBluetoothQuery::TnrBluetoothQuery(QObject* parent, QString busAddress) : QObject(parent), busAddress_(std::move(busAddress))
{
    // The map types are registered once per process, before any reply has to be demarshalled into
    // ManagedObjects.
    static const bool registered = [] {
        qDBusRegisterMetaType<InterfaceMap>();
        qDBusRegisterMetaType<ManagedObjects>();
        return true;
    }();
    (void)registered;
    // A private bus gets a connection name of its own for each query object, so the destructor
    // disconnects only that one.
    if (!busAddress_.isEmpty()) {
        static std::atomic<unsigned> counter{0};
        connectionName_ = QStringLiteral("korvane-bluetooth-%1").arg(++counter);
    }
}

TnrBluetoothQuery::~TnrBluetoothQuery()
{
    if (!connectionName_.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName_);
}

void TnrBluetoothQuery::start()
{
    // Each start advances the generation. An answer carrying an older generation is dropped, so
    // only the latest question reaches answer().
    const unsigned generation = ++generation_;
    running_ = true;
    QDBusConnection bus =
        busAddress_.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection::connectToBus(busAddress_, connectionName_);
    if (!bus.isConnected()) {
        // Said through the event loop, as every answer is.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_)
                answer(BluetoothUnavailable("there is no system message bus (D-Bus) to ask the Bluetooth service"));
        });
        return;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.ObjectManager"), QStringLiteral("GetManagedObjects"));
    // The watcher is parented to this object, so it goes with it if the object dies first;
    // otherwise deleteLater frees it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kAnswerWithinMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != generation_)
            return;  // a later question is out
        const QDBusPendingReply<ManagedObjects> reply = *watcher;
        answer(reply.isError() ? BluetoothUnavailable(WhyNot(reply.error())) : ListFrom(reply.value()));
    });
}

void TnrBluetoothQuery::answer(const BluetoothDeviceList& list)
{
    // running_ and last_ are set before the signal. A receiver that calls start() from its slot
    // then leaves running_ true, and last() inside the slot already matches the list.
    running_ = false;
    last_ = list;
    emit finished(list);
}
