// The port map on Windows: the registry's serial-device map, read into the device list and the picker.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <utility>
#include <vector>

#include "serial/bluetooth_device_query.h"
#include "serial/nr_comm.h"
#include "serial/nr_device_box.h"
#include "serial/port_map_registry_win32.h"

// After the component's headers: the system's headers define the event and error names as macros.
#include <windows.h>

namespace {

// A key of the current user laid out like HARDWARE\DEVICEMAP\SERIALCOMM, removed afterwards.
class RegistryMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the key name keeps concurrent runs apart; a key under the current user
        // needs no administrator rights, unlike the machine's own map.
        parent_ = L"Software\\KorvaneShellTest-" + std::to_wstring(GetCurrentProcessId());
        subKey_ = parent_ + L"\\SERIALCOMM";
        // RegCreateKeyExW also creates the missing parent key; a failure here aborts the test
        // before it runs.
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        // key_ stays null if creation failed; the whole tree is deleted from the parent, so
        // SERIALCOMM goes with it.
        if (key_)
            RegCloseKey(key_);
        RegDeleteTreeW(HKEY_CURRENT_USER, parent_.c_str());
    }
    void Add(const std::wstring& name, const std::wstring& text)
    {
        // The size is in bytes and includes the terminating null that a REG_SZ value carries;
        // writing an existing name replaces its text.
        const DWORD size = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size),
                  ERROR_SUCCESS);
    }
    std::shared_ptr<TnrRegistryPortMap> Map() const
    {
        return std::make_shared<TnrRegistryPortMap>(TnrRegistryPortMap::Root::CurrentUser, subKey_);
    }
    // Each call builds a new comm and lists devices after the source is set, so a test calls it
    // again to see values it changed.
    std::unique_ptr<TnrComm> Comm() const
    {
        auto comm = std::make_unique<TnrComm>();
        comm->SetPortMapSource(Map());
        comm->GetDeviceList(nullptr);
        return comm;
    }
    static std::vector<std::pair<std::string, std::string>> Pairs(const std::vector<TnrPortMapEntry>& entries)
    {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& e : entries)
            out.emplace_back(e.kernelName, e.portName);
        return out;
    }
    static std::vector<std::string> Names(const TnrComm& comm)
    {
        std::vector<std::string> out;
        for (int i = 0; i < comm.DeviceCount(); ++i)
            out.push_back(comm.Device(i)->NameFriendly);
        return out;
    }

    std::wstring parent_, subKey_;
    HKEY key_ = nullptr;
};

// At the map level the text comes back untouched, spaces and lower case included; trimming happens
// only in the device list.
TEST_F(RegistryMap, ValuesAreReadAsValueNameAndTheirText)
{
    Add(L"\\Device\\Serial0", L"COM1");
    Add(L"\\Device\\Serial1", L" com7 ");
    EXPECT_EQ(Pairs(Map()->Entries()),
              (std::vector<std::pair<std::string, std::string>>{{"\\Device\\Serial0", "COM1"}, {"\\Device\\Serial1", " com7 "}}));
}

TEST_F(RegistryMap, PortsAreListedByNumberTrimmedAndInUpperCaseAndOnlyComWithANumber)
{
    Add(L"\\Device\\Serial0", L"COM10");
    Add(L"\\Device\\Serial1", L" com2 ");
    Add(L"\\Device\\Parallel0", L"LPT1");
    Add(L"\\Device\\VCP0", L"COMA");
    Add(L"\\Device\\VCP1", L"COM");
    Add(L"\\Device\\VCP2", L"XCOM1");
    auto comm = Comm();
    // The list is ordered by number, so COM2 comes before COM10; LPT1, COMA, COM and XCOM1 are all
    // dropped.
    EXPECT_EQ(Names(*comm), (std::vector<std::string>{"COM2", "COM10"}));
    EXPECT_EQ(comm->Device(0)->NamePDO, "\\Device\\Serial1");
    EXPECT_EQ(comm->Device(1)->NamePDO, "\\Device\\Serial0");
}

TEST_F(RegistryMap, APortOpensByItsDosNameListedOrNot)
{
    Add(L"\\Device\\Serial1", L" com5 ");
    auto comm = Comm();
    comm->SetComPortNo(5);
    EXPECT_EQ(comm->ComName(), "COM5");
    EXPECT_EQ(comm->DevicePath(), "\\\\.\\COM5");
    comm->SetComPortNo(3);
    // COM3 is not in the list, so no device index is found, yet its name and path still come from
    // the number.
    EXPECT_EQ(comm->DeviceIndex(), -1);
    EXPECT_EQ(comm->ComName(), "COM3");
    EXPECT_EQ(comm->DevicePath(), "\\\\.\\COM3");
}

TEST_F(RegistryMap, AValueWhoseNameOrTextDoesNotFitEndsTheScan)
{
    // The registry lists this key's values in name order (A, B, C ...).
    Add(L"A", L"COM1");
    Add(L"B" + std::wstring(127, L'n'), L"COM2");  // 128 characters: the longest name that fits
    // A name that is too long ends the scan here, so D is never read although it is valid.
    Add(L"C" + std::wstring(128, L'n'), L"COM3");  // 129: too long
    Add(L"D", L"COM4");
    EXPECT_EQ(Names(*Comm()), (std::vector<std::string>{"COM1", "COM2"}));

    // The long name is removed so that only the text length is tested from here on.
    RegDeleteValueW(key_, (L"C" + std::wstring(128, L'n')).c_str());
    // 129 characters fit and the padding is trimmed, so the port shows as COM3 and the scan goes
    // on to D.
    Add(L"C", L"COM3" + std::wstring(125, L' '));  // 129 characters of text: fits
    EXPECT_EQ(Names(*Comm()), (std::vector<std::string>{"COM1", "COM2", "COM3", "COM4"}));
    // Writing C again replaces its text; 130 characters end the scan at C once more.
    Add(L"C", L"COM3" + std::wstring(126, L' '));  // 130: too long
    EXPECT_EQ(Names(*Comm()), (std::vector<std::string>{"COM1", "COM2"}));
}

TEST_F(RegistryMap, TheSamePortTwiceGivesOneEntryFromTheFirstValue)
{
    Add(L"\\Device\\Serial0", L"COM3");
    Add(L"\\Device\\Serial1", L"COM3");
    // COM03 reads as number 3, a duplicate of COM3, so only the first value, Serial0, is kept.
    Add(L"\\Device\\Serial2", L"COM03");
    auto comm = Comm();
    EXPECT_EQ(Names(*comm), (std::vector<std::string>{"COM3"}));
    EXPECT_EQ(comm->Device(0)->NamePDO, "\\Device\\Serial0");
}

TEST_F(RegistryMap, AMissingKeyGivesNoPortsAndTheNumberStillOpensByName)
{
    TnrComm comm;
    comm.SetPortMapSource(std::make_shared<TnrRegistryPortMap>(TnrRegistryPortMap::Root::CurrentUser, parent_ + L"\\Nothing"));
    comm.GetDeviceList(nullptr);
    // A key that does not exist gives an empty list and no failure.
    EXPECT_EQ(comm.DeviceCount(), 0);
    comm.SetComPortNo(3);
    EXPECT_EQ(comm.DevicePath(), "\\\\.\\COM3");
}

TEST_F(RegistryMap, EachPickerEntryShowsItsValueNameAsTooltip)
{
    Add(L"\\Device\\Serial0", L"COM3");
    Add(L"\\Device\\ProlificSerial0", L"COM12");
    Add(L"\\Device\\BthModem0", L"COM5");
    auto comm = Comm();
    comm->SetComPortNo(3);
    TnrDeviceBox box;
    box.SetnrComm(comm.get());
    // Ports are in number order, COM3, COM5, COM12, followed by the two fixed entries.
    ASSERT_EQ(box.count(), 5);  // the three ports, then "Network bridge…" and "Bluetooth device…"
    EXPECT_EQ(box.itemText(3), QStringLiteral("Network bridge\u2026"));
    EXPECT_EQ(box.itemText(4), QStringLiteral("Bluetooth device\u2026"));
    EXPECT_EQ(box.itemText(0), QStringLiteral("COM3"));
    EXPECT_EQ(box.itemData(0, Qt::ToolTipRole).toString(), QStringLiteral("\\Device\\Serial0"));
    // A paired Bluetooth module keeps its port's name; its tooltip says what it is.
    EXPECT_EQ(box.itemText(1), QStringLiteral("COM5"));
    EXPECT_EQ(box.itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("\\Device\\BthModem0\nBluetooth"));
    EXPECT_EQ(box.itemText(2), QStringLiteral("COM12"));
    EXPECT_EQ(box.itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("\\Device\\ProlificSerial0"));
    // The port chosen with SetComPortNo before the box was attached is the one selected.
    EXPECT_EQ(box.currentIndex(), 0);
    // Windows lists paired modules as ports: opening the list, the Bluetooth entry says so.
    box.showPopup();
    box.hidePopup();
    for (int i = 0; i < 100 && box.BluetoothQuery()->running(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(box.itemText(4), QStringLiteral("Bluetooth is not available"));
    EXPECT_TRUE(
        box.itemData(4, Qt::ToolTipRole).toString().startsWith(QStringLiteral("on Windows a paired module is a COM port")))
        << box.itemData(4, Qt::ToolTipRole).toString().toStdString();
    // Detaches the comm so the box keeps no pointer to it.
    box.SetnrComm(nullptr);
}

}  // namespace
