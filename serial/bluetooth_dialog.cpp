/*
 * Builds the picker's Bluetooth dialog and fills it from a TnrBluetoothQuery answer. The
 * constructor lays out the widgets, connects the query's finished signal to showList and starts
 * the query. showList stores the answer in shown_ and redraws the rows and status text. address
 * and alias read the current row against shown_, and updateOk runs after every row change and
 * every list shown, so OK follows whether address() yields a value.
 */
#include "serial/bluetooth_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "serial/bluetooth_address.h"
#include "serial/bluetooth_device_query.h"

TnrBluetoothDialog::TnrBluetoothDialog(TnrBluetoothQuery& query, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Bluetooth device"));
    auto* layout = new QVBoxLayout(this);

    status_ = new QLabel(QStringLiteral("Looking for paired devices\u2026"), this);
    status_->setObjectName(QStringLiteral("bluetoothStatus"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("bluetoothDevices"));
    layout->addWidget(list_);

    auto* form = new QFormLayout;
    channel_ = new QSpinBox(this);
    channel_->setObjectName(QStringLiteral("bluetoothChannel"));
    // The channel range is 1..kRfcommLastChannel, the same bound ParseRfcommTarget enforces for a
    // typed address.
    channel_->setRange(1, kRfcommLastChannel);
    channel_->setValue(kRfcommDefaultChannel);
    channel_->setToolTip(QStringLiteral("Serial modules serve channel 1; the module's manual names another"));
    form->addRow(QStringLiteral("Channel"), channel_);
    layout->addLayout(form);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons_);

    connect(list_, &QListWidget::currentRowChanged, this, [this] { updateOk(); });
    // A double-click accepts only when the current row maps to a device in shown_, the same test
    // that enables OK.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] {
        if (address())
            accept();
    });
    // The connection is made before start() is called, so no answer the query emits can miss
    // showList.
    connect(&query, &TnrBluetoothQuery::finished, this, [this](const BluetoothDeviceList& list) { showList(list); });
    updateOk();
    query.start();
}

void TnrBluetoothDialog::showList(const BluetoothDeviceList& list)
{
    // shown_ is kept because address and alias index it by row. Rows are added in list.devices
    // order, so row n is shown_.devices[n].
    shown_ = list;
    list_->clear();
    if (!list.available) {
        status_->setText(QStringLiteral("Bluetooth is not available: ") + QString::fromStdString(list.why));
    } else {
        for (const BluetoothSerialDevice& d : list.devices)
            list_->addItem(QString::fromStdString(d.alias + "  (" + d.address + ")"));
        status_->setText(list.note.empty() ? QStringLiteral("Paired devices that offer a serial port:")
                                           : QString::fromStdString(list.note));
        // Selecting row 0 emits currentRowChanged, which runs updateOk. The call at the end also
        // covers the unavailable and empty cases, where no row gets selected.
        if (!list.devices.empty())
            list_->setCurrentRow(0);
    }
    // The list is disabled whenever there is nothing to choose: Bluetooth unavailable, or no
    // paired serial device.
    list_->setEnabled(list.available && !list.devices.empty());
    updateOk();
}

std::optional<NetAddress> TnrBluetoothDialog::address() const
{
    const int row = list_->currentRow();
    // Covers -1 (nothing selected) as well as any row outside the devices shown.
    if (row < 0 || row >= static_cast<int>(shown_.devices.size()))
        return std::nullopt;
    NetAddress a;
    a.kind = NetLinkKind::Rfcomm;
    a.host = shown_.devices[static_cast<size_t>(row)].address;
    // The spin box's range keeps the value within 1..kRfcommLastChannel, so the cast to uint16_t
    // keeps it whole.
    a.port = static_cast<uint16_t>(channel_->value());
    return a;
}

std::string TnrBluetoothDialog::alias() const
{
    const int row = list_->currentRow();
    if (row < 0 || row >= static_cast<int>(shown_.devices.size()))
        return std::string();
    return shown_.devices[static_cast<size_t>(row)].alias;
}

void TnrBluetoothDialog::updateOk() { buttons_->button(QDialogButtonBox::Ok)->setEnabled(address().has_value()); }
