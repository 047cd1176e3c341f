#pragma once
// Holds the media reads of other threads (the background pool, the runner) at a gate until the test
// opens it, and counts the reads made on the thread that set it up (the window's, where none should
// happen). A gate may open by itself after a while: a test can then tell that something waited for
// the held reads instead of going on without them.
#include "media/ffmpeg_media.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <memory>

class MediaReadGate
{
public:
    // selfOpenMs: after this long a held read opens the gate itself (0: only open() does).
    explicit MediaReadGate(int selfOpenMs = 0) : m_state(std::make_shared<State>())
    {
        QThread *const own = QThread::currentThread();
        setMediaReadObserver([state = m_state, own, selfOpenMs](const char *, const QString &) {
            QMutexLocker locker(&state->mutex);
            if (QThread::currentThread() == own) {
                ++state->ownThreadReads;
                return;
            }
            ++state->held;
            while (!state->open) {
                if (selfOpenMs <= 0)
                    state->opened.wait(&state->mutex);
                else if (!state->opened.wait(&state->mutex, selfOpenMs))
                    state->forced = state->open = true;
            }
        });
    }
    ~MediaReadGate()
    {
        setMediaReadObserver({});
        open();
    }
    MediaReadGate(const MediaReadGate &) = delete;
    MediaReadGate &operator=(const MediaReadGate &) = delete;

    void open()
    {
        QMutexLocker locker(&m_state->mutex);
        m_state->open = true;
        m_state->opened.wakeAll();
    }
    // Reads that reached the gate from other threads (held, or let through once it opened).
    int held() const { return read(&State::held); }
    int ownThreadReads() const { return read(&State::ownThreadReads); }
    // Whether the gate opened by itself: the test's own code never let the reads through.
    bool forced() const
    {
        QMutexLocker locker(&m_state->mutex);
        return m_state->forced;
    }

private:
    struct State
    {
        QMutex mutex;
        QWaitCondition opened;
        bool open = false;
        bool forced = false;
        int held = 0;
        int ownThreadReads = 0;
    };
    int read(int State::*field) const
    {
        QMutexLocker locker(&m_state->mutex);
        return (*m_state).*field;
    }
    std::shared_ptr<State> m_state;
};
