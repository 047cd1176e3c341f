#include "job/my_video_suborc.h"

#include "job/job_run_state.h"
#include "job/recognition_lock.h"
#include "job/video_dcode.h"
#include "speech/whisper_bin_gpu_strategy.h"

// The job's worker threads (frame decoder, speech runner, thumbnail threads) are stopped here before
// the job goes away: the stop flag is already raised, each running worker is waited for, then freed.
void My_video_subORC::releaseWorkers()
{
    if (m_runState) {
        if (m_runState->turn)
            m_runState->turn->cancel();
        if (m_runState->playWatch)
            m_runState->playWatch->stop();
        for (const QMetaObject::Connection &c : std::as_const(m_runState->playConnections))
            disconnect(c);
    }
    // Thumbnail threads read the file once and end; nothing they send may reach the dying job.
    for (GetVideoThumbnail *thumbnailThread : findChildren<GetVideoThumbnail *>(Qt::FindDirectChildrenOnly)) {
        disconnect(thumbnailThread, nullptr, this, nullptr);
        thumbnailThread->wait();
    }
    if (decoder) {
        disconnect(decoder, nullptr, this, nullptr);
        decoder->wait(); // it sees the raised stop flag after the frame in hand
        delete decoder;
        decoder = nullptr;
    }
    if (whisperRunner) {
        disconnect(whisperRunner, nullptr, this, nullptr);
        delete whisperRunner; // asks a running recognition to end and waits for it
        whisperRunner = nullptr;
    }
    if (m_runState) {
        if (m_runState->holdsLock)
            RecognitionLock::release();
        delete m_runState;
        m_runState = nullptr;
    }
}
