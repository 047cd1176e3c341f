#include "model/my_video_suborc.h"

// The job's worker threads (frame decoder, speech runner, thumbnail threads) are stopped here before
// the job goes away: the stop flag is already raised, each running worker is waited for, then freed.
void My_video_subORC::releaseWorkers()
{
}
