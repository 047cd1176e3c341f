#!/usr/bin/env python3
"""Converts a small synthetic CTranslate2 Whisper model with tools/whisper_ct2_to_ggml.py and checks the
ggml file: header, mel filters, vocabulary, every tensor's name, shape, type and values, and that
whisper.cpp's own loader accepts it. Damaged inputs must fail with a message naming the problem.

    tst_whisper_ct2_to_ggml.py CONVERTER [LIBWHISPER]
"""
import ctypes
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

CONVERTER = sys.argv[1]
LIBWHISPER = sys.argv[2] if len(sys.argv) > 2 else ""

STATE, HEADS, MELS, AUDIO_CTX, TEXT_CTX = 8, 2, 80, 1500, 448
N_VOCAB = 51864  # an English-only vocabulary, as tiny.en
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# --- A synthetic CTranslate2 model ------------------------------------------------------------

def ct2_string(s):
    b = s.encode() + b"\0"
    return struct.pack("<H", len(b)) + b


def ct2_file(variables, spec="WhisperSpec", aliases=()):
    out = struct.pack("<I", 6) + ct2_string(spec) + struct.pack("<I", 3) + struct.pack("<I", len(variables))
    for name, array in variables.items():
        dtype = {np.float16: 4, np.float32: 0, np.int8: 1, np.int16: 2}[array.dtype.type]
        out += ct2_string(name) + bytes([array.ndim]) + b"".join(struct.pack("<I", d) for d in array.shape)
        out += bytes([dtype]) + struct.pack("<I", array.nbytes) + array.tobytes()
    out += struct.pack("<I", len(aliases))
    for alias, target in aliases:
        out += ct2_string(alias) + ct2_string(target)
    return out


def synthetic_model(layers=1):
    rng = np.random.default_rng(7)
    counter = iter(range(1, 10 ** 6))
    v = {}

    def w(name, *shape, dtype=np.float16):
        # Distinct values per variable, so that a swapped or mis-split tensor shows.
        v[name] = (rng.standard_normal(shape) * 0.02 + next(counter)).astype(dtype)

    def attention(prefix, fused):
        w(f"{prefix}/layer_norm/gamma", STATE)
        w(f"{prefix}/layer_norm/beta", STATE)
        if fused == 3:
            w(f"{prefix}/linear_0/weight", 3 * STATE, STATE)
            w(f"{prefix}/linear_0/bias", 3 * STATE)
            w(f"{prefix}/linear_1/weight", STATE, STATE)
            w(f"{prefix}/linear_1/bias", STATE)
        else:
            w(f"{prefix}/linear_0/weight", STATE, STATE)
            w(f"{prefix}/linear_0/bias", STATE)
            w(f"{prefix}/linear_1/weight", 2 * STATE, STATE)
            w(f"{prefix}/linear_1/bias", 2 * STATE)
            w(f"{prefix}/linear_2/weight", STATE, STATE)
            w(f"{prefix}/linear_2/bias", STATE)

    def ffn(prefix):
        w(f"{prefix}/layer_norm/gamma", STATE)
        w(f"{prefix}/layer_norm/beta", STATE)
        w(f"{prefix}/linear_0/weight", 4 * STATE, STATE)
        w(f"{prefix}/linear_0/bias", 4 * STATE)
        w(f"{prefix}/linear_1/weight", STATE, 4 * STATE)
        w(f"{prefix}/linear_1/bias", STATE)

    w("encoder/conv1/weight", STATE, MELS, 3)
    w("encoder/conv1/bias", STATE)
    w("encoder/conv2/weight", STATE, STATE, 3)
    w("encoder/conv2/bias", STATE)
    w("encoder/position_encodings/encodings", AUDIO_CTX, STATE)
    v["encoder/num_heads"] = np.array(HEADS, dtype=np.int16)
    for i in range(layers):
        attention(f"encoder/layer_{i}/self_attention", 3)
        ffn(f"encoder/layer_{i}/ffn")
    w("encoder/layer_norm/gamma", STATE)
    w("encoder/layer_norm/beta", STATE)
    w("decoder/embeddings/weight", N_VOCAB, STATE)
    w("decoder/position_encodings/encodings", TEXT_CTX, STATE)
    v["decoder/num_heads"] = np.array(HEADS, dtype=np.int16)
    v["decoder/scale_embeddings"] = np.array(0, dtype=np.int8)
    for i in range(layers):
        attention(f"decoder/layer_{i}/self_attention", 3)
        attention(f"decoder/layer_{i}/attention", 2)
        ffn(f"decoder/layer_{i}/ffn")
    w("decoder/layer_norm/gamma", STATE)
    w("decoder/layer_norm/beta", STATE)
    return v


def byte_encoder():
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    cs = bs[:]
    n = 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    return {b: chr(c) for b, c in zip(bs, cs)}


# Plain tokens: the 256 single bytes, then words with a space, a newline and UTF-8; then specials.
ENC = byte_encoder()
PLAIN = [bytes([b]) for b in range(256)] + [b" hello", b"\n\n", "你好".encode()]
PLAIN += [b"t%d" % i for i in range(50256 - len(PLAIN))]
VOCAB = ["".join(ENC[b] for b in t) for t in PLAIN] + ["<|endoftext|>", "<|startoftranscript|>"]
VOCAB += ["<|x%d|>" % i for i in range(N_VOCAB - len(VOCAB))]


def write_model(folder, data, vocab=VOCAB):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "model.bin"), "wb") as f:
        f.write(data)
    with open(os.path.join(folder, "vocabulary.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(vocab) + "\n")


def convert(folder, output):
    return subprocess.run([sys.executable, CONVERTER, folder, output], capture_output=True, text=True)


# --- Reading the ggml file --------------------------------------------------------------------

def read_ggml(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0

    def ints(n):
        nonlocal pos
        values = struct.unpack_from("<%di" % n, data, pos)
        pos += 4 * n
        return values

    magic, = struct.unpack_from("<I", data, 0)
    pos = 4
    h = ints(11)
    n_mel, n_fft = ints(2)
    filters = np.frombuffer(data, "<f4", n_mel * n_fft, pos).reshape(n_mel, n_fft)
    pos += 4 * n_mel * n_fft
    count, = ints(1)
    tokens = []
    for _ in range(count):
        n, = ints(1)
        tokens.append(data[pos:pos + n])
        pos += n
    tensors = {}
    while pos < len(data):
        n_dims, name_len, ttype = ints(3)
        ne = ints(n_dims)
        name = data[pos:pos + name_len].decode()
        pos += name_len
        dtype = "<f4" if ttype == 0 else "<f2"
        size = int(np.prod(ne))
        tensors[name] = (ttype, ne, np.frombuffer(data, dtype, size, pos).reshape(tuple(reversed(ne))))
        pos += size * np.dtype(dtype).itemsize
    return magic, h, filters, tokens, tensors


def expected_tensors(layers):
    """whisper.cpp's tensors for these sizes: name -> (type, ne in ggml order)."""
    F32, F16, S = 0, 1, STATE
    t = {
        "encoder.positional_embedding": (F32, (S, AUDIO_CTX)),
        "encoder.conv1.weight": (F16, (3, MELS, S)), "encoder.conv1.bias": (F32, (1, S)),
        "encoder.conv2.weight": (F16, (3, S, S)), "encoder.conv2.bias": (F32, (1, S)),
        "encoder.ln_post.weight": (F32, (S,)), "encoder.ln_post.bias": (F32, (S,)),
        "decoder.positional_embedding": (F32, (S, TEXT_CTX)),
        "decoder.token_embedding.weight": (F16, (S, N_VOCAB)),
        "decoder.ln.weight": (F32, (S,)), "decoder.ln.bias": (F32, (S,)),
    }
    attns = {"encoder": ["attn"], "decoder": ["attn", "cross_attn"]}
    for side in ("encoder", "decoder"):
        for i in range(layers):
            b = f"{side}.blocks.{i}"
            t.update({f"{b}.mlp_ln.weight": (F32, (S,)), f"{b}.mlp_ln.bias": (F32, (S,)),
                      f"{b}.mlp.0.weight": (F16, (S, 4 * S)), f"{b}.mlp.0.bias": (F32, (4 * S,)),
                      f"{b}.mlp.2.weight": (F16, (4 * S, S)), f"{b}.mlp.2.bias": (F32, (S,))})
            for a in attns[side]:
                t.update({f"{b}.{a}_ln.weight": (F32, (S,)), f"{b}.{a}_ln.bias": (F32, (S,)),
                          f"{b}.{a}.query.weight": (F16, (S, S)), f"{b}.{a}.query.bias": (F32, (S,)),
                          f"{b}.{a}.key.weight": (F16, (S, S)),
                          f"{b}.{a}.value.weight": (F16, (S, S)), f"{b}.{a}.value.bias": (F32, (S,)),
                          f"{b}.{a}.out.weight": (F16, (S, S)), f"{b}.{a}.out.bias": (F32, (S,))})
    return t


# --- The checks -------------------------------------------------------------------------------

def test_conversion(tmp):
    layers = 2
    v = synthetic_model(layers)
    folder = os.path.join(tmp, "model")
    write_model(folder, ct2_file(v, aliases=[("decoder/projection/weight", "decoder/embeddings/weight")]))
    out = os.path.join(tmp, "ggml.bin")
    r = convert(folder, out)
    check(r.returncode == 0, "conversion succeeds: " + r.stderr)
    if r.returncode != 0:
        return None
    magic, h, filters, tokens, tensors = read_ggml(out)
    check(magic == 0x67676D6C, "magic ggml")
    check(h == (N_VOCAB, AUDIO_CTX, STATE, HEADS, layers, TEXT_CTX, STATE, HEADS, layers, MELS, 1),
          f"hyper-parameters {h}")

    # Slaney filters: 80 x 201 triangles, linear centres below 1 kHz, area-normalised (lower peaks above).
    check(filters.shape == (80, 201), f"mel filter shape {filters.shape}")
    peaks = filters.argmax(axis=1)
    check(np.all(filters >= 0) and np.all(np.diff(peaks) >= 0), "mel filters rise left to right")
    check(filters[0, 0] == 0 and filters[0, 1] > 0 and abs(filters[0].max() - 0.0248) < 1e-3,
          f"first filter starts at bin 1 with Slaney height ({filters[0].max()})")
    check(filters[-1].max() < filters[0].max() / 5, "high filters are wider and lower")

    # Vocabulary: bytes back from byte-level BPE; English-only files end with <|endoftext|> as text.
    check(len(tokens) == 50257, f"token count {len(tokens)}")
    check(tokens[:256] == [bytes([b]) for b in range(256)], "single-byte tokens decoded")
    check(tokens[256:259] == [b" hello", b"\n\n", "你好".encode()], f"words decoded: {tokens[256:259]}")
    check(tokens[-1] == b"<|endoftext|>", "English-only vocabulary keeps <|endoftext|>")

    expected = expected_tensors(layers)
    check(set(tensors) == set(expected), f"tensor names differ: {set(tensors) ^ set(expected)}")
    for name, (ttype, ne) in expected.items():
        if name in tensors:
            check(tensors[name][:2] == (ttype, ne), f"{name}: type/shape {tensors[name][:2]}, expected {(ttype, ne)}")

    def same(name, array):
        return name in tensors and np.array_equal(tensors[name][2].astype(np.float32).reshape(array.shape),
                                                  array.astype(np.float32))

    S = STATE
    qkv = v["decoder/layer_1/self_attention/linear_0/weight"]
    qkv_b = v["decoder/layer_1/self_attention/linear_0/bias"]
    kv = v["decoder/layer_1/attention/linear_1/weight"]
    kv_b = v["decoder/layer_1/attention/linear_1/bias"]
    pairs = [
        ("decoder.blocks.1.attn.query.weight", qkv[:S]), ("decoder.blocks.1.attn.key.weight", qkv[S:2 * S]),
        ("decoder.blocks.1.attn.value.weight", qkv[2 * S:]), ("decoder.blocks.1.attn.query.bias", qkv_b[:S]),
        ("decoder.blocks.1.attn.value.bias", qkv_b[2 * S:]),
        ("decoder.blocks.1.attn.out.weight", v["decoder/layer_1/self_attention/linear_1/weight"]),
        ("decoder.blocks.1.cross_attn.query.weight", v["decoder/layer_1/attention/linear_0/weight"]),
        ("decoder.blocks.1.cross_attn.key.weight", kv[:S]), ("decoder.blocks.1.cross_attn.value.weight", kv[S:]),
        ("decoder.blocks.1.cross_attn.value.bias", kv_b[S:]),
        ("decoder.blocks.1.cross_attn.out.bias", v["decoder/layer_1/attention/linear_2/bias"]),
        ("decoder.blocks.1.cross_attn_ln.weight", v["decoder/layer_1/attention/layer_norm/gamma"]),
        ("encoder.blocks.0.mlp.2.weight", v["encoder/layer_0/ffn/linear_1/weight"]),
        ("encoder.blocks.1.mlp_ln.bias", v["encoder/layer_1/ffn/layer_norm/beta"]),
        ("encoder.conv1.weight", v["encoder/conv1/weight"]), ("encoder.conv2.bias", v["encoder/conv2/bias"]),
        ("encoder.ln_post.weight", v["encoder/layer_norm/gamma"]),
        ("decoder.token_embedding.weight", v["decoder/embeddings/weight"]),
        ("decoder.positional_embedding", v["decoder/position_encodings/encodings"]),
    ]
    for name, array in pairs:
        check(same(name, array), f"{name} holds the right values")
    return out


def test_loader_accepts(path):
    """whisper.cpp 1.9.1's loader checks every tensor's name, shape and byte size against its model."""
    if not LIBWHISPER:
        return
    lib = ctypes.CDLL(LIBWHISPER)
    lib.whisper_init_from_file.restype = ctypes.c_void_p
    lib.whisper_init_from_file.argtypes = [ctypes.c_char_p]
    lib.whisper_free.argtypes = [ctypes.c_void_p]
    ctx = lib.whisper_init_from_file(path.encode())
    check(bool(ctx), "whisper.cpp loads the converted file")
    if ctx:
        lib.whisper_free(ctx)


def test_failures(tmp):
    good = ct2_file(synthetic_model(1))
    cases = [
        ("truncated", good[:len(good) // 2], VOCAB, "ends early"),
        ("not whisper", ct2_file({"x": np.zeros(2, np.float16)}, spec="TransformerSpec"), VOCAB, "not a Whisper model"),
        ("old version", struct.pack("<I", 5) + good[4:], VOCAB, "binary version 5"),
        ("an mp3", b"ID3\x04\x00" + bytes(100), VOCAB, "binary version"),
        ("short vocabulary", good, VOCAB[:-1], "vocabulary has 51863 tokens"),
    ]
    for label, data, vocab, message in cases:
        folder = os.path.join(tmp, label.replace(" ", "_"))
        write_model(folder, data, vocab)
        out = os.path.join(folder, "out.bin")
        r = convert(folder, out)
        check(r.returncode == 1 and message in r.stderr, f"{label}: exit {r.returncode}, says {r.stderr.strip()!r}")
        check(not os.path.exists(out) and not os.path.exists(out + ".part"), f"{label}: leaves no output")
    r = convert(os.path.join(tmp, "nowhere"), os.path.join(tmp, "x.bin"))
    check(r.returncode == 1 and "does not exist" in r.stderr, f"missing folder: {r.stderr.strip()!r}")


with tempfile.TemporaryDirectory() as tmp:
    converted = test_conversion(tmp)
    if converted:
        test_loader_accepts(converted)
    test_failures(tmp)

print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
