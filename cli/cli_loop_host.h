#pragma once
#include "cli/cli_status.h"
#include "protocol/loop_host.h"
#include "protocol/size_reply.h"

#include <QString>

#include <optional>

// The loop's front end in a program without a window: it keeps what the loop tells (the link, the
// sizes, an error) for the session, and writes the warnings and the stall notice as lines (and,
// when verbose, the link's changes).
class CliLoopHost : public LoopHost {
public:
    // verbose: the link's changes are told as lines too.
    explicit CliLoopHost(int linkIndex, bool verbose = false, cli_status::Writer write = cli_status::standardError())
        : linkIndex_(linkIndex), verbose_(verbose), write_(std::move(write))
    {}

    void showLink(const LinkState& link) override
    {
        if (verbose_)
            if (const std::optional<std::string> line = cli_status::linkLine(link, link_)) {
                write_(*line);
                lossTold_ = lossTold_ || (link.lost && !link_.lost);
            }
        link_ = link;
    }
    void showMessage(const StatusMessage& message) override
    {
        if (const std::optional<std::string> line = cli_status::messageLine(message))
            write_(*line);
    }
    void showPass(const PassFigures& figures) override { pass_ = figures; }
    void showStall(const std::optional<StallNotice>& notice) override
    {
        // Once, as the notice begins; the seconds that follow are not news.
        if (notice && !stalled_)
            write_(cli_status::stallLine(*notice));
        stalled_ = notice.has_value();
    }
    int linkTypeIndex() const override { return linkIndex_; }
    void setChipVisible(bool) override {}
    void enablePages() override {}
    void showPages() override {}
    void showSizes(const SizeReply& sizes) override { sizes_ = sizes; }
    void reportError(const QString& text) override { error_ = text; }

    const LinkState& link() const { return link_; }
    bool lossTold() const { return lossTold_; }
    const PassFigures& pass() const { return pass_; }
    const std::optional<SizeReply>& sizes() const { return sizes_; }
    const QString& error() const { return error_; }

private:
    int linkIndex_;
    bool verbose_;
    cli_status::Writer write_;
    LinkState link_;
    PassFigures pass_;
    bool stalled_ = false;
    bool lossTold_ = false;
    QString error_;
    std::optional<SizeReply> sizes_;
};
