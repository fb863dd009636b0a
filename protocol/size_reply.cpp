/*
 * Copies reply bytes 1 to 4 into the disk sizes and byte 5 into the SD size.
 */
#include "protocol/size_reply.h"

SizeReply decodeSizeReply(const std::array<uint8_t, wire::kSizeReplyLength>& bytes)
{
    SizeReply r;
    for (std::size_t i = 0; i < r.disks.size(); ++i)
        r.disks[i] = bytes[i + 1];
    r.sdBy16 = bytes[5];
    return r;
}
