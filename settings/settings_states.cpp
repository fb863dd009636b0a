/*
 * Connects the settings replies and sends to the protocol loop's step table. Each reply step waits
 * until the loop reports the whole reply has arrived. It then reads the record past the two
 * leading bytes and hands it to a take function, which fills the payload buffer, the remembered
 * bytes and the page, and the step returns the loop to idle. The config and extra coding saves are
 * prepared ahead: the encoded record goes into the payload buffer and the catalogue's save state
 * is requested. The TurboTimer and transmission sends instead read their pages at the moment their
 * state runs. The registered steps capture the loop, pages and memory by reference, so all three
 * must stay alive as long as those steps can run.
 */
#include "settings/settings_states.h"

#include "protocol/command_catalogue.h"
#include "protocol/protocol_loop.h"
#include "protocol/protocol_states.h"
#include "protocol/wire_frames.h"
#include "settings/transmission.h"

#include <array>

namespace {

using Result = ProtocolLoop::StepResult;

// Reads the two leading bytes of a reply and drops them, then the record.
template <size_t N>
std::array<uint8_t, N> readRecord(ProtocolLoop& loop)
{
    // The two leading bytes are consumed and discarded, so that record byte 0 lands in bytes[0].
    loop.readByte();
    loop.readByte();
    std::array<uint8_t, N> bytes{};
    for (uint8_t& b : bytes)
        b = loop.readByte();
    return bytes;
}

Result configReply(ProtocolLoop& loop, SettingsPages& pages, SettingsMemory& memory)
{
    // Returning WaitForInput without reading anything leaves the state as it is, so the loop can
    // call this step again once more of the reply is in.
    if (!loop.replyArrived(kConfigReplyLength))
        return Result::WaitForInput;
    takeConfigRecord(loop, pages, memory, readRecord<kConfigRecordSize>(loop));
    // The loop goes back to idle only after the whole record has been taken.
    loop.advance(State::kIdle);
    return Result::Acted;
}

Result extraCodingReply(ProtocolLoop& loop, SettingsPages& pages, SettingsMemory& memory)
{
    if (!loop.replyArrived(kExtraCodingReplyLength))
        return Result::WaitForInput;
    takeExtraCodingRecord(loop, pages, memory, readRecord<kExtraCodingSize>(loop));
    loop.advance(State::kIdle);
    return Result::Acted;
}

Result turboTimerReply(ProtocolLoop& loop, SettingsPages& pages)
{
    if (!loop.replyArrived(kTurboTimerReplyLength))
        return Result::WaitForInput;
    takeTurboTimerRecord(pages, readRecord<kTurboTimerSize>(loop));
    loop.advance(State::kIdle);
    return Result::Acted;
}

Result transmissionReply(ProtocolLoop& loop, SettingsPages& pages)
{
    if (!loop.replyArrived(kTransmissionReplyLength))
        return Result::WaitForInput;
    takeTransmissionRecord(pages, readRecord<kTransmissionReplySize>(loop));
    loop.advance(State::kIdle);
    return Result::Acted;
}

// The TurboTimer and transmission saves: the head, then the controls' bytes, read as they go.
Result sendHeadAndBytes(ProtocolLoop& loop, uint8_t lengthByte, const auto& readControls)
{
    // The frame order is marker, length byte, command code, then the data bytes.
    loop.beginRequest();
    loop.sendByte(wire::kCommandMarker);
    loop.sendByte(lengthByte);
    loop.sendByte(loop.commandCode());
    // readControls runs here, when the send state executes, so the page's current values are sent
    // rather than those at registration.
    loop.sendBytes(readControls());
    loop.advance(State::kIdle);
    return Result::Acted;
}

}  // namespace

void takeConfigRecord(ProtocolLoop& loop, SettingsPages& pages, SettingsMemory& memory,
                      std::span<const uint8_t, kConfigRecordSize> bytes)
{
    // Record byte k goes into payload entry k + 1 (byte 0 into entry 1), the same layout
    // storeConfigSave writes.
    for (size_t i = 0; i < bytes.size(); ++i)
        loop.setPayload(static_cast<int>(i) + 1, bytes[i]);
    // The decoded copy replaces the remembered one, so a later save works from the record last
    // read.
    memory.configCopy = decodeConfig(bytes);
    pages.showConfig(configView(memory.configCopy));
}

void takeExtraCodingRecord(ProtocolLoop& loop, SettingsPages& pages, SettingsMemory& memory,
                           std::span<const uint8_t, kExtraCodingSize> bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i)
        loop.setPayload(static_cast<int>(i) + 1, bytes[i]);
    const ExtraCodingRecord record = decodeExtraCoding(bytes);
    // Only bytes 5 and 6 of the decoded record are kept; the rest is only shown.
    memory.extraByte5 = record.byte5;
    memory.extraByte6 = record.byte6;
    pages.showExtraCoding(extraCodingView(record));
}

void takeTurboTimerRecord(SettingsPages& pages, std::span<const uint8_t, kTurboTimerSize> bytes)
{
    pages.showTurboTimer(turboTimerView(decodeTurboTimer(bytes)));
}

void takeTransmissionRecord(SettingsPages& pages, std::span<const uint8_t, kTransmissionReplySize> ratios)
{
    // Gear g takes reply byte g - 1: gear 1 reads ratios[0], gear 6 reads ratios[5].
    for (int gear = 1; gear <= kGears; ++gear)
        pages.showTransmissionRatio(gear, ratios[static_cast<size_t>(gear - 1)]);
}

void storeConfigSave(ProtocolLoop& loop, SettingsMemory& memory, const ConfigRecord& record)
{
    // The remembered copy is updated before the request, so it already holds the record being
    // saved.
    memory.configCopy = record;
    const ConfigBytes bytes = encodeConfig(record);
    for (size_t i = 0; i < bytes.size(); ++i)
        loop.setPayload(static_cast<int>(i) + 1, bytes[i]);
    // If the catalogue has no such command, the payload is still filled but no request is made.
    if (const Command* save = findCommand("save-config"))
        loop.request(save->state, save->code);
}

void storeExtraCodingSave(ProtocolLoop& loop, const ExtraCodingRecord& record)
{
    const ExtraCodingBytes bytes = encodeExtraCoding(record);
    for (size_t i = 0; i < bytes.size(); ++i)
        loop.setPayload(static_cast<int>(i) + 1, bytes[i]);
    if (const Command* save = findCommand("save-extra-coding"))
        loop.request(save->state, save->code);
}

void registerSettingsStates(ProtocolLoop& loop, SettingsPages& pages, SettingsMemory& memory)
{
    loop.registerStep(State::kConfigReply, [&loop, &pages, &memory] { return configReply(loop, pages, memory); });
    loop.registerStep(State::kExtraReply, [&loop, &pages, &memory] { return extraCodingReply(loop, pages, memory); });
    loop.registerStep(State::kTurboTimerReply, [&loop, &pages] { return turboTimerReply(loop, pages); });
    loop.registerStep(State::kTransmissionReply, [&loop, &pages] { return transmissionReply(loop, pages); });
    // The inner lambda is only called inside sendHeadAndBytes, so turboTimerToSave is read each
    // time the state runs.
    loop.registerStep(State::kSendTurboTimer, [&loop, &pages] {
        return sendHeadAndBytes(loop, wire::kTurboTimerSaveLength,
                                [&pages] { return encodeTurboTimer(pages.turboTimerToSave()); });
    });
    loop.registerStep(State::kSendTransmission, [&loop, &pages] {
        return sendHeadAndBytes(loop, wire::kTransmissionSaveLength,
                                [&pages] { return encodeTransmissionSave(pages.transmissionRatios()); });
    });
}
