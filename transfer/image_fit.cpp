/*
 * Checks an image file against a built-in flash slot. imageFitCheck gathers the bare name, the
 * file's size and, for slots below kReportedDisks, the disk size the callback reports.
 * imageFitConcern turns that check into one text of space-joined sentences, or nothing.
 */
#include "transfer/image_fit.h"

#include "transfer/display_facts.h"
#include "transfer/whole_file.h"

#include <QFileInfo>
#include <QStringList>

namespace {
constexpr int64_t kMiB = display::kDiskMbBytes;

bool isSlot(int slot) { return slot >= 0 && slot < display::kImageSlots; }
}  // namespace

QString defaultImageName(int slot)
{
    return isSlot(slot) ? QString::fromLatin1(display::kImageNames[static_cast<size_t>(slot)]) : QString();
}

QString imageSlotLabel(int slot)
{
    return isSlot(slot) ? QString::fromLatin1(display::kImageLabels[static_cast<size_t>(slot)]) : QString();
}

ImageFitCheck imageFitCheck(int slot, const QString& path, const std::function<std::optional<unsigned>(int disk)>& reportedDiskMb)
{
    ImageFitCheck check;
    check.slot = slot;
    check.fileName = QFileInfo(path).fileName();
    check.fileSize = reportedFileSize(path);
    // Without a callback or for a slot past the reported disks, diskMb stays empty and no size
    // concern arises.
    if (slot >= 0 && slot < display::kReportedDisks && reportedDiskMb)
        check.diskMb = reportedDiskMb(slot);
    return check;
}

std::optional<QString> imageFitConcern(const ImageFitCheck& check)
{
    QStringList concerns;
    const QString label = imageSlotLabel(check.slot);
    // A zero disk is tested first, so it never also yields a size concern. The product is taken in
    // 64 bits: for 2 Mb, a file one byte over 2 × kMiB is flagged.
    if (check.diskMb && *check.diskMb == 0)
        concerns << QStringLiteral("The display reported no disk (0 Mb) for \"%1\".").arg(label);
    else if (check.diskMb && check.fileSize > static_cast<int64_t>(*check.diskMb) * kMiB)
        concerns << QStringLiteral("%1 has %2 bytes; the display reported %3 Mb (%4 bytes) for \"%5\".")
                        .arg(check.fileName)
                        .arg(check.fileSize)
                        .arg(*check.diskMb)
                        .arg(static_cast<int64_t>(*check.diskMb) * kMiB)
                        .arg(label);
    // Each other slot whose default name matches, ignoring case, adds its own sentence; the slot's
    // own default name raises nothing.
    for (int other = 0; other < display::kImageSlots; ++other) {
        if (other != check.slot && check.fileName.compare(defaultImageName(other), Qt::CaseInsensitive) == 0)
            concerns << QStringLiteral("%1 is the default name of slot \"%2\", not of \"%3\".")
                            .arg(check.fileName, imageSlotLabel(other), label);
    }
    if (concerns.isEmpty())
        return std::nullopt;
    return concerns.join(QLatin1Char(' '));
}
