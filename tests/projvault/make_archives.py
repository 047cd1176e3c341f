#!/usr/bin/env python3
"""Makes the project archives of the older edition that the projvault tests read.

usage: make_archives.py FIXTURES_DIR [--tasks]

One archive per case of the table below, in FIXTURES_DIR/projvault/<case>.lqxocr. The archives
are written with plistlib in binary form (UIDs as plistlib.UID); what plistlib cannot write is
packed by hand with legacy_archive.pack_raw. FIXTURES_DIR/projvault/media/ holds the (empty)
source files the tasks point to. With --tasks, the archives that the task list imports are
written instead, into FIXTURES_DIR/tasks/legacy/, pointing at the task list's media.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import legacy_archive as la  # noqa: E402

UID = la.UID
S = la.seconds
MEDIA = "/nonexistent/projvault-media"  # set in main()


def media(name):
    return os.path.join(MEDIA, name)


def one_task(**job_fields):
    """An archive of one task whose job has the given fields."""
    a = la.Archive()
    j = la.job(a, path=media("a.mp4"), **job_fields)
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), j)]))


def tasks_with_states(states):
    a = la.Archive()
    ts = [la.task(a, media("s%d.mp4" % i), la.job(a), state=s) for i, s in enumerate(states)]
    return a.to_bytes(la.task_list(a, ts))


# --- archives the reader and the bridge read ---------------------------------------------
def two_tasks():
    a = la.Archive()
    f1 = la.my_sub(a, S(1.0), ["第一句字幕"])
    f2 = la.my_sub(a, S(1.5), ["第一句字幕"])
    blocks = [la.sub_ok(a, S(1.0), S(2.0), "第一句字幕", [f1, f2]),
              la.sub_ok(a, (123456, 10000), S(14.0), "第二句字幕：“引号”与emoji🎬", [])]
    j1 = la.job(a, path=media("first 文件.mp4"), time_range=(S(1.5), S(2.25)), status="3",
                frame_interval="10", rect=(10.9, 20.2, 100.7, 50.5), languages=("en", "zh-Hans"),
                frames=[f1, f2], blocks=blocks, progress=1.0, log_time=S(3.0), duration=S(3.0),
                engine=4, subtype=2, version=7, info="完成", colour=(0.1, 0.2, 0.3, 1.0))
    j2 = la.job(a, path=media("second.mp4"), status="1", frame_interval="5",
                rect=(0, 600, 1280, 120), languages=("zh-Hans",), progress=0.5)
    t1 = la.task(a, media("first 文件.mp4"), j1, state="5", bookmark=b"\x00bookmark\xff")
    t2 = la.task(a, media("second.mp4"), j2, state="1")
    return a.to_bytes(la.task_list(a, [t1, t2], version=2.5))


def boxed_values():
    """Strings and data in their object form ("NS.string", "NS.data"), a URL relative to a base."""
    a = la.Archive()
    j = la.job(a, extra={"status": a.string("4", boxed=True),
                         "frameNumber_orc": a.string("12", boxed=True),
                         "recognitionLanguages": a.array([a.string("ja", boxed=True)])})
    base = a.url("/media/films/")
    rel = a.obj("NSURL", {"NS.base": base, "NS.relative": a.string("clip%20one.mp4")})
    t = a.obj("LQX_OCR.Save_Run_task_obj", {"raw_url": rel, "state_int": a.string("2"),
                                            "out_subORC": j, "bookmarkData": a.data(b"abc", boxed=True)})
    return a.to_bytes(la.task_list(a, [t]))


def wrong_kinds():
    """Keys holding values of another kind: each field keeps its default."""
    a = la.Archive()
    j = la.job(a, extra={"status": 3, "frameNumber_orc": a.add(10), "recognitionLanguages": a.string("en"),
                         "sub_list": a.string("no frames"), "my_sub_ok_list": a.strings(["not a block"]),
                         "cropRect": a.string("{{1, 2}, {3, 4}}"), "out_progress": "half",
                         "version": "7", "Identification_engine": 4.0, "out_info_str": a.add(5),
                         "timeRange": a.obj("NSValue", {"NS.rectval": "{{0, 0}, {1, 1}}"}),
                         "_url": a.string("/not/a/url")})
    t = la.task(a, media("a.mp4"), j)
    # A task whose job is a string, and one whose list of languages mixes kinds.
    t2 = a.obj("LQX_OCR.Save_Run_task_obj", {"raw_url": a.string("/not/a/url"), "state_int": a.add(5),
                                             "out_subORC": a.string("job"), "bookmarkData": a.string("b")})
    j3 = la.job(a, extra={"recognitionLanguages": a.array([a.string("en"), a.add(1)])})
    t3 = la.task(a, media("c.mp4"), j3)
    return a.to_bytes(la.task_list(a, [t, t2, t3]))


def list_not_array():
    a = la.Archive()
    root = a.obj("LQX_OCR.Save_all_task_obj", {"Save_Run_task_list": a.string("tasks"), "version": 3})
    return a.to_bytes(root)


def task_without_job():
    a = la.Archive()
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), None, state="3")]))


def odd_times():
    """Media times that have no finite millisecond count, or whose sum overflows."""
    a = la.Archive()
    big = 2 ** 63 - 1
    rows = [
        ((S(1.5), S(2.25)), S(12.3456, 10000)),                    # 1500, 3750; log 12345
        (((5, 0), S(1.0)), (10, 0)),                                 # timescale 0: 0
        (((600, 600, 0), S(1.0)), (600, 600, 0)),                    # not valid: 0
        (((600, 600, 1 | 4), S(1.0)), (600, 600, 1 | 16)),           # infinite, indefinite: 0
        (((big, 1), S(1.0)), (big, 1)),                              # beyond int64 ms: 0
        (((2 ** 62, 1000), (2 ** 62, 1000)), (-1500, 1000)),          # 2^62 ms each: end overflows; -1500
        (((-big - 1, -1), S(1.0)), (3, -1)),                         # negative timescale: 0
    ]
    tasks = []
    for i, (rng, log) in enumerate(rows):
        j = la.job(a, time_range=rng, log_time=log)
        tasks.append(la.task(a, media("t%d.mp4" % i), j))
    return a.to_bytes(la.task_list(a, tasks))


def rectangles():
    texts = ["{{10.9, 20.2}, {100.7, 50.5}}", "{{0,0},{1920,1080}}", " { { -5 , 7.5e1 } , { 1 , 2 } } ",
             "{{1, 2}, {3}}", "{{1, 2}, {3, 4}} tail", "{{nan, 2}, {3, 4}}", "{{1e999, 2}, {3, 4}}", ""]
    a = la.Archive()
    tasks = [la.task(a, media("r%d.mp4" % i), la.job(a, rect=t)) for i, t in enumerate(texts)]
    return a.to_bytes(la.task_list(a, tasks))


def numbers():
    pairs = [("3", "10"), ("x", ""), ("+7", "-2"), (" 3", "1e3"), ("99999999999999999999", "9223372036854775808"),
             ("-9223372036854775808", "9223372036854775807"), ("4294967299", "4294967301"), ("+-1", "0x10")]
    a = la.Archive()
    tasks = [la.task(a, media("n%d.mp4" % i), la.job(a, status=s, frame_interval=f, engine=e))
             for i, ((s, f), e) in enumerate(zip(pairs, [0, 1, 4, -1, 2 ** 32 + 4, -2 ** 63, 2 ** 63 - 1, 5]))]
    return a.to_bytes(la.task_list(a, tasks))


def languages_and_versions():
    a = la.Archive()
    tasks = [
        la.task(a, media("l0.mp4"), la.job(a, languages=None)),
        la.task(a, media("l1.mp4"), la.job(a, languages=("en", "zh-Hans"))),
        la.task(a, media("l2.mp4"), la.job(a, languages=())),
        la.task(a, media("l3.mp4"), la.job(a, omit=("version",))),
    ]
    return a.to_bytes(la.task_list(a, tasks))


def colours():
    a = la.Archive()
    broken = la.colour_archive((1, 0, 0, 1))[:-7]
    tasks = [
        la.task(a, media("c0.mp4"), la.job(a, colour=(1.0, 0.5, 0.25))),
        la.task(a, media("c1.mp4"), la.job(a, colour=(1.0, 0.5, 0.25, 0.75))),
        la.task(a, media("c2.mp4"), la.job(a, extra={"tagColor": a.data(broken)})),
        la.task(a, media("c3.mp4"), la.job(a, extra={"tagColor": a.data(b"just bytes")})),
    ]
    return a.to_bytes(la.task_list(a, tasks))


def text_file():
    return "这不是一个工程文件\nnot an archive either\n".encode("utf-8")


def other_root():
    a = la.Archive()
    return a.to_bytes(a.strings(["a", "b"]))


def null_root():
    return la.Archive().to_bytes(UID(0))


def not_keyed():
    import plistlib
    return plistlib.dumps({"tasks": [1, 2, 3]}, fmt=plistlib.FMT_BINARY)


# --- damage --------------------------------------------------------------------------------
def self_reference():
    a = la.Archive()
    lst = a.reserve()
    a.put(lst, {"NS.objects": [lst], "$class": a.class_record("NSMutableArray")})
    root = a.obj("LQX_OCR.Save_all_task_obj", {"Save_Run_task_list": lst, "version": 1.0})
    return a.to_bytes(root)


def uid_cycle():
    a = la.Archive()
    t = a.reserve()
    j = la.job(a, extra={"my_sub_ok_list": t})
    a.put(t, {"raw_url": a.url(media("a.mp4")), "state_int": a.string("1"), "out_subORC": j,
              "$class": a.class_record("LQX_OCR.Save_Run_task_obj")})
    return a.to_bytes(la.task_list(a, [t]))


def uid_past_table():
    a = la.Archive()
    j = la.job(a, extra={"status": UID(9999)})
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), j)]))


def string_for_array():
    a = la.Archive()
    lst = a.obj("NSArray", {"NS.objects": "not a list"})
    root = a.obj("LQX_OCR.Save_all_task_obj", {"Save_Run_task_list": lst, "version": 1.0})
    return a.to_bytes(root)


def objects_not_array():
    import plistlib
    return plistlib.dumps({"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": UID(1)},
                           "$objects": "nothing"}, fmt=plistlib.FMT_BINARY)


def class_record_wrong():
    a = la.Archive()
    bad = a.string("not a class record")
    j = a.add({"status": a.string("1"), "$class": bad})
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), j)]))


def unknown_class():
    a = la.Archive()
    j = a.obj("LQX_OCR.Something_else", {"status": a.string("1")})
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), j)]))


def top_without_root():
    a = la.Archive()
    a.top_key = "object"
    return a.to_bytes(la.task_list(a, []))


def shared_uid_bomb():
    """Few bytes, but a thousand references to one task whose job lists one frame a thousand
    times, whose text list holds one string a thousand times."""
    a = la.Archive()
    line = a.string("x")
    texts = a.array([line] * 1000)
    frame = a.obj("LQX_OCR.my_sub", {"text_list": texts})
    j = la.job(a, frames=[frame] * 1000)
    t = la.task(a, media("a.mp4"), j)
    root = a.obj("LQX_OCR.Save_all_task_obj", {"Save_Run_task_list": a.array([t] * 1000), "version": 1.0})
    return a.to_bytes(root)


def shared_container_bomb():
    """187 bytes: six nested arrays, each holding twenty references to the next."""
    import plistlib
    level = 0
    for _ in range(6):
        level = [level] * 20
    return plistlib.dumps(level, fmt=plistlib.FMT_BINARY)


def long_text_shared():
    """A 60,000-character text referred to 100,000 times by one array."""
    import plistlib
    return plistlib.dumps(["长" * 20000] * 100000, fmt=plistlib.FMT_BINARY)


def long_text_uid_shared():
    """A frame whose text list names one 60,000-byte text 100,000 times."""
    a = la.Archive()
    text = a.string("x" * 60000)
    frame = a.obj("LQX_OCR.my_sub", {"text_list": a.array([text] * 100000)})
    j = la.job(a, frames=[frame])
    return a.to_bytes(la.task_list(a, [la.task(a, media("a.mp4"), j)]))


def deep_nesting():
    n = 100000
    return la.pack_raw([la.raw_array([i + 1]) for i in range(n - 1)] + [la.raw_array([])])


def huge_count():
    return la.pack_raw([la.raw_array([], claimed=2 ** 40)])


def container_cycle():
    return la.pack_raw([la.raw_array([1]), la.raw_array([0])])


def empty_file():
    return b""


def uid_beyond_32_bits():
    return la.pack_raw([la.raw_array([1]), b"\x87" + (2 ** 32).to_bytes(8, "big")])


# --- property-list values the reader reads in place -------------------------------------
def plist_values():
    """A dictionary naming each value: texts in both encodings, numbers of every width, and
    what plistlib never writes (unpaired surrogates, empty UTF-16 texts, 16-byte integers,
    4-byte reals, keys in UTF-16, a key twice)."""
    values = [
        ("ascii", la.raw_string("plain")),
        ("ascii with nul", la.raw_string(b"ab\x00cd")),
        ("ascii of 20 bytes", la.raw_string("x" * 20)),
        ("utf16", la.raw_utf16([0x4E2D, 0x6587])),
        ("utf16 pair", la.raw_utf16([0xD83C, 0xDFAC])),
        ("utf16 lone high", la.raw_utf16([0x41, 0xD800, 0x42])),
        ("utf16 lone low", la.raw_utf16([0x41, 0xDC00, 0x42])),
        ("utf16 high at end", la.raw_utf16([0x41, 0xD800])),
        ("utf16 high high low", la.raw_utf16([0xD800, 0xD801, 0xDC00])),
        ("utf16 empty", la.raw_utf16([])),
        ("utf16 nul", la.raw_utf16([0x41, 0, 0x42])),
        ("utf16 of 20 units", la.raw_utf16([0x5B57] * 20)),
        ("int1", b"\x10\xff"),
        ("int2", b"\x11\x01\x02"),
        ("int4", b"\x12\xff\xff\xff\xff"),
        ("int8 negative", b"\x13" + (2 ** 64 - 5).to_bytes(8, "big")),
        ("int16", b"\x14" + (7).to_bytes(8, "big") + (2 ** 63 + 9).to_bytes(8, "big")),
        ("real4", b"\x22" + bytes.fromhex("3fc00000")),
        ("real8", b"\x23" + bytes.fromhex("400921fb54442d18")),
        ("true", b"\x09"),
        ("false", b"\x08"),
        ("uid1", b"\x80\x07"),
        ("uid4", b"\x83\xff\xff\xff\xff"),
        ("data", b"\x43\x00\x01\xff"),
        ("date", b"\x33" + bytes(8)),
        ("twice", la.raw_string("first")),
    ]
    keys = [name for name, _ in values]
    objects = [None]  # the dictionary, written last
    for name, _ in values:
        objects.append(la.raw_string(name))
    for _, enc in values:
        objects.append(enc)
    n = len(values)
    # A key written in UTF-16, and "twice" again with another value.
    objects.append(la.raw_utf16([0x952E]))           # "键"
    objects.append(la.raw_string("in utf16 key"))
    objects.append(la.raw_string("second"))
    utf16_key, utf16_value, second = n * 2 + 1, n * 2 + 2, n * 2 + 3
    key_refs = list(range(1, n + 1)) + [utf16_key, keys.index("twice") + 1]
    value_refs = list(range(n + 1, 2 * n + 1)) + [utf16_value, second]
    objects[0] = la.raw_dict(key_refs, value_refs)
    return la.pack_raw(objects, ref_size=1)


CASES = {
    "two_tasks": two_tasks,
    "boxed_values": boxed_values,
    "wrong_kinds": wrong_kinds,
    "list_not_array": list_not_array,
    "task_without_job": task_without_job,
    "odd_times": odd_times,
    "rectangles": rectangles,
    "numbers": numbers,
    "languages_and_versions": languages_and_versions,
    "states": lambda: tasks_with_states(["1", "2", "3", "4", "5", "6", "0", "", "7"]),
    "colours": colours,
    "text_file": text_file,
    "other_root": other_root,
    "null_root": null_root,
    "not_keyed": not_keyed,
    "self_reference": self_reference,
    "uid_cycle": uid_cycle,
    "uid_past_table": uid_past_table,
    "string_for_array": string_for_array,
    "objects_not_array": objects_not_array,
    "class_record_wrong": class_record_wrong,
    "unknown_class": unknown_class,
    "top_without_root": top_without_root,
    "shared_uid_bomb": shared_uid_bomb,
    "shared_container_bomb": shared_container_bomb,
    "long_text_shared": long_text_shared,
    "long_text_uid_shared": long_text_uid_shared,
    "deep_nesting": deep_nesting,
    "huge_count": huge_count,
    "container_cycle": container_cycle,
    "empty_file": empty_file,
    "uid_beyond_32_bits": uid_beyond_32_bits,
    "plist_values": plist_values,
}


# --- archives the task list imports, over real media ----------------------------------------
def import_archives(tasks_dir):
    """Archives whose tasks point at the task list's media: FIXTURES_DIR/tasks/legacy/*.lqxocr."""
    out = os.path.join(tasks_dir, "legacy")
    os.makedirs(out, exist_ok=True)
    video = os.path.join(tasks_dir, "small.mp4")  # 3 s, 640 x 360
    folder = os.path.join(out, "a folder.mp4")
    pipe = os.path.join(out, "a pipe.mp4")
    os.makedirs(folder, exist_ok=True)
    if not os.path.exists(pipe):
        os.mkfifo(pipe)

    a = la.Archive()
    blocks = [la.sub_ok(a, S(0.5), S(1.2), "第一句：你好"), la.sub_ok(a, S(1.5), S(2.75), "第二句字幕")]
    done = la.job(a, path=video, time_range=(S(0.0), S(3.0)), status="3", frame_interval="10",
                  rect=(0, 280, 640, 80), blocks=blocks, progress=1.0, engine=4)
    waiting = la.job(a, path=video, time_range=(S(0.5), S(1.5)), status="1", frame_interval="5",
                     rect=(10.9, 20.2, 100.7, 50.5), engine=4)
    gone_path = os.path.join(out, "不在这里.mp4")
    gone = la.job(a, path=gone_path, status="1", rect=(0, 0, 1280, 720), engine=4)
    tasks = [la.task(a, video, done, state="3"), la.task(a, video, waiting, state="1"),
             la.task(a, gone_path, gone, state="1")]
    archives = {"three_tasks": a.to_bytes(la.task_list(a, tasks))}

    # Values the media step has to fill or mend, and sources that are no regular file.
    a = la.Archive()
    rows = [
        (video, la.job(a, path=video, status="0", frame_interval="0", time_range=(S(2.0), (-600, 600)),
                       rect=(0, 0, 0, 0), engine=9)),
        (video, la.job(a, path=video, status="2", frame_interval="-3", rect="{{nan, 2}, {3, 4}}", engine=0,
                       progress=0.4, log_time=S(1.25))),
        (folder, la.job(a, path=folder, status="1", engine=4)),
        (pipe, la.job(a, path=pipe, status="1", engine=4)),
    ]
    tasks = [la.task(a, path, j, state="1") for path, j in rows]
    archives["odd_values"] = a.to_bytes(la.task_list(a, tasks))
    for name, data in archives.items():
        path = os.path.join(out, name + ".lqxocr")
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) > 2 and sys.argv[2] == "--tasks":
        import_archives(os.path.join(sys.argv[1], "tasks"))
        return
    global MEDIA
    out = os.path.join(sys.argv[1], "projvault")
    MEDIA = os.path.join(out, "media")
    os.makedirs(MEDIA, exist_ok=True)
    for name in ("a.mp4", "first 文件.mp4", "second.mp4"):
        open(os.path.join(MEDIA, name), "ab").close()
    for name, make in CASES.items():
        data = make()
        path = os.path.join(out, name + ".lqxocr")
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)


if __name__ == "__main__":
    main()
