#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

// Every byte of the wire the shell sends or expects and that is not data: the frame markers, the
// command codes, the length bytes and the lengths of the display's replies. Each is written here
// once; everything else names it. (The simulator keeps its own table, so that the tests compare
// two independent statements.)
namespace wire {

// ---------------------------------------------------------------- the connection

// The hello the shell greets the display with, and the goodbye it leaves with.
inline constexpr std::array<uint8_t, 6> kHello = {0xA1, 0x04, 0x34, 0x45, 0x56, 0x67};
inline constexpr std::array<uint8_t, 3> kGoodbye = {0xAE, 0x00, 0x55};

// ---------------------------------------------------------------- command frames

// A command frame: the marker, the number of bytes that follow it (the code and its parameters),
// the command code and its parameters.
inline constexpr uint8_t kCommandMarker = 0xA6;
inline constexpr size_t kCommandHead = 3;  // marker, length byte, code

// The command codes. Several buttons of the window may send one code.
namespace code {
inline constexpr uint8_t kKeyDown = 0x01;
inline constexpr uint8_t kKeyUp = 0x02;
inline constexpr uint8_t kReset = 0x03;
inline constexpr uint8_t kLongReset = 0x04;
inline constexpr uint8_t kLongPlus = 0x05;
inline constexpr uint8_t kLongMinus = 0x06;
inline constexpr uint8_t kTurboTimerOn = 0x07;
inline constexpr uint8_t kTurboTimerOff = 0x08;
inline constexpr uint8_t kScreenSizeSetup = 0x0A;
inline constexpr uint8_t kTopLineDown = 0x0B;
inline constexpr uint8_t kTopLineUp = 0x0C;
inline constexpr uint8_t kBottomLineDown = 0x0D;
inline constexpr uint8_t kBottomLineUp = 0x0E;
inline constexpr uint8_t kSaveSize = 0x0F;
inline constexpr uint8_t kEraseConfig = 0x10;  // "Erase Config", "Wipe system sector"
inline constexpr uint8_t kDoors = 0x14;
inline constexpr uint8_t kSaveExtraCoding = 0x15;
inline constexpr uint8_t kSaveConfig = 0x16;
inline constexpr uint8_t kReadExtraCoding = 0x17;
inline constexpr uint8_t kReadConfig = 0x18;
inline constexpr uint8_t kUpdateRg = 0x19;
inline constexpr uint8_t kReboot = 0x1A;
inline constexpr uint8_t kMirrorMove = 0x1B;
inline constexpr uint8_t kSetGamma = 0x1E;  // three tables, told apart by their length bytes
inline constexpr uint8_t kSaveGamma = 0x1F;
inline constexpr uint8_t kSizeQuery = 0x20;
inline constexpr uint8_t kSaveTransmission = 0x23;
inline constexpr uint8_t kReadTransmission = 0x24;
inline constexpr uint8_t kSaveTurboTimer = 0x25;
inline constexpr uint8_t kReadTurboTimer = 0x26;
inline constexpr uint8_t kResetAllBc = 0x28;
inline constexpr uint8_t kShowBackground = 0x29;
inline constexpr uint8_t kBackgroundUp = 0x2A;
inline constexpr uint8_t kBackgroundDown = 0x2B;
inline constexpr uint8_t kSaveBackground = 0x2C;  // "Save Background", the logo's "Save"
inline constexpr uint8_t kBrightness = 0x32;
inline constexpr uint8_t kKl15Off = 0x33;
inline constexpr uint8_t kKl15On = 0x34;
inline constexpr uint8_t kResetServiceRecords = 0x37;  // also "Check Flash Disk ..."
inline constexpr uint8_t kDefaultGamma = 0x3D;
inline constexpr uint8_t kSleepOut = 0x64;
inline constexpr uint8_t kSleepIn = 0x65;
}  // namespace code

// The parameter of the background commands.
inline constexpr uint8_t kBackgroundParameter = 5;

// The mirror move's parameter: one direction bit and the bit of the mirror chosen, if any.
inline constexpr uint8_t kMirrorUp = 0x01;
inline constexpr uint8_t kMirrorDown = 0x02;
inline constexpr uint8_t kMirrorLeft = 0x04;
inline constexpr uint8_t kMirrorRight = 0x08;
inline constexpr uint8_t kLeftMirror = 0x10;
inline constexpr uint8_t kRightMirror = 0x20;

// The length bytes of the frames that carry more than one parameter byte.
inline constexpr uint8_t kConfigSaveLength = 0x1B;       // the code and the 26 bytes of the configuration
inline constexpr uint8_t kExtraCodingSaveLength = 0x09;  // the code and the 8 bytes of the extra coding
inline constexpr uint8_t kTurboTimerSaveLength = 0x0D;   // the code and six 16-bit words
// 14, although 13 bytes follow it (the code and six 16-bit words). The display expects it so.
inline constexpr uint8_t kTransmissionSaveLength = 0x0E;
inline constexpr uint8_t kGammaIli9481Length = 0x0D;  // the code and 12 table bytes
inline constexpr uint8_t kGammaHx8357cLength = 0x23;  // the code and 34 table bytes
inline constexpr uint8_t kGammaIli9486Length = 0x1F;  // the code and 30 table bytes

// ---------------------------------------------------------------- the display's replies

// Each record reply starts with two bytes the shell drops, then the record.
inline constexpr uint32_t kReplyLeadingBytes = 2;
inline constexpr uint32_t kSizeReplyLength = 6;  // the answer to the size query
inline constexpr uint32_t kConfigReplyLength = 28;
inline constexpr uint32_t kExtraCodingReplyLength = 10;
inline constexpr uint32_t kTransmissionReplyLength = 8;
inline constexpr uint32_t kTurboTimerReplyLength = 14;

// ---------------------------------------------------------------- file transfers

// SD card upload: the open frame (marker, the path's length, the path), the block frame (marker,
// the block's length, at most 250 bytes) and the close frame.
inline constexpr uint8_t kSdOpenMarker = 0xAA;
inline constexpr uint8_t kSdBlockMarker = 0xAB;
inline constexpr uint8_t kSdCloseMarker = 0xAC;
inline constexpr std::array<uint8_t, 2> kSdClose = {kSdCloseMarker, 0x00};
inline constexpr size_t kSdMaxBlockBytes = 250;
inline constexpr size_t kSdMaxPathBytes = 255;  // the open frame tells the path's length in one byte

// Image load into the built-in flash: the open frame (marker, constant, slot) and the block
// frame (marker, constant, 1024 bytes).
inline constexpr uint8_t kFlashOpenMarker = 0xA3;
inline constexpr uint8_t kFlashOpenConstant = 0x01;
inline constexpr size_t kFlashOpenFrame = 3;
inline constexpr uint8_t kFlashBlockMarker = 0xA4;
inline constexpr uint8_t kFlashBlockConstant = 0x00;
inline constexpr size_t kFlashBlockBytes = 1024;
inline constexpr size_t kFlashBlockFrame = 2 + kFlashBlockBytes;

// The display acknowledges every transfer frame with two bytes: its marker and a byte after it
// (for a block, its sum of the bytes it took).
inline constexpr uint32_t kAckLength = 2;

}  // namespace wire
