/*
 * Holds the loop's single job: begin refuses while a job runs, and stop takes the job's stop
 * action, runs it once, then ends the job and signals the change.
 */
#include "protocol/job_guard.h"

StatusMessage JobGuard::refusal() const
{
    return {StatusMessage::Kind::Warning, spec_.description + QStringLiteral(": Stop ends it")};
}

bool JobGuard::begin(JobSpec spec)
{
    if (running_)
        return false;
    spec_ = std::move(spec);
    running_ = true;
    emit runningChanged(true);
    return true;
}

void JobGuard::end()
{
    // The stop action is cleared even when no job runs, so a later stop finds none.
    spec_.stop = nullptr;
    if (running_) {
        running_ = false;
        emit runningChanged(false);
    }
}

void JobGuard::stop()
{
    if (!running_)
        return;
    // The action may begin nothing new; it ends this job either way.
    const std::function<void()> action = std::move(spec_.stop);
    spec_.stop = nullptr;
    if (action)
        action();
    end();
}
