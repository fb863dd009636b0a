/*
 * Turns link states, messages, pass figures, stall notices and transfer progress into panel texts
 * written through a StatusView. Panel 1 holds one message at a time, and message_ keeps it so that
 * a stall notice can cover it and later be lifted. attemptMessage_ and lossMessage_ remember which
 * texts came from the link, so a later phase clears one only while it still shows. Each progress
 * report is compared with the one before, so only the panels whose figure changed are written.
 */
#include "app/status_renderer.h"

QString StatusRenderer::attemptsText(const LinkState& link)
{
    // Disconnected takes precedence over any count; otherwise attempts 3 gives "try connect 3",
    // and 0 gives an empty text.
    if (link.phase == LinkState::Phase::Disconnected)
        return QStringLiteral("Disconnected");
    // The failed openings of this press of "Connect"; none yet, nothing to count.
    return link.attempts > 0 ? QStringLiteral("try connect ") + QString::number(link.attempts) : QString();
}

QString StatusRenderer::lossText(const QString& port, const QString& reason)
{
    // An empty reason gives the short form with no colon clause.
    return reason.isEmpty() ? QStringLiteral("Connection to %1 lost. Press \"Connect\" to connect again.").arg(port)
                            : QStringLiteral("Connection to %1 lost: %2. Press \"Connect\" to connect again.").arg(port, reason);
}

QString StatusRenderer::stallText(const StallNotice& notice)
{
    // With seconds 12 and sinceConnect set, this gives "No answer from the display since Connect,
    // for 12 s; still waiting", and any hint is appended after a space.
    const QString wait = notice.sinceConnect
        ? QStringLiteral("No answer from the display since Connect, for %1 s; still waiting").arg(notice.seconds)
        : QStringLiteral("No answer from the display for %1 s; still waiting").arg(notice.seconds);
    return notice.hint.isEmpty() ? wait : wait + QLatin1Char(' ') + notice.hint;
}

QString StatusRenderer::failedFilesText(const QStringList& names)
{
    return names.isEmpty() ? QString() : QStringLiteral("Not written: ") + names.join(QStringLiteral(", "));
}

void StatusRenderer::setMessage(const QString& text)
{
    // message_ is kept even while a stall notice covers the panel, so showStall can restore it.
    message_ = text;
    view_->setPanelText(kMessages, text);
}

void StatusRenderer::showLink(const LinkState& link)
{
    // The previous state is kept because a loss is shown only on the change from not lost to lost.
    const LinkState before = link_;
    link_ = link;
    view_->setPanelText(kAttempts, attemptsText(link));
    switch (link.phase) {
    case LinkState::Phase::Trying:
        // Only a state with a known failure after at least one attempt writes; other Trying states
        // leave panel 1 as it is.
        if (link.lastFailure && link.attempts > 0) {
            // The port tried and why it would not open, in words the user can act on; the
            // tooltip keeps it when another text covers panel 1.
            attemptMessage_ = connectAttemptText(link.port, *link.lastFailure);
            view_->setPanelToolTip(kAttempts, attemptMessage_);
            setMessage(attemptMessage_);
        }
        break;
    case LinkState::Phase::Open:
        // The port opened: an old reason is no news.
        view_->setPanelToolTip(kAttempts, QString());
        // Panel 1 is cleared only while it still shows the attempt text, so a newer message stays.
        if (!attemptMessage_.isEmpty() && message_ == attemptMessage_)
            setMessage(QString());
        attemptMessage_.clear();
        break;
    case LinkState::Phase::Greeted:
        // Greeted again: an old loss is no news any more.
        if (!lossMessage_.isEmpty() && message_ == lossMessage_)
            setMessage(QString());
        lossMessage_.clear();
        break;
    case LinkState::Phase::Disconnected:
        // Repeated Disconnected states with lost already set do not rewrite the message.
        if (link.lost && !before.lost) {
            noticeShown_ = false;  // the loss is the news now
            lossMessage_ = lossText(link.port, link.lostReason);
            setMessage(lossMessage_);
        }
        break;
    }
}

void StatusRenderer::showMessage(const StatusMessage& message) { setMessage(message.text); }

void StatusRenderer::showPass(const PassFigures& figures)
{
    view_->setPanelText(kState, QString::number(figures.state));
    view_->setPanelText(kReceived, QString::number(figures.received));
}

// A notice is written to the panel directly, not through setMessage, so message_ survives it. An
// empty notice restores the panel only if a notice had been shown.
void StatusRenderer::showStall(const std::optional<StallNotice>& notice)
{
    if (notice) {
        noticeShown_ = true;
        view_->setPanelText(kMessages, stallText(*notice));
        return;
    }
    if (!noticeShown_)
        return;
    // The notice has passed: the message it covered (or a newer one) shows again.
    noticeShown_ = false;
    view_->setPanelText(kMessages, message_);
}

void StatusRenderer::showTransferProgress(const TransferProgress& p)
{
    // With no earlier progress, before is a default TransferProgress, and first forces the range
    // and position to be written.
    const TransferProgress before = progress_.value_or(TransferProgress{});
    const bool first = !progress_;
    progress_ = p;
    if (p.sent != before.sent)
        view_->setPanelText(kBytesSent, QString::number(p.sent));
    // A report without a speed leaves the last shown speed in place.
    if (p.bytesPerSecond && p.bytesPerSecond != before.bytesPerSecond)
        view_->setPanelText(kSpeed, QString::number(*p.bytesPerSecond));
    // A new total rewrites the range and also the position: with total going from 1000 to 4000 and
    // acknowledged at 500, both are written even if 500 is unchanged.
    const bool newRange = first || p.total != before.total;
    if (newRange)
        view_->setProgressRange(static_cast<int32_t>(p.total));
    if (newRange || p.acknowledged != before.acknowledged)
        view_->setProgressPosition(static_cast<int32_t>(p.acknowledged));
    if (p.awaitedReply && p.awaitedReply != before.awaitedReply)
        view_->setPanelText(kAwaitedReply, QString::number(*p.awaitedReply));
}

// The failed names go to panel 1's tooltip, so the message text itself is left alone.
void StatusRenderer::showFailedFiles(const QStringList& names) { view_->setPanelToolTip(kMessages, failedFilesText(names)); }
