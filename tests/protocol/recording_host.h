/*
 * Records what a status view is told, so tests can read panel texts, tooltips and the progress bar
 * afterwards. RecordedPanels keeps the latest text and tooltip of each of seven panels, plus
 * histories of panels 0, 1 and 6. RecordingHost stands in as the loop's host. It passes link,
 * message, pass and stall reports through a StatusRenderer built on itself, so the renderer's
 * output lands in the inherited panels. Its other calls are only counted or stored for the test to
 * inspect.
 */
#pragma once
#include "app/status_renderer.h"
#include "protocol/loop_host.h"
#include "protocol/size_reply.h"

#include <QString>

#include <array>
#include <vector>

// The status panels as the window's renderer draws them, recorded.
struct RecordedPanels : StatusView {
    // Indexed by panel number 0 to 6; at() throws std::out_of_range for any other number instead
    // of writing past the end.
    std::array<QString, 7> panels;
    std::array<QString, 7> toolTips;
    std::vector<QString> panel0History;
    std::vector<QString> panel1History;
    std::vector<QString> panel6History;
    // -1 means the renderer has not set a range or position yet.
    int32_t progressMaximum = -1;
    int32_t progressPosition = -1;

    void setPanelText(int panel, const QString& text) override
    {
        panels.at(static_cast<size_t>(panel)) = text;
        if (panel == 0)
            panel0History.push_back(text);
        if (panel == 1)
            panel1History.push_back(text);
        // Panel 6 skips a text equal to the last one, so calls with "1", "1", "2" record "1", "2";
        // panels 0 and 1 keep every call, repeats included.
        if (panel == 6 && (panel6History.empty() || panel6History.back() != text))
            panel6History.push_back(text);
    }
    void setPanelToolTip(int panel, const QString& text) override { toolTips.at(static_cast<size_t>(panel)) = text; }
    void setProgressRange(int32_t maximum) override { progressMaximum = maximum; }
    void setProgressPosition(int32_t position) override { progressPosition = position; }
};

// A window stand-in for the protocol loop: what the loop tells goes through the window's status
// renderer into recorded panels.
struct RecordingHost : LoopHost, RecordedPanels {
    // The renderer draws onto this object's own RecordedPanels base, which is constructed before
    // any member, so the reference is valid when the renderer is built.
    StatusRenderer renderer{*this};
    std::vector<LinkState> links;
    int linkType = 0;
    bool chipVisible = false;
    int pagesEnabled = 0;
    int pagesShown = 0;
    std::vector<SizeReply> sizes;
    std::vector<QString> errors;

    void showLink(const LinkState& link) override
    {
        // Each link report is kept in order before it is drawn, so tests can check the phases the
        // loop went through as well as the panel text.
        links.push_back(link);
        renderer.showLink(link);
    }
    void showMessage(const StatusMessage& message) override { renderer.showMessage(message); }
    void showPass(const PassFigures& figures) override { renderer.showPass(figures); }
    void showStall(const std::optional<StallNotice>& notice) override { renderer.showStall(notice); }
    int linkTypeIndex() const override { return linkType; }
    void setChipVisible(bool visible) override { chipVisible = visible; }
    // Counted, not flagged, so a test can tell one call from several.
    void enablePages() override { ++pagesEnabled; }
    void showPages() override { ++pagesShown; }
    void showSizes(const SizeReply& s) override { sizes.push_back(s); }
    void reportError(const QString& text) override { errors.push_back(text); }
    // The tooltip of panel 0: the last open failure.
    const QString& failureReason() const { return toolTips[0]; }
};
