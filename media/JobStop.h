#pragma once
// One export's own stop: made when the export is launched, copied into its input, and shared by
// the job, its encoder runs and whoever may stop it (the progress window, shut-down). Copies share
// one state, so a stop reaches exactly the job that was launched with it and no other; nobody ever
// clears it. The runner registers the encoder it is running, so a stop also ends that encoder at
// once. Any thread.

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/WinTypes.h"

class JobStop {
public:
    JobStop();

    // Marks the job stopped first (a run that sees its encoder end must already know why), then
    // ends the encoder it has registered, if any.
    void Stop() const;
    bool Stopped() const { return m_state->stopped.load(); }

    // The job's running encoder: registered by the runner after the start, cleared before it is
    // reaped, so a stop never reaches a process id that was reused. Null clears.
    void SetEncoder(HANDLE process) const;

private:
    struct State {
        std::atomic<bool> stopped { false };
        std::mutex lock;
        HANDLE encoder { nullptr };  // guarded by lock
    };
    std::shared_ptr<State> m_state;
};
