/*
 * Chooses and opens the component's serial port. A port number selects the device; the device list
 * is built from the port map source plus the network bridges added during this run. Changing the
 * number closes an open port, stores the number, reopens it and announces code 3, on which the
 * device box rebuilds its items. A device is found by comparing its Data field with the number, so
 * a bridge is found the same way as a mapped port. OpenDevice tries, in order, an external handle,
 * a set opener, a network address, then the platform's OpenPort.
 */
#include "serial/nr_custom_serial_comm.h"

#include "serial/net_port_open.h"
#include "serial/port_enumeration.h"
#include "serial/serial_platform.h"

TnrCustomSerialComm::TnrCustomSerialComm(QObject* owner) : TnrCustomComm(owner)
{
    sLogPrefix = "nrComm: ";
    // this platform has no default configuration of a first port: the flag word starts empty
    SetComPort(cpCOM1);
    SetBaudRate(19200);
    SetByteSize(8);
    SetParity(pNone);
    SetStopBits(sbOne);
    SetStreamProtocol(spHardware);
    SetEventChar(0);
}

TnrCustomSerialComm::~TnrCustomSerialComm() { ShutDown(); }

void TnrCustomSerialComm::SetComPortNo(uint16_t value)
{
    const bool wasOpen = IsDeviceOpen();
    if (wasOpen)
        DoClose();
    fComPortNo = value;
    if (wasOpen)
        DoOpen();  // a failure raises, and the change is not announced
    DoNotify(3);
}

TComPort TnrCustomSerialComm::ComPort() const
{
    // Numbers 1 to 8 map to enum position number minus one (3 gives position 2, which SetComPort
    // turns back into 3); 0 and 9 or above give cpCOMxx.
    if (fComPortNo >= 9 || fComPortNo == 0)
        return cpCOMxx;
    return static_cast<TComPort>(fComPortNo - 1);
}

void TnrCustomSerialComm::SetComPort(TComPort value)
{
    // cpCOMxx names no single number, so it leaves the current number as it is.
    if (value != cpCOMxx)
        SetComPortNo(static_cast<uint16_t>(value + 1));
}

std::string TnrCustomSerialComm::ComName() const
{
    const int index = GetDeviceIndex();
    // A number no device lists still gets a name, so ComName never depends on the list.
    if (index == -1)
        return "COM" + std::to_string(fComPortNo);
    return Device(index)->PortName;
}

int TnrCustomSerialComm::GetDeviceIndex() const
{
    // The first device whose Data equals the number wins; -1 means the number is not listed.
    for (int i = 0; i < DeviceCount(); ++i)
        if (Device(i)->Data == static_cast<int32_t>(fComPortNo))
            return i;
    return -1;
}

void TnrCustomSerialComm::SetDeviceIndex(int value)
{
    if (value < 0 || value >= DeviceCount())
        return;
    // Only the low 16 bits of Data are a port number.
    SetComPortNo(static_cast<uint16_t>(Device(value)->Data & 0xFFFF));
}

void TnrCustomSerialComm::DeviceListLoad()
{
    std::vector<TnrPortMapEntry> map = PortMapSource()->Entries();
    // Bridges join the map's entries so that ReadSerialDeviceMap lists and orders them with the
    // hardware ports.
    for (const Bridge& b : bridges_)
        map.push_back(TnrPortMapEntry{b.address, "COM" + std::to_string(b.number)});
    for (const TnrNameListEntry& entry : ReadSerialDeviceMap(map)) {
        auto* d = new TnrDevice;
        // A device takes a bridge's name only when both its address and its number match that
        // bridge.
        for (const Bridge& b : bridges_)
            if (b.address == entry.ValueName() && static_cast<int32_t>(b.number) == static_cast<int32_t>(entry.number))
                d->Description = b.name;
        d->NameFriendly = TrimSpacesAndControls(entry.Label());
        d->NameDeviceDos = d->NameFriendly;
        d->NamePDO = entry.ValueName();
        d->Data = entry.number;
        d->PortName = d->NameDeviceDos;
        InsertDevice(d);
    }
}

uint16_t TnrCustomSerialComm::AddNetworkBridge(const std::string& text, const std::string& name)
{
    const std::optional<NetAddress> address = ParseNetAddress(text);
    if (!address)
        return 0;
    const std::string normal = address->Text();
    GetDeviceList(nullptr);
    for (int i = 0; i < DeviceCount(); ++i)  // a port link to the same bridge, or one added before
        if (Device(i)->NamePDO == normal)
            return static_cast<uint16_t>(Device(i)->Data);
    // The first number no device holds, from 1001 up: with 1001 and 1002 listed this gives 1003.
    // At 0xFFFF the search stops even if that number is taken.
    uint16_t number = kFirstBridgePortNo;
    auto taken = [&](uint16_t n) {
        for (int i = 0; i < DeviceCount(); ++i)
            if (Device(i)->Data == n)
                return true;
        return false;
    };
    while (taken(number) && number < 0xFFFF)
        ++number;
    bridges_.push_back(Bridge{number, normal, name});
    // The rebuilt list includes the new bridge before its number is returned, so callers can look
    // it up at once.
    Update();
    return number;
}

void TnrCustomSerialComm::Update()
{
    ClearDeviceList();
    GetDeviceList(nullptr);
    DoNotify(3);
}

void TnrCustomSerialComm::SetPortMapSource(std::shared_ptr<TnrPortMapSource> source)
{
    portMap_ = std::move(source);
    // An empty list is built later from the new source anyway; only a built list needs rebuilding.
    if (DeviceCount() > 0)
        Update();
}

std::shared_ptr<TnrPortMapSource> TnrCustomSerialComm::PortMapSource() const
{
    // Created on first request; portMap_ is mutable so this const getter can fill it.
    if (!portMap_)
        portMap_ = MakeSystemPortMap();
    return portMap_;
}

std::string TnrCustomSerialComm::DevicePath() const
{
    const int index = GetDeviceIndex();
    if (index >= 0) {  // the device the map lists for the name
        const TnrDevice* device = Device(index);
        if (LooksLikeNetAddress(device->NamePDO))  // a bridge is opened by its address, whatever the map
            return device->NamePDO;
        return PortMapSource()->ListedPath(TnrPortMapEntry{device->NamePDO, device->PortName});
    }
    // An unlisted number is opened by the hardware path the source derives from it.
    return PortMapSource()->HardwarePath(fComPortNo);
}

nrplatform::PortPtr TnrCustomSerialComm::OpenDevice(nrplatform::OpenReport& report)
{
    int& error = report.error;
    if (fExtHandle != kInvalidHandle) {
        const TnrHandle h = fExtHandle;
        // Cleared before adopting, so the next opening uses the path again.
        fExtHandle = kInvalidHandle;  // serves one opening only
        error = 0;
        return nrplatform::AdoptPort(h);
    }
    // Builds the list if needed so DevicePath can find the device by its number.
    GetDeviceList(nullptr);  // the map names the port, when it lists it
    const std::string path = DevicePath();
    if (portOpener_)
        return portOpener_(path, error);
    if (LooksLikeNetAddress(path)) {  // a network bridge the map lists by its address
        const std::optional<NetAddress> address = ParseNetAddress(path);
        if (!address) {
            error = nrplatform::kErrNameNotFound;
            return nullptr;
        }
        NetOpenHooks hooks;
        hooks.keepWaiting = openWait_;
        hooks.note = [this](const std::string& text) { WriteLog(dlSimple, text); };
        return OpenNetworkPort(*address, hooks, error);
    }
    nrplatform::OpenOptions options;
    options.lockFolder = lockFolder_;
    nrplatform::PortPtr port = nrplatform::OpenPort(path, options, report);
    // The note is shown once per component, not once per opening.
    if (port && !report.note.empty() && !openNoteGiven_) {
        openNoteGiven_ = true;  // every opening would say the same
        WriteLog(dlSimple, report.note);
        if (openNote_)
            openNote_(report.note);
    }
    return port;
}
