/*
 * Encodes outgoing telnet bytes and decodes incoming ones. The Append functions only add to the
 * end of the caller's vector, so a frame is built by calling them one after another. Decoder::Feed
 * walks the input one byte at a time through a state machine whose state_, verb_ and sub_ persist
 * between calls, so a sequence split across arrivals resumes where it stopped. Decoded data and
 * commands are appended to the caller's vectors, which are never cleared.
 */
#include "serial/telnet_codec.h"

namespace telnet {

void AppendEscaped(std::vector<uint8_t>& out, const uint8_t* data, size_t size)
{
    // Reserves room for a few doubled bytes; more 0xFF bytes only make the vector grow. Example:
    // {0x41, 0xFF} appends 0x41 0xFF 0xFF.
    out.reserve(out.size() + size + 8);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(data[i]);
        if (data[i] == kIac)
            out.push_back(kIac);
    }
}

void AppendNegotiation(std::vector<uint8_t>& out, uint8_t verb, uint8_t option)
{
    out.push_back(kIac);
    out.push_back(verb);
    out.push_back(option);
}

void AppendSubnegotiation(std::vector<uint8_t>& out, uint8_t option, const std::vector<uint8_t>& payload)
{
    out.push_back(kIac);
    out.push_back(kSb);
    out.push_back(option);
    // The payload is escaped so that a 0xFF inside it cannot be read as the IAC that starts the
    // closing IAC SE.
    AppendEscaped(out, payload.data(), payload.size());
    out.push_back(kIac);
    out.push_back(kSe);
}

void Decoder::Feed(const uint8_t* raw, size_t size, std::vector<uint8_t>& data, std::vector<Command>& commands)
{
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = raw[i];
        switch (state_) {
        case State::Data:
            if (b == kIac)
                state_ = State::Iac;
            else
                data.push_back(b);
            break;
        case State::Iac:
            if (b == kIac) {
                data.push_back(kIac);
                state_ = State::Data;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                verb_ = b;
                state_ = State::Option;
            } else if (b == kSb) {
                state_ = State::SubOption;
            } else {
                state_ = State::Data;  // NOP, GA, a stray SE ...: nothing for us
            }
            break;
        case State::Option:
            // Any byte after the verb is taken as the option, 0xFF included; the verb was kept in
            // verb_ in case the two arrived in separate Feed calls.
            commands.push_back(Command{verb_, b, {}});
            state_ = State::Data;
            break;
        case State::SubOption:
            sub_ = Command{kSb, b, {}};
            state_ = State::Sub;
            break;
        case State::Sub:
            if (b == kIac) {
                state_ = State::SubIac;
            } else if (sub_.payload.size() < kMaxSubnegotiation) {
                sub_.payload.push_back(b);
            } else {
                // longer than any subnegotiation we know: it is dropped and what follows is
                // the stream again, instead of waiting for ever for an IAC SE
                sub_ = Command{};
                ++overruns_;
                state_ = State::Data;
                // The byte that went over the limit is kept: it becomes the first data byte after
                // the dropped subnegotiation.
                data.push_back(b);
            }
            break;
        case State::SubIac:
            if (b == kIac) {
                if (sub_.payload.size() < kMaxSubnegotiation) {
                    sub_.payload.push_back(kIac);
                    state_ = State::Sub;
                } else {
                    sub_ = Command{};
                    ++overruns_;
                    state_ = State::Data;
                    data.push_back(kIac);
                }
            } else if (b == kSe) {
                commands.push_back(std::move(sub_));
                sub_ = Command{};
                state_ = State::Data;
            } else {
                // IAC and anything but SE or IAC inside a subnegotiation: the sender broke it
                // off; what follows is a command of its own
                sub_ = Command{};
                state_ = State::Iac;
                // Steps back so this byte is read again in State::Iac; i is unsigned, so at 0 it
                // wraps and the loop's ++i brings it back. Example: IAC SB 44 1 IAC WILL 1 drops
                // the subnegotiation and yields the command WILL 1.
                --i;
            }
            break;
        }
    }
}

}  // namespace telnet
