#pragma once
// Asks the system's Bluetooth service for the paired devices that offer a serial port, without
// blocking: start() returns at once and finished() brings the list (or why Bluetooth is not
// available) through the event loop. On Linux the answer comes from the Bluetooth service over the
// system message bus (bluetooth_device_query_dbus.cpp); on Windows a paired module is a COM port
// of its own already, and the answer says so (bluetooth_device_query_win32.cpp).
#include <QObject>
#include <QString>

#include "serial/bluetooth_devices.h"

class TnrBluetoothQuery : public QObject {
    Q_OBJECT
public:
    // busAddress: the message bus to ask (empty: the system bus).
    explicit TnrBluetoothQuery(QObject* parent = nullptr, QString busAddress = QString());
    ~TnrBluetoothQuery() override;

    // Asks again; a question still out is answered first (its answer is dropped).
    void start();
    bool running() const { return running_; }
    const BluetoothDeviceList& last() const { return last_; }

signals:
    void finished(const BluetoothDeviceList& list);

private:
    void answer(const BluetoothDeviceList& list);

    QString busAddress_;
    QString connectionName_;
    bool running_ = false;
    unsigned generation_ = 0;
    BluetoothDeviceList last_;
};
