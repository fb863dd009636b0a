#pragma once
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Lets the loop's pass for a press go before the window's repaint. A press that starts something
// changes the window (buttons disabled, texts set); its repaint would otherwise be painted while
// the loop waits to run the pass, and the first frame would leave only after it. While `pending`
// says a pass is due, the window's repaint is held, for at most kMaxHoldMs; release() (after the
// pass) or the bound lets it follow at once, and after the bound nothing is held until a pass has
// run (a modal dialog, or a step that waits, never leaves the window unpainted). The dirty area
// stays marked meanwhile: nothing that changed is lost, it is painted a moment later.
class KPaintHold : public QObject {
public:
    static constexpr int kMaxHoldMs = 50;

    KPaintHold(QWidget* window, std::function<bool()> pending, QObject* parent = nullptr);
    ~KPaintHold() override;
    // A pass has run: a held repaint follows now, and the next due pass may hold one again.
    void release();
    bool holding() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    std::function<bool()> pending_;
    void letGo();

    QTimer bound_;
    bool held_ = false;
    bool spent_ = false;  // the bound ran out before the pass: no further hold until a pass has run
};
