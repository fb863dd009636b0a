#pragma once
#include "protocol/link_status.h"
#include "transfer/transfer_host.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Where the renderer writes: the window's status bar and progress bar, or a test's record of them.
class StatusView {
public:
    virtual ~StatusView() = default;
    virtual void setPanelText(int panel, const QString& text) = 0;
    virtual void setPanelToolTip(int panel, const QString& text) = 0;
    virtual void setProgressRange(int32_t maximum) = 0;
    virtual void setProgressPosition(int32_t position) = 0;
};

// The window's status bar, drawn from what the loop and the transfers tell (protocol/link_status.h,
// TransferProgress): which panel shows which fact, and in which words.
//
//   0  the connect attempts ("try connect N"), "Disconnected" once the loop has ended
//   1  messages: an open failure, a lost line, a refused request, the transfers' texts, and over
//      them the stall notice while it lives
//   2  bytes of the file in hand sent so far      3  its speed
//   4  the protocol state                          5  the component's received total
//   6  bytes of the awaited block acknowledgement (image loads)
class StatusRenderer {
public:
    enum Panel { kAttempts = 0, kMessages = 1, kBytesSent = 2, kSpeed = 3, kState = 4, kReceived = 5, kAwaitedReply = 6 };

    explicit StatusRenderer(StatusView& view) : view_(&view) {}

    void showLink(const LinkState& link);
    void showMessage(const StatusMessage& message);
    void showPass(const PassFigures& figures);
    void showStall(const std::optional<StallNotice>& notice);
    void showTransferProgress(const TransferProgress& progress);
    void showFailedFiles(const QStringList& names);

    // The message panel 1 shows, or shows again once a notice has passed.
    const QString& message() const { return message_; }

    // The words of each fact.
    static QString attemptsText(const LinkState& link);
    static QString lossText(const QString& port, const QString& reason = {});
    static QString stallText(const StallNotice& notice);
    static QString failedFilesText(const QStringList& names);

private:
    void setMessage(const QString& text);

    StatusView* view_;
    LinkState link_;
    QString message_;
    QString attemptMessage_;  // the open failure panel 1 shows while the attempts go on
    QString lossMessage_;     // the lost line panel 1 shows until the next greeting
    bool noticeShown_ = false;
    std::optional<TransferProgress> progress_;  // as last given
};
