// On Windows a paired serial module is a COM port of its own: the picker lists it with the
// other ports (its tooltip says Bluetooth), so there is nothing to ask.
#include <QTimer>

#include "serial/bluetooth_device_query.h"

TnrBluetoothQuery::TnrBluetoothQuery(QObject* parent, QString busAddress) : QObject(parent), busAddress_(std::move(busAddress)) {}

TnrBluetoothQuery::~TnrBluetoothQuery() = default;

void TnrBluetoothQuery::start()
{
    const unsigned generation = ++generation_;
    running_ = true;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation == generation_)
            answer(BluetoothUnavailable("on Windows a paired module is a COM port of its own: pick it in the list (its "
                                        "tooltip says Bluetooth); pair it in the Bluetooth settings first"));
    });
}

void TnrBluetoothQuery::answer(const BluetoothDeviceList& list)
{
    running_ = false;
    last_ = list;
    emit finished(list);
}
