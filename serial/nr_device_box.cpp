#include "serial/nr_device_box.h"

#include <algorithm>

#include <QFileInfo>
#include <QFontMetricsF>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QThread>

#include "serial/bluetooth_device_query.h"
#include "serial/bluetooth_dialog.h"
#include "serial/net_address.h"
#include "serial/net_bridge_dialog.h"
#include "serial/nr_custom_serial_comm.h"

TnrDeviceBox::TnrDeviceBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);  // drop-down list: pick, never type
    connect(this, &QComboBox::activated, this, [this](int index) { Change(index); });
}

TnrDeviceBox::~TnrDeviceBox()
{
    if (fComm)
        fComm->NotifyDelete(&TnrDeviceBox::NotifyCallback, this);
}

void TnrDeviceBox::SetnrComm(TnrBaseIO* comm) { Bind(comm); }

void TnrDeviceBox::Reload() { Bind(fComm); }

void TnrDeviceBox::Bind(TnrBaseIO* comm)
{
    loading_ = true;
    bridgeEntry_ = -1;
    bluetoothEntry_ = -1;
    clear();
    setCurrentIndex(-1);
    if (fComm && fComm != comm) {
        fComm->NotifyDelete(&TnrDeviceBox::NotifyCallback, this);
        disconnect(destroyedConnection_);
    }
    if (comm) {
        TnrDeviceEntries entries;
        comm->GetDeviceList(&entries);
        for (const auto& [text, device] : entries) {
            // a network bridge shows its address beside its name, a Bluetooth module its own name
            // and address
            std::string shown = text;
            if (const std::optional<NetAddress> bridge = ParseNetAddress(device->NamePDO)) {
                if (!device->Description.empty())
                    shown += "  " + device->Description + " (" + bridge->HostPort() + ")";
                else
                    shown += "  " + device->NamePDO;
            }
            addItem(QString::fromStdString(shown));
            setItemData(count() - 1, ToolTipFor(device), Qt::ToolTipRole);
        }
        if (qobject_cast<TnrCustomSerialComm*>(comm)) {
            addItem(QStringLiteral("Network bridge\u2026"));
            bridgeEntry_ = count() - 1;
            addItem(QString());
            bluetoothEntry_ = count() - 1;
            if (!bluetooth_) {
                bluetooth_ = new TnrBluetoothQuery(this, bluetoothBus_);
                connect(bluetooth_, &TnrBluetoothQuery::finished, this, [this] { ShowBluetoothState(); });
            }
            ShowBluetoothState();
        }
        setCurrentIndex(comm->DeviceIndex());
        comm->NotifyAdd(&TnrDeviceBox::NotifyCallback, this);
        if (fComm != comm)
            destroyedConnection_ = connect(comm, &QObject::destroyed, this, [this] { Notification(); });
    }
    fComm = comm;
    ShowPortWithoutEntry();
    loading_ = false;
}

void TnrDeviceBox::ShowPortWithoutEntry()
{
    // With no entry selected the box names the port "Connect" will try, which the list lacks; it
    // is no entry of the list, so it cannot be picked.
    QString text = QStringLiteral("No serial port");
    QString tip;
    auto* comm = qobject_cast<TnrCustomComm*>(fComm.data());
    if (comm && comm->DeviceCount() > 0) {
        const QString name = QString::fromStdString(comm->ComName());
        text = name + QStringLiteral(" \u2014 not present");
        tip = QStringLiteral("\"Connect\" tries %1, which this computer does not list now: plug its cable in, or "
                             "choose another port.")
                  .arg(name);
    }
    setPlaceholderText(text);
    const bool none = currentIndex() < 0;
    setToolTip(none ? tip : QString());
    setAccessibleDescription(none ? text : QString());
}

QString TnrDeviceBox::ToolTipFor(const TnrDevice* device) const
{
    const QString path = QString::fromStdString(device->NamePDO);
    const QString target = QFileInfo(path).canonicalFilePath();
    QString tip = target.isEmpty() ? path : target;
    if (!target.isEmpty() && target != path)
        tip = path + QStringLiteral(" \u2192 ") + target;
    if (LooksLikeRfcommAddress(device->NamePDO))
        tip += QStringLiteral("\nBluetooth");
    if (auto* serial = qobject_cast<TnrCustomSerialComm*>(fComm.data() ? fComm.data() : device->Parent())) {
        const std::string product = serial->PortMapSource()->ProductName(device->NamePDO);
        if (!product.empty())
            tip += QStringLiteral("\n") + QString::fromStdString(product);
    }
    return tip;
}

void TnrDeviceBox::Change(int index)
{
    if (index >= 0 && index == bridgeEntry_) {
        AskForBridge();
        return;
    }
    if (index >= 0 && index == bluetoothEntry_) {
        AskForBluetooth();
        return;
    }
    if (fComm) {
        try {
            fComm->SetDeviceIndex(index);
        } catch (const std::exception& e) {
            // the new number stays set and the port stays closed; the window shows why
            if (errorReport_)
                errorReport_(QString::fromStdString(e.what()));
        }
    }
}

void TnrDeviceBox::AskForBridge()
{
    // No port changes until an address is confirmed: the current one shows meanwhile, and again
    // after a Cancel.
    setCurrentIndex(fComm ? fComm->DeviceIndex() : -1);
    TnrNetBridgeDialog dialog(this);
    const bool confirmed = bridgeDialogRunner_ ? bridgeDialogRunner_(dialog) : dialog.exec() == QDialog::Accepted;
    auto* serial = qobject_cast<TnrCustomSerialComm*>(fComm.data());  // it may be gone meanwhile
    const std::optional<NetAddress> address = dialog.address();
    if (!confirmed || !serial || !address)
        return;
    const uint16_t number = serial->AddNetworkBridge(address->Text());  // the list is rebuilt
    for (int i = 0; i < serial->DeviceCount(); ++i)
        if (serial->Device(i)->Data == number) {
            Change(i);
            break;
        }
    setCurrentIndex(fComm ? fComm->DeviceIndex() : -1);
}

void TnrDeviceBox::ShowBluetoothState()
{
    if (bluetoothEntry_ < 0 || !bluetooth_)
        return;
    const BluetoothDeviceList& last = bluetooth_->last();
    const bool unavailable = !bluetooth_->running() && !last.available && !last.why.empty();
    setItemText(bluetoothEntry_,
                unavailable ? QStringLiteral("Bluetooth is not available") : QStringLiteral("Bluetooth device\u2026"));
    setItemData(bluetoothEntry_,
                unavailable ? QString::fromStdString(last.why)
                            : QStringLiteral("A paired Bluetooth module that offers a serial port"),
                Qt::ToolTipRole);
}

void TnrDeviceBox::AskForBluetooth()
{
    // As for a bridge: nothing changes until a device is confirmed.
    setCurrentIndex(fComm ? fComm->DeviceIndex() : -1);
    if (!bluetooth_)
        return;
    TnrBluetoothDialog dialog(*bluetooth_, this);
    const bool confirmed = bluetoothDialogRunner_ ? bluetoothDialogRunner_(dialog) : dialog.exec() == QDialog::Accepted;
    auto* serial = qobject_cast<TnrCustomSerialComm*>(fComm.data());
    const std::optional<NetAddress> address = dialog.address();
    if (!confirmed || !serial || !address)
        return;
    const uint16_t number = serial->AddNetworkBridge(address->Text(), dialog.alias());
    for (int i = 0; i < serial->DeviceCount(); ++i)
        if (serial->Device(i)->Data == number) {
            Change(i);
            break;
        }
    setCurrentIndex(fComm ? fComm->DeviceIndex() : -1);
}

void TnrDeviceBox::paintEvent(QPaintEvent* event)
{
    if (currentIndex() >= 0 || placeholderText().isEmpty()) {
        QComboBox::paintEvent(event);
        return;
    }
    // The port without an entry is told apart from the entries: dimmed and slanted, and made
    // small enough to be read whole in the narrow box (down to three quarters of the size, then
    // cut short; the tooltip holds it whole).
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // the edit field and most of the padding around it, up to the drop-down button
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).adjusted(-3, 0, 2, 0);
    QFont f = font();
    f.setItalic(true);
    const qreal wide = QFontMetricsF(f).horizontalAdvance(placeholderText());
    if (wide > field.width() && f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * std::max(0.75, 0.97 * field.width() / wide));
    painter.setFont(f);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    const QString shown = QFontMetrics(f).elidedText(placeholderText(), Qt::ElideRight, field.width());
    painter.drawText(field, Qt::AlignLeft | Qt::AlignVCenter, shown);
}

void TnrDeviceBox::showPopup()
{
    // The entry says at once whether Bluetooth can be used; the answer comes while the list is open.
    if (bluetooth_ && !bluetooth_->running())
        bluetooth_->start();
    // The component's own update: it enumerates again and notifies a changed device list, on
    // which the picker rebuilds its items and selects the port number, if it is still listed.
    if (fComm)
        fComm->Update();
    QComboBox::showPopup();
}

void TnrDeviceBox::NotifyCallback(void* object, QObject* /*sender*/, int32_t code)
{
    auto* box = static_cast<TnrDeviceBox*>(object);
    if (code != 3)
        return;  // opened and closed change nothing here
    if (QThread::currentThread() == box->thread())
        box->Reload();
    else
        QMetaObject::invokeMethod(
            box, [box] { box->Reload(); }, Qt::QueuedConnection);
}

void TnrDeviceBox::Notification()
{
    fComm = nullptr;
    setCurrentIndex(-1);
}

int TnrDeviceBox::WMDeviceChange(const TWMDeviceChange& message) { return fComm ? fComm->WMDeviceChange(message) : 0; }
