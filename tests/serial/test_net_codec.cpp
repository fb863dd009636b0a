// The network bridge's plain parts: addresses, the telnet layer and the RFC 2217 client, without a
// socket.
#include <gtest/gtest.h>

#include "serial/bridge_input_limit.h"
#include "serial/net_address.h"
#include "serial/rfc2217_client.h"
#include "serial/telnet_codec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each row gives a text, whether it parses and, if it does, the kind, host, port and normal text.
// The scheme is read in any case and written lowercase; IPv6 hosts are stored without brackets but
// written back with them.
TEST(NetAddress, ReadsWhatAUserWritesAndRefusesTheRest)
{
    const struct {
        const char* text;
        bool ok;
        NetLinkKind kind;
        const char* host;
        uint16_t port;
        const char* normal;
    } cases[] = {
        {"tcp://127.0.0.1:7001", true, NetLinkKind::RawTcp, "127.0.0.1", 7001, "tcp://127.0.0.1:7001"},
        {"RFC2217://bridge.local:4000", true, NetLinkKind::Rfc2217, "bridge.local", 4000, "rfc2217://bridge.local:4000"},
        {"tcp://[::1]:65535", true, NetLinkKind::RawTcp, "::1", 65535, "tcp://[::1]:65535"},
        {"rfc2217://[fe80::1%eth0]:2217", true, NetLinkKind::Rfc2217, "fe80::1%eth0", 2217, "rfc2217://[fe80::1%eth0]:2217"},
        {"tcp://[fe80::a:b%3]:23", true, NetLinkKind::RawTcp, "fe80::a:b%3", 23, "tcp://[fe80::a:b%3]:23"},
        {"tcp://[fe80::1%]:23", false, {}, "", 0, ""},       // a zone needs its name
        {"tcp://[fe80::1%et h0]:23", false, {}, "", 0, ""},  // no interface is called so
        {"tcp://[%eth0]:23", false, {}, "", 0, ""},          // a zone alone is no address
        {"tcp://[1.2.3.4]:23", false, {}, "", 0, ""},        // brackets are for IPv6
        {"tcp://::1:7000", false, {}, "", 0, ""},            // IPv6 needs its brackets
        {"tcp://host:0", false, {}, "", 0, ""},
        {"tcp://host:65536", false, {}, "", 0, ""},
        {"tcp://host:", false, {}, "", 0, ""},
        {"tcp://:7000", false, {}, "", 0, ""},
        {"tcp://ho st:7000", false, {}, "", 0, ""},
        {"tcp://host:70a", false, {}, "", 0, ""},
        {"/dev/ttyUSB0", false, {}, "", 0, ""},
        {"COM3", false, {}, "", 0, ""},
    };
    for (const auto& c : cases) {
        const auto a = ParseNetAddress(c.text);
        // ASSERT stops at the first row whose parse outcome differs, since the fields of a missing
        // address cannot be checked.
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (!a)
            continue;
        EXPECT_EQ(a->kind, c.kind) << c.text;
        EXPECT_EQ(a->host, c.host) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
        EXPECT_EQ(a->Text(), c.normal) << c.text;
        // The normal text parses back to an equal address, so a stored name survives a round trip.
        EXPECT_EQ(ParseNetAddress(a->Text()), a) << "its own text reads back the same";
    }
    // ParseHostPort takes the kind separately and reads only host:port.
    EXPECT_EQ(ParseHostPort("10.0.0.5:23", NetLinkKind::Rfc2217)->Text(), "rfc2217://10.0.0.5:23");
}

TEST(Telnet, ASubnegotiationThatNeverEndsIsDroppedAtItsLimitAndTheStreamGoesOn)
{
    // IAC SB COM-PORT and then data for ever: past the limit the rest is the stream again, so
    // neither the display's bytes nor later commands are swallowed.
    for (const bool doubled : {false, true}) {
        SCOPED_TRACE(doubled ? "the limit met on a doubled 0xFF" : "the limit met on a plain byte");
        telnet::Decoder decoder;
        // The vector is sized 3 + kMaxSubnegotiation, so after IAC SB COM-PORT exactly
        // kMaxSubnegotiation filler bytes bring the subnegotiation to its limit.
        Bytes wire(3 + telnet::kMaxSubnegotiation, 0x11);
        wire[0] = telnet::kIac;
        wire[1] = telnet::kSb;
        wire[2] = telnet::kOptionComPort;
        // In the second pass, the limit is followed by an escaped 0xFF pair. That pair must come
        // out as one data byte, not half an escape.
        if (doubled) {
            wire.push_back(0xFF);
            wire.push_back(0xFF);
        }
        wire.push_back(0xA6);
        wire.push_back(0x01);
        // A normal negotiation after the dropped block must still come out as a command.
        telnet::AppendNegotiation(wire, telnet::kDo, telnet::kOptionBinary);
        Bytes data;
        std::vector<telnet::Command> commands;
        for (uint8_t b : wire)  // byte by byte: the state carries across arrivals
            decoder.Feed(&b, 1, data, commands);
        // The filler bytes are gone with the dropped subnegotiation. Only what follows the limit
        // is data, with the doubled 0xFF given once.
        EXPECT_EQ(data, doubled ? (Bytes{0xFF, 0xA6, 0x01}) : (Bytes{0xA6, 0x01}));
        ASSERT_EQ(commands.size(), 1u) << "the overlong subnegotiation is not handed over";
        EXPECT_EQ(commands[0].verb, telnet::kDo);
        // One overlong subnegotiation counts as one overrun.
        EXPECT_EQ(decoder.Overruns(), 1u);
    }
}

TEST(BridgeInputLimit, AllowsTheDisplaysRateWithABurstAndStopsAFlood)
{
    using namespace std::chrono;
    const BridgeInputLimit::Clock::time_point t0 = BridgeInputLimit::Clock::now() + seconds(1);
    {
        // the display's fastest line for a minute, in 10 ms pieces: never too much
        BridgeInputLimit limit(1000, 500);
        bool ok = true;
        // 9 bytes every 10 ms is 900 bytes a second, under the rate of 1000. The loop runs 6000
        // pieces, one minute.
        for (int i = 1; i <= 6000 && ok; ++i)
            ok = limit.Take(9, t0 + milliseconds(10 * i));
        EXPECT_TRUE(ok);
    }
    {
        // a burst held back by the bridge is allowed once; more at once is not
        BridgeInputLimit limit(1000, 500);
        // Take(500) at one instant uses the whole burst of 500, so even one more byte at that
        // instant is refused.
        EXPECT_TRUE(limit.Take(500, t0));
        EXPECT_FALSE(limit.Take(1, t0));
        // After one refusal, even an empty take ten seconds later is refused.
        EXPECT_FALSE(limit.Take(0, t0 + seconds(10))) << "once exceeded, the link is over";
    }
    {
        // twice the rate for long enough overruns the burst
        BridgeInputLimit limit(1000, 500);
        bool ok = true;
        int ms = 0;
        // 20 bytes every 10 ms is 2000 a second, 1000 above the rate. The 500-byte burst is used
        // up after 500 / 1000 s, half a second, which EXPECT_NEAR checks to within 30 ms.
        while (ok && ms < 5000) {
            ms += 10;
            ok = limit.Take(20, t0 + milliseconds(ms));
        }
        EXPECT_FALSE(ok);
        EXPECT_NEAR(ms, 500, 30) << "the burst lasts half a second at twice the rate";
    }
}

TEST(Telnet, DataWithEveryByteValueCrossesWholeHoweverTheStreamIsCut)
{
    Bytes data;
    for (int i = 0; i < 256; ++i)
        data.push_back(static_cast<uint8_t>(i));
    // 0xF0 and 0xFA follow 0xFF bytes here, so data that was not escaped would be read as command
    // bytes.
    data.insert(data.end(), {0xFF, 0xFF, 0xFF, 0xF0, 0xFA});
    Bytes wire;
    telnet::AppendEscaped(wire, data.data(), data.size());
    // 0xFF occurs once among the 256 values and three times in the added run, hence 4 extra bytes.
    ASSERT_EQ(wire.size(), data.size() + 4) << "each 0xFF doubled";
    telnet::AppendNegotiation(wire, telnet::kDo, telnet::kOptionComPort);
    // The subnegotiation payload ends in 0xFF, which must reach the command's payload as one byte.
    telnet::AppendSubnegotiation(wire, telnet::kOptionComPort, {101, 0x00, 0x03, 0x84, 0xFF});
    // 0x41 and an escaped 0xFF are data after the commands, so the expected data gains 0x41 and a
    // single 0xFF.
    wire.insert(wire.end(), {0x41, 0xFF, 0xFF});
    // The wire is split at every position, including empty halves at 0 and at the end, and fed in
    // two calls. The decoder has to carry an unfinished escape or command across the split.
    for (size_t cut = 0; cut <= wire.size(); ++cut) {
        telnet::Decoder d;
        Bytes got;
        std::vector<telnet::Command> commands;
        d.Feed(wire.data(), cut, got, commands);
        d.Feed(wire.data() + cut, wire.size() - cut, got, commands);
        Bytes expected = data;
        expected.insert(expected.end(), {0x41, 0xFF});
        ASSERT_EQ(got, expected) << "cut at " << cut;
        ASSERT_EQ(commands.size(), 2u) << "cut at " << cut;
        EXPECT_EQ(commands[0].verb, telnet::kDo);
        EXPECT_EQ(commands[1].payload, (Bytes{101, 0x00, 0x03, 0x84, 0xFF})) << "cut at " << cut;
    }
}

// Wraps a payload as a COM-PORT subnegotiation, for building both expected and incoming bytes.
Bytes Sub(Bytes payload)
{
    Bytes out;
    telnet::AppendSubnegotiation(out, telnet::kOptionComPort, payload);
    return out;
}

Bytes Neg(uint8_t verb, uint8_t option)
{
    Bytes out;
    telnet::AppendNegotiation(out, verb, option);
    return out;
}

TEST(Rfc2217Client, TheOptionIsAcceptedOrRefusedAndRequestsAreAnsweredOnce)
{
    rfc2217::Client c;
    // The client's first bytes are fixed. The last of them offers option 44, which a DONT 44
    // refuses in the second half of this test.
    EXPECT_EQ(c.Opening(), (Bytes{255, 251, 0, 255, 253, 0, 255, 251, 44}));
    Bytes data, reply;
    // The bridge agrees to ours and asks for echo and its own suppress-go-ahead.
    Bytes in = Neg(telnet::kDo, 0);
    for (const Bytes& b : {Neg(telnet::kWill, 0), Neg(telnet::kDo, 44), Neg(telnet::kWill, 1), Neg(telnet::kWill, 3)})
        in.insert(in.end(), b.begin(), b.end());
    c.Receive(in.data(), in.size(), data, reply);
    EXPECT_EQ(c.ComPortOption(), rfc2217::Client::OptionState::Accepted);
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(reply, (Bytes{255, 254, 1, 255, 253, 3})) << "echo declined, suppress-go-ahead taken, ours not asked again";
    reply.clear();
    // Feeding the same negotiations again checks that the client answers only changes of state.
    c.Receive(in.data(), in.size(), data, reply);
    EXPECT_TRUE(reply.empty()) << "a repeated request changes nothing and is not answered";

    rfc2217::Client refused;
    refused.Opening();
    // A DONT for option 44 after the opening marks the COM-PORT option refused.
    const Bytes no = Neg(telnet::kDont, 44);
    refused.Receive(no.data(), no.size(), data, reply);
    EXPECT_EQ(refused.ComPortOption(), rfc2217::Client::OptionState::Refused);
}

TEST(Rfc2217Client, TheLineSettingsGoOutAsRequestsAndEveryAnswerIsKeptOutOfTheData)
{
    rfc2217::Client c;
    rfc2217::LineRequest r;
    // Only baud rate and stop size are set; the other requests carry the request's defaults.
    r.baudRate = 230400;
    r.stopSize = rfc2217::kStopTwo;
    const Bytes out = c.LineSettings(r);
    Bytes expected;
    // Seven requests go out in a fixed order, with the control request sent three times. The baud
    // rate is four big-endian bytes: 0x00038400 = 3 × 65536 + 0x84 × 256 = 230400.
    for (const Bytes& b :
         {Sub({1, 0x00, 0x03, 0x84, 0x00}), Sub({2, 8}), Sub({3, 1}), Sub({4, 2}), Sub({5, 1}), Sub({5, 8}), Sub({5, 11})})
        expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(out, expected);
    EXPECT_EQ(c.Unanswered().size(), 7u);

    // Answers, a modem-state notice and the display's bytes (one 0xFF) interleaved; DTR is not answered.
    Bytes in{0xA6};
    // Each answer uses its request's code plus 100, as RFC 2217 sets it. 107 carries the
    // modem-state notice, and 0xFF 0xFF 0x02 in between is data.
    for (const Bytes& b : {Sub({101, 0x00, 0x03, 0x84, 0x00}), Sub({102, 8}), Sub({107, 0x30}), Bytes{0xFF, 0xFF, 0x02},
                           Sub({103, 1}), Sub({104, 2}), Sub({105, 1}), Sub({106, 0x60}), Sub({105, 11})})
        in.insert(in.end(), b.begin(), b.end());
    Bytes data, reply;
    c.Receive(in.data(), in.size(), data, reply);
    // The data is the leading 0xA6 plus the escaped 0xFF and 0x02; every subnegotiation is kept
    // out of it.
    EXPECT_EQ(data, (Bytes{0xA6, 0xFF, 0x02}));
    EXPECT_EQ(c.AcknowledgedBaudRate(), 230400u);
    EXPECT_EQ(c.ModemState(), 0x30);
    // Two of the three control requests are answered, by 105 with 1 and with 11, so only the DTR
    // request is left.
    EXPECT_EQ(c.Unanswered(), (std::vector<std::string>{"SET-CONTROL DTR on"}));
    // An answer naming another state of the same line (the device refused) still answers it.
    const Bytes off = Sub({105, 9});
    // The answer with 9 differs from the 8 that was requested, yet it still settles that request.
    c.Receive(off.data(), off.size(), data, reply);
    EXPECT_TRUE(c.AllAnswered());
}

}  // namespace
