#pragma once
// What a task would lose if it were reset, deleted or recognised again: its subtitle blocks and the
// frames its runs recognised, and whether its blocks are still as its last run left them.
//
// The batch runner remembers every job's blocks when its run has ended. Blocks that differ from what
// was remembered (edited, translated, merged, read from an SRT file) count as edited, and so do
// blocks that no run of this session made (read from a project file or an archive of the older
// edition): nobody can tell whether they were edited before.

class My_video_subORC;

namespace TaskResults {

// Remembers the job's blocks as its run left them.
void rememberRun(My_video_subORC *job);

// True when the job holds blocks that are not as a run of this session left them.
bool blocksEdited(const My_video_subORC *job);

// The job's subtitle blocks.
int blockCount(const My_video_subORC *job);

// True when the job holds results: subtitle blocks, or frames recognised by a run (an interrupted
// run's progress).
bool hasResults(const My_video_subORC *job);

} // namespace TaskResults
