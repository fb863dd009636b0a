#pragma once
// The "Bluetooth device…" dialog of the port picker: lists the paired devices that offer a serial
// port, by name and address, as the Bluetooth service reports them (asked without blocking: the
// list fills in when the answer comes), or says why Bluetooth is not available. The channel is 1,
// which serial modules serve; a module that serves another gives it here. "OK" is enabled only
// while a device is chosen.
#include <QDialog>
#include <optional>
#include <string>

#include "serial/bluetooth_devices.h"
#include "serial/net_address.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;
class QSpinBox;
class TnrBluetoothQuery;

class TnrBluetoothDialog : public QDialog {
    Q_OBJECT
public:
    // query: asked again as the dialog opens; it must outlive the dialog.
    TnrBluetoothDialog(TnrBluetoothQuery& query, QWidget* parent = nullptr);

    QLabel* statusLabel() const { return status_; }
    QListWidget* deviceList() const { return list_; }
    QSpinBox* channelBox() const { return channel_; }
    QDialogButtonBox* buttons() const { return buttons_; }

    // The chosen device's RFCOMM address and its name; nothing while none is chosen.
    std::optional<NetAddress> address() const;
    std::string alias() const;

    // Shows a list (what the query's answer does).
    void showList(const BluetoothDeviceList& list);

private:
    void updateOk();

    QLabel* status_;
    QListWidget* list_;
    QSpinBox* channel_;
    QDialogButtonBox* buttons_;
    BluetoothDeviceList shown_;
};
