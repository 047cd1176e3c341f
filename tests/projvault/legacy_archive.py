"""Writes project archives of the older edition (".lqxocr") for tests and benchmarks.

An archive is a keyed archive in a binary property list: a top dictionary with "$archiver",
"$version", "$top" (whose "root" is the UID of the task list) and "$objects", the object table
whose entry 0 is "$null". Objects refer to each other through UIDs; every archived object names
its class record through "$class".

Media times are written as four keys beside each other ("<key>.value", ".timescale", ".flags",
".epoch"), a media time range as a value object holding the media times "start" and "duration",
a rectangle as the text "{{x, y}, {w, h}}", exactly as the reader expects them.

`pack_raw` writes property lists that plistlib cannot make (shared or cyclic containers, absurd
counts), for the damage cases.
"""

import plistlib
import struct
import urllib.parse

UID = plistlib.UID
VALID = 1  # media time flag: the time is valid


class Archive:
    def __init__(self):
        self.objects = ["$null"]
        self._classes = {}
        self.top_key = "root"

    # --- raw object table ----------------------------------------------------------------
    def add(self, value):
        self.objects.append(value)
        return UID(len(self.objects) - 1)

    def reserve(self):
        """An entry to fill later (for references to an object not written yet)."""
        return self.add(None)

    def put(self, uid, value):
        self.objects[uid.data] = value
        return uid

    def class_record(self, name, chain=None):
        if name not in self._classes:
            chain = chain if chain is not None else [name, "NSObject"]
            self._classes[name] = self.add({"$classname": name, "$classes": chain})
        return self._classes[name]

    def obj(self, classname, fields, chain=None):
        d = dict(fields)
        d["$class"] = self.class_record(classname, chain)
        return self.add(d)

    # --- Foundation objects --------------------------------------------------------------
    def string(self, text, boxed=False):
        if boxed:
            return self.obj("NSMutableString", {"NS.string": text},
                            ["NSMutableString", "NSString", "NSObject"])
        return self.add(text)

    def data(self, raw, boxed=False):
        if boxed:
            return self.obj("NSMutableData", {"NS.data": raw}, ["NSMutableData", "NSData", "NSObject"])
        return self.add(raw)

    def array(self, uids, mutable=False):
        if mutable:
            return self.obj("NSMutableArray", {"NS.objects": list(uids)},
                            ["NSMutableArray", "NSArray", "NSObject"])
        return self.obj("NSArray", {"NS.objects": list(uids)})

    def strings(self, texts):
        return self.array([self.string(t) for t in texts])

    def url(self, path):
        rel = "file://" + urllib.parse.quote(path)
        return self.obj("NSURL", {"NS.base": UID(0), "NS.relative": self.string(rel)})

    def time_range(self, start, duration):
        fields = {}
        fields.update(media_time("start", *start))
        fields.update(media_time("duration", *duration))
        return self.obj("NSValue", fields)

    # --- writing -------------------------------------------------------------------------
    def to_bytes(self, root):
        top = {
            "$version": 100000,
            "$archiver": "NSKeyedArchiver",
            "$top": {self.top_key: root},
            "$objects": self.objects,
        }
        return plistlib.dumps(top, fmt=plistlib.FMT_BINARY, sort_keys=False)


def media_time(key, value, timescale, flags=VALID, epoch=0):
    return {key + ".value": value, key + ".timescale": timescale,
            key + ".flags": flags, key + ".epoch": epoch}


def seconds(s, timescale=600):
    """A media time (value, timescale) for s seconds."""
    return (round(s * timescale), timescale)


def rect_text(x, y, w, h):
    return "{{%s, %s}, {%s, %s}}" % (x, y, w, h)


def colour_archive(components):
    """The nested archive of a mark colour: its root is an array of numbers."""
    a = Archive()
    root = a.array([a.add(float(c)) for c in components])
    return a.to_bytes(root)


# --- the five archived classes -----------------------------------------------------------
def my_sub(a, time, lines):
    fields = media_time("time", *time)
    fields["text_list"] = a.strings(lines)
    return a.obj("LQX_OCR.my_sub", fields)


def sub_ok(a, in_time, out_time, text, frames=()):
    fields = {}
    fields.update(media_time("in_time", *in_time))
    fields.update(media_time("out_time", *out_time))
    fields["text"] = a.string(text)
    fields["my_sub_list"] = a.array(frames)
    return a.obj("LQX_OCR.My_sub_ok", fields)


def job(a, path=None, time_range=None, status="1", frame_interval="5",
        rect=(0, 0, 0, 0), languages=("zh-Hans",), frames=(), blocks=None,
        progress=0.0, log_time=(0, 600), duration=(0, 600), engine=0, subtype=0,
        version=1, info="", colour=None, extra=None, omit=()):
    fields = {}
    if path is not None:
        fields["_url"] = a.url(path)
    if time_range is not None:
        fields["timeRange"] = a.time_range(*time_range)
    fields.update(media_time("log_nowtime", *log_time))
    fields["status"] = a.string(status)
    fields["out_info_str"] = a.string(info)
    fields["frameNumber_orc"] = a.string(frame_interval)
    fields["cropRect"] = rect_text(*rect) if isinstance(rect, tuple) else rect
    if languages is not None:
        fields["recognitionLanguages"] = a.strings(languages)
    fields["sub_list"] = a.array(frames)
    fields["out_progress"] = float(progress)
    fields.update(media_time("raw_duration", *duration))
    if blocks is not None:
        fields["my_sub_ok_list"] = a.array(blocks)
    if colour is not None:
        fields["tagColor"] = a.data(colour_archive(colour))
    fields["version"] = version
    fields["Identification_engine"] = engine
    fields["Subtype"] = subtype
    if extra:
        fields.update(extra)
    for key in omit:
        fields = {k: v for k, v in fields.items() if k != key and not k.startswith(key + ".")}
    return a.obj("LQX_OCR.My_video_subORC", fields)


def task(a, path, job_uid, state="1", bookmark=None, omit=()):
    fields = {"raw_url": a.url(path), "state_int": a.string(state)}
    if job_uid is not None:
        fields["out_subORC"] = job_uid
    if bookmark is not None:
        fields["bookmarkData"] = a.data(bookmark)
    for key in omit:
        fields.pop(key, None)
    return a.obj("LQX_OCR.Save_Run_task_obj", fields)


def task_list(a, tasks, version=1.0):
    return a.obj("LQX_OCR.Save_all_task_obj",
                 {"Save_Run_task_list": a.array(tasks, mutable=True), "version": float(version)})


# --- hand-packed property lists ----------------------------------------------------------
def pack_raw(objects, top=0, ref_size=None, offset_size=8, count=None, table_offset=None):
    """A binary property list from already encoded objects (bytes each), in table order.

    Arrays and dictionaries are built with `raw_array` and `raw_dict`, whose references are
    table indexes; nothing here checks that they make sense.
    """
    ref_size = ref_size or 4
    body = bytearray(b"bplist00")
    offsets = []
    for enc in objects:
        offsets.append(len(body))
        body += enc(ref_size) if callable(enc) else enc
    table_at = len(body)
    fmt = {1: "B", 2: "H", 4: "L", 8: "Q"}[offset_size]
    for off in offsets:
        body += struct.pack(">" + fmt, off)
    body += struct.pack(">5xBBBQQQ", 0, offset_size, ref_size,
                        len(objects) if count is None else count, top,
                        table_at if table_offset is None else table_offset)
    return bytes(body)


def _marker(kind, n):
    if n < 15:
        return bytes([kind | n])
    return bytes([kind | 0xF]) + b"\x13" + struct.pack(">Q", n)


def raw_array(refs, claimed=None):
    def enc(ref_size):
        fmt = {1: "B", 2: "H", 4: "L", 8: "Q"}[ref_size]
        return _marker(0xA0, len(refs) if claimed is None else claimed) + b"".join(
            struct.pack(">" + fmt, r) for r in refs)
    return enc


def raw_dict(key_refs, value_refs):
    def enc(ref_size):
        fmt = {1: "B", 2: "H", 4: "L", 8: "Q"}[ref_size]
        return _marker(0xD0, len(key_refs)) + b"".join(
            struct.pack(">" + fmt, r) for r in list(key_refs) + list(value_refs))
    return enc


def raw_string(text):
    b = text.encode("ascii") if isinstance(text, str) else bytes(text)
    return _marker(0x50, len(b)) + b


def raw_utf16(units):
    """A UTF-16 text from its code units, which may be unpaired surrogates."""
    return _marker(0x60, len(units)) + b"".join(struct.pack(">H", u) for u in units)


def raw_int(v):
    return b"\x13" + struct.pack(">q", v)


def raw_uid(v):
    return b"\x83" + struct.pack(">L", v)
