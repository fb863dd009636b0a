#include "protocol/port_opener.h"

#include "protocol/loop_host.h"
#include "serial/net_address.h"
#include "serial/nr_comm.h"

#include <QCoreApplication>

#include <chrono>
#include <exception>
#include <iterator>
#include <thread>

namespace {

constexpr auto kRetryDelay = std::chrono::milliseconds(50);

// Baud rate of each link type: "UART", "Bluetooth", "WiFi".
constexpr uint32_t kLinkBaudRates[] = {921600, 921600, 230400};

}  // namespace

QString PortOpener::portLabel() const
{
    // A bridge added for this run stands under a number of its own that nobody chose; a port of
    // the map (a port link to a bridge among them) is known by its name.
    if (comm_.ComPortNo() >= TnrCustomSerialComm::kFirstBridgePortNo) {
        const std::string path = comm_.DevicePath();
        if (LooksLikeNetAddress(path))
            return QString::fromStdString(path);
    }
    return QString::fromStdString(comm_.ComName());
}

void PortOpener::tell() { host_.showLink(link_); }

bool PortOpener::tryOpen()
{
    try {
        opening_ = true;
        comm_.SetActive(false);
        const int link = host_.linkTypeIndex();
        if (link >= 0 && link < static_cast<int>(std::size(kLinkBaudRates)))
            comm_.SetBaudRate(kLinkBaudRates[link]);
        comm_.SetActive(true);
        opening_ = false;
        comm_.ClearDeviceBuffers();
        return true;
    } catch (const std::exception& e) {
        opening_ = false;
        // Why it would not open, in words the user can act on; told with the attempt's count.
        link_.lastFailure = openFailureOf(QString::fromLocal8Bit(e.what()));
        return false;
    }
}

void PortOpener::connect(const std::function<bool()>& stopped)
{
    link_ = LinkState{LinkState::Phase::Trying, 0, std::nullopt, portLabel()};
    tell();
    while (!stopped()) {
        if (tryOpen())
            break;
        std::this_thread::sleep_for(kRetryDelay);  // the window does not react meanwhile
        ++link_.attempts;
        link_.port = portLabel();
        tell();
        QCoreApplication::processEvents();
    }
    if (comm_.Active()) {
        link_.phase = LinkState::Phase::Open;
        link_.lastFailure.reset();  // the port opened: an old reason is no news
        tell();
    }
}

void PortOpener::greeted()
{
    link_.phase = LinkState::Phase::Greeted;
    link_.lost = false;  // greeted again: an old loss is no news any more
    tell();
}

void PortOpener::disconnected(bool lost, const QString& reason)
{
    link_.phase = LinkState::Phase::Disconnected;
    if (lost) {
        link_.lost = true;  // and stays so until the next greeting
        link_.lostReason = reason;
    }
    tell();
}
