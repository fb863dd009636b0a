/*
 * Checks the command catalogue against a protocol loop that drives a recording host with no line
 * open. Each named command, issued through issueCommand, must store the expected state, code and
 * parameter in the loop. Further tests pin the mirror parameter arithmetic, unique names and
 * labels, a registered step for each send state, the irreversible set, reply lengths, frame
 * building and the lookup from raw frame bytes back to a command.
 */
#include "protocol/command_catalogue.h"
#include "protocol/loop_host.h"
#include "protocol/protocol_loop.h"
#include "protocol/wire_frames.h"
#include "serial/nr_comm.h"
#include "tests/protocol/recording_host.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

class CatalogueTest : public ::testing::Test {
protected:
    TnrComm comm;
    RecordingHost host;
    // loop is declared after comm and host because it is built from references to them. Members
    // are initialised in declaration order, so moving it above them would hand it objects not yet
    // constructed.
    ProtocolLoop loop{comm, host};

    // What issuing the command stores: state, code and parameter.
    std::tuple<int32_t, int, int> issue(const char* name, int input = 0)
    {
        const Command* command = findCommand(name);
        EXPECT_NE(command, nullptr) << name;
        // A missing command yields a zero tuple, which then also fails the row's own comparisons.
        if (!command)
            return {};
        // Stores state 1000, code 0 and the sentinel parameter 0xEE first. A command that stores
        // no parameter then leaves 0xEE in place, so a row expecting 0xEE proves that nothing
        // overwrote it.
        loop.request(1000, 0, 0xEE);  // a parameter no command stores
        issueCommand(loop, *command, input);
        return {loop.state(), loop.commandCode(), loop.commandParameter()};
    }
};

TEST_F(CatalogueTest, EachCommandStoresItsStateCodeAndParameter)
{
    struct Case {
        const char* name;
        int32_t state;
        int code;
        int parameter;  // 0xEE: none stored
        int input = 0;
    };
    // For brightness given 300, the stored parameter is 300 % 256 = 44. For the mirror rows the
    // input is the side, so mirror-right stores 0x28 with 1 and 0x08 with 2.
    const Case cases[] = {
        {"key-up", 50, 0x02, 0xEE},
        {"key-down", 50, 0x01, 0xEE},
        {"reset", 50, 0x03, 0xEE},
        {"long-reset", 50, 0x04, 0xEE},
        {"long-plus", 50, 0x05, 0xEE},
        {"long-minus", 50, 0x06, 0xEE},
        {"reboot", 50, 0x1A, 0xEE},
        {"reset-service-records", 55, 0x37, 0xEE},
        {"reset-all-bc", 55, 0x28, 0xEE},
        {"read-config", 55, 0x18, 0xEE},
        {"erase-config", 55, 0x10, 0xEE},
        {"update-rg", 50, 0x19, 0xEE},
        {"screen-size-setup", 50, 0x0A, 0xEE},
        {"top-line-up", 50, 0x0C, 0xEE},
        {"top-line-down", 50, 0x0B, 0xEE},
        {"bottom-line-up", 50, 0x0E, 0xEE},
        {"bottom-line-down", 50, 0x0D, 0xEE},
        {"save-size", 50, 0x0F, 0xEE},
        {"sleep-in", 50, 0x65, 0xEE},
        {"sleep-out", 50, 0x64, 0xEE},
        {"brightness", 51, 0x32, 70, 70},
        {"brightness", 51, 0x32, 300 % 256, 300},  // a number from a control goes out modulo 256
        {"show-background", 51, 0x29, 5},
        {"background-up", 51, 0x2A, 5},
        {"background-down", 51, 0x2B, 5},
        {"save-background", 51, 0x2C, 5},
        {"set-gamma-ili9481", 152, 0x1E, 0xEE},
        {"set-gamma-hx8357c", 155, 0x1E, 0xEE},
        {"set-gamma-ili9486", 157, 0x1E, 0xEE},
        {"set-default-gamma", 153, 0x3D, 0xEE},
        {"save-gamma", 153, 0x1F, 0xEE},
        {"doors", 51, 0x14, 64, 64},
        {"kl15-on", 50, 0x34, 0xEE},
        {"kl15-off", 50, 0x33, 0xEE},
        {"turbo-timer-on", 50, 0x07, 0xEE},
        {"turbo-timer-off", 50, 0x08, 0xEE},
        {"mirror-up", 51, 0x1B, 0x01, -1},
        {"mirror-down", 51, 0x1B, 0x22, 1},
        {"mirror-left", 51, 0x1B, 0x14, 0},
        {"mirror-right", 51, 0x1B, 0x28, 1},
        {"mirror-right", 51, 0x1B, 0x08, 2},  // no side chosen
        {"read-extra-coding", 54, 0x17, 0xEE},
        {"read-turbo-timer", 166, 0x26, 0xEE},
        {"read-transmission", 163, 0x24, 0xEE},
        {"save-config", 53, 0x16, 0xEE},
        {"save-extra-coding", 52, 0x15, 0xEE},
        {"save-turbo-timer", 165, 0x25, 0xEE},
        {"save-transmission", 162, 0x23, 0xEE},
    };
    // Every name tried is collected, so the final loop can flag a catalogue command that has no
    // row here. A name with several rows counts once.
    std::set<std::string> named;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " given " + std::to_string(c.input));
        const auto [state, code, parameter] = issue(c.name, c.input);
        EXPECT_EQ(state, c.state);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(parameter, c.parameter);
        named.insert(c.name);
    }
    for (const Command& c : commands())
        EXPECT_TRUE(named.count(c.name)) << c.name << " is not in the table";
}

TEST(MirrorMove, DirectionBitPlusChosenSide)
{
    struct Case {
        uint8_t direction;
        int side;
        uint8_t expected;
    };
    // From the rows, right gives 0x28 with side 1 but 0x08 with side -1, so side 1 adds 0x20
    // there. Side 2, like -1, adds nothing to up's 0x01.
    const Case cases[] = {
        {wire::kMirrorRight, 1, 0x28}, {wire::kMirrorRight, -1, 0x08}, {wire::kMirrorLeft, 0, 0x14},
        {wire::kMirrorDown, 1, 0x22},  {wire::kMirrorUp, -1, 0x01},    {wire::kMirrorUp, 2, 0x01},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mirrorMoveParameter(c.direction, c.side), c.expected) << int(c.direction) << " side " << c.side;
}

TEST_F(CatalogueTest, EveryNameAndLabelIsItsOwnAndEverySendStateHasAStep)
{
    registerCommandStates(loop);
    std::set<std::string> names;
    std::set<std::string> labels;
    for (const Command& c : commands()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name << " twice";
        EXPECT_TRUE(labels.insert(c.label).second) << "label " << c.label << " twice";
        // The states that read their page's controls as they send are registered with the pages.
        if (c.param != ParamKind::PageValues) {
            EXPECT_TRUE(loop.hasStep(c.state)) << c.name << " state " << c.state;
        }
    }
    EXPECT_EQ(findCommand("connect"), nullptr);
}

TEST(CommandCatalogue, IrreversibleAreExactlyTheErasingAndResettingCommands)
{
    std::set<std::string> irreversible;
    for (const Command& c : commands())
        if (c.irreversible)
            irreversible.insert(c.name);
    // Comparing whole sets fails both when one of the three loses its flag and when any other
    // command gains it.
    EXPECT_EQ(irreversible, (std::set<std::string>{"erase-config", "reset-service-records", "reset-all-bc"}));
}

TEST(CommandCatalogue, RepliesAndTheirLengths)
{
    const struct {
        const char* name;
        uint32_t length;
    } cases[] = {{"read-config", 28},      {"erase-config", 28},     {"reset-all-bc", 28}, {"read-extra-coding", 10},
                 {"read-turbo-timer", 14}, {"read-transmission", 8}, {"reboot", 0},        {"save-config", 0},
                 {"brightness", 0}};
    // A length of 0 marks a command after which no reply bytes are expected. findCommand is
    // dereferenced unchecked, so every name here must exist in the catalogue.
    for (const auto& c : cases)
        EXPECT_EQ(replyLength(*findCommand(c.name)), c.length) << c.name;
}

TEST(CommandCatalogue, AFrameIsNamedByTheCommandItCarries)
{
    using Bytes = std::vector<uint8_t>;
    const struct {
        Bytes frame;
        const char* name;  // nullptr: none
    } cases[] = {
        {{0xA6, 0x01, 0x1A}, "reboot"},
        {{0xA6, 0x01, 0x34}, "kl15-on"},
        {{0xA6, 0x01, 0x33}, "kl15-off"},
        {{0xA6, 0x02, 0x1B, 0x14}, "mirror-left"},
        {{0xA6, 0x02, 0x1B, 0x22}, "mirror-down"},
        {{0xA6, 0x02, 0x32, 0x46}, "brightness"},
        {{0xA6, 0x0D, 0x1E}, "set-gamma-ili9481"},
        {{0xA6, 0x23, 0x1E}, "set-gamma-hx8357c"},
        {{0xA6, 0x1F, 0x1E}, "set-gamma-ili9486"},
        {{0xA6, 0x0E, 0x23}, "save-transmission"},
        {{0xA6, 0x01, 0x20}, nullptr},  // the size query is no command of the catalogue
        {{0xA6, 0x01, 0x99}, nullptr},
        {{0xAA, 0x01, 0x1A}, nullptr},
    };
    // The three gamma rows share code 0x1E and differ only in the second byte, so the lookup must
    // use that byte as well as the code. The 0xAA row shows that a frame with another first byte
    // matches nothing.
    for (const auto& c : cases) {
        const Command* found = commandOfFrame(c.frame);
        // EXPECT_EQ on two const char* values compares pointers, so the expected side takes the
        // name from the catalogue entry itself. The two sides match only when commandOfFrame
        // returns that same entry, or when both are null.
        EXPECT_EQ(found ? found->name : nullptr, c.name ? findCommand(c.name)->name : nullptr) << (c.name ? c.name : "none");
    }
}

TEST(CommandCatalogue, FramesOfTheCommandsThatNeedNoPage)
{
    using Bytes = std::vector<uint8_t>;
    // show-background carries its fixed parameter 5 without any input. For doors the input 64 goes
    // out as 0x40, and for mirror-right the input is the side, with 1 giving 0x28.
    EXPECT_EQ(commandFrame(*findCommand("reboot")), (Bytes{0xA6, 0x01, 0x1A}));
    EXPECT_EQ(commandFrame(*findCommand("show-background")), (Bytes{0xA6, 0x02, 0x29, 0x05}));
    EXPECT_EQ(commandFrame(*findCommand("doors"), 64), (Bytes{0xA6, 0x02, 0x14, 0x40}));
    EXPECT_EQ(commandFrame(*findCommand("mirror-right"), 1), (Bytes{0xA6, 0x02, 0x1B, 0x28}));
}

}  // namespace
