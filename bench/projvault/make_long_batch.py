#!/usr/bin/env python3
"""Writes the archive of a long batch of the older edition for bench_projvault.

usage: make_long_batch.py OUT TASKS BLOCKS FRAMES

Each task holds FRAMES recognised frames (a two-hour film sampled every 4th frame gives 45,000)
and BLOCKS subtitle blocks, each block listing the frames it was built from.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "projvault"))
import legacy_archive as la  # noqa: E402


def main():
    out, tasks, blocks, frames = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    a = la.Archive()
    task_uids = []
    per_block = max(1, frames // max(1, blocks))
    for t in range(tasks):
        frame_uids = []
        for f in range(frames):
            ms = f * 160  # every 4th frame at 25 frames per second
            line = "第%d句字幕，这是一个很长的测试句子" % (f // per_block)
            frame_uids.append(la.my_sub(a, (ms * 6, 6000), [line]))
        block_uids = []
        for b in range(blocks):
            first = b * per_block
            chunk = frame_uids[first:first + per_block]
            block_uids.append(la.sub_ok(a, (first * 160 * 6, 6000), ((first + per_block) * 160 * 6, 6000),
                                        "第%d句字幕，这是一个很长的测试句子" % b, chunk))
        j = la.job(a, path="/media/films/长片%d.mp4" % t, time_range=((0, 600), (7200 * 600, 600)),
                   status="3", frame_interval="4", rect=(0, 900, 1920, 180), frames=frame_uids,
                   blocks=block_uids, progress=1.0, duration=(7200 * 600, 600), engine=4)
        task_uids.append(la.task(a, "/media/films/长片%d.mp4" % t, j, state="5"))
    root = la.task_list(a, task_uids)
    data = a.to_bytes(root)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
