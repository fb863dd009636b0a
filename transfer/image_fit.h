#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Before an image goes to a slot of the built-in flash, the window and `korvane flash` look at the
// same three things, and only at them:
// - a file larger than the disk the display reported for its slot (sizes in Mb, compared as
//   size × 1 MiB; the first four slots have one);
// - a disk the display reported as 0 Mb: the display has no such disk;
// - a name that is another slot's default name (any other name is the user's choice).
// Each gives a concern in words. The window asks before it sends; `korvane flash` refuses unless
// --yes is given.
struct ImageFitCheck {
    int slot = 0;      // 0 to 7
    QString fileName;  // the bare name
    int64_t fileSize = 0;
    std::optional<unsigned> diskMb;  // the slot's disk size, when the display reported one
};

// The slots' default file names, slot 0 first.
QString defaultImageName(int slot);
// The slots' labels as the page shows them ("1. sys.imz").
QString imageSlotLabel(int slot);

// The check for the file at `path` going to `slot`. `reportedDiskMb` gives the size the display
// reported for disk 0..3 at this connection, or nothing when it has not (yet) reported one.
ImageFitCheck imageFitCheck(int slot, const QString& path,
                            const std::function<std::optional<unsigned>(int disk)>& reportedDiskMb);

// What differs from what the slot expects, in words, or nothing when all is as expected.
std::optional<QString> imageFitConcern(const ImageFitCheck& check);
