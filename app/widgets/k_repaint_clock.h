#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

// The tick on which the paced widgets of one window show what changed: the status panels, the
// progress bar and the results table. Each paces its own repaints, but on its own clock three
// widgets that change together repaint the window three times per interval; on one clock what
// changed between two ticks is painted in one repaint of the window.
class KRepaintClock : public QObject {
public:
    explicit KRepaintClock(int intervalMs, QObject* parent = nullptr);
    // Whether a change may show at once, and if so counts it as a showing: no tick is awaited
    // and the last showing is an interval ago. While changes keep coming they all wait for the
    // ticks.
    bool showNow();
    // `show` runs at the next tick; asked again before it, once. `owner` keys it, and an owner
    // gone before the tick is left out.
    void atTick(QObject* owner, std::function<void()> show);
    // Drops what `owner` waits to show.
    void forget(const QObject* owner);

private:
    void tick();

    int intervalMs_;
    QTimer timer_;
    QElapsedTimer lastShown_;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> waiting_;
};

// How often the status panels, the progress bar and the results table may repaint while a
// transfer changes them.
inline constexpr int kDisplayRepaintIntervalMs = 40;
