#!/usr/bin/env python3
"""Converts a Whisper model in CTranslate2 form into the ggml file that whisper.cpp loads.

    whisper_ct2_to_ggml.py MODEL_DIR OUTPUT.bin

MODEL_DIR holds the CTranslate2 model: model.bin (binary layout version 6) and vocabulary.txt
(one byte-level token a line). The output has whisper.cpp's layout: the magic "ggml", eleven int32
hyper-parameters, the 80-bin Slaney mel filter bank for 16 kHz audio and a 400-point FFT, the plain
vocabulary (bytes, without the special tokens that whisper.cpp adds itself), then every tensor
under whisper.cpp's name with its dimensions in ggml order. Big matrices are float16; biases,
norms, positional embeddings and the convolution biases float32, as whisper.cpp expects for
ftype 1.

Needs Python 3 and numpy only.
"""
import json
import os
import struct
import sys

import numpy as np

GGML_MAGIC = 0x67676D6C
CT2_BINARY_VERSION = 6
# CTranslate2's data type ids.
CT2_DTYPES = {0: np.float32, 1: np.int8, 2: np.int16, 3: np.int32, 4: np.float16}
CT2_BFLOAT16 = 5
SAMPLE_RATE = 16000
N_FFT = 400


class ConversionError(Exception):
    pass


# --- CTranslate2 model.bin ----------------------------------------------------------------------

def read_ct2_model(path):
    """Returns {name: numpy array} with aliases resolved; arrays view the file through a memory map."""
    size = os.path.getsize(path)
    data = np.memmap(path, dtype=np.uint8, mode="r")
    pos = 0

    def take(n):
        nonlocal pos
        if pos + n > size:
            raise ConversionError(f"{path}: the file ends early (truncated at byte {size})")
        chunk = data[pos:pos + n]
        pos += n
        return chunk

    def u8():
        return int(take(1)[0])

    def u16():
        return struct.unpack("<H", take(2).tobytes())[0]

    def u32():
        return struct.unpack("<I", take(4).tobytes())[0]

    def string():
        return take(u16()).tobytes().rstrip(b"\0").decode("utf-8")

    if size < 4:
        raise ConversionError(f"{path}: not a CTranslate2 model (too short)")
    version = u32()
    if version != CT2_BINARY_VERSION:
        raise ConversionError(f"{path}: CTranslate2 binary version {version}, expected {CT2_BINARY_VERSION}")
    spec = string()
    if spec != "WhisperSpec":
        raise ConversionError(f"{path}: a {spec or 'unnamed'} model, not a Whisper model")
    u32()  # spec revision
    variables = {}
    for _ in range(u32()):
        name = string()
        shape = [u32() for _ in range(u8())]
        dtype_id = u8()
        nbytes = u32()
        raw = take(nbytes)
        if dtype_id == CT2_BFLOAT16:
            array = (raw.view(np.uint16).astype(np.uint32) << 16).view(np.float32)
        elif dtype_id in CT2_DTYPES:
            array = raw.view(CT2_DTYPES[dtype_id])
        else:
            raise ConversionError(f"{path}: variable {name} has unknown data type {dtype_id}")
        count = int(np.prod(shape)) if shape else 1
        if array.size != count:
            raise ConversionError(f"{path}: variable {name} holds {array.size} values for shape {shape}")
        variables[name] = array.reshape(shape) if shape else array.reshape(())
    for _ in range(u32()):
        alias = string()
        target = string()
        if target in variables:
            variables[alias] = variables[target]
    if pos != size:
        raise ConversionError(f"{path}: {size - pos} unexpected bytes after the model")
    return variables


# --- Vocabulary ---------------------------------------------------------------------------------

def byte_decoder():
    """Inverse of GPT-2's byte-to-unicode table used by byte-level BPE vocabularies."""
    bs = list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1)) + list(range(ord("®"), ord("ÿ") + 1))
    cs = bs[:]
    n = 0
    for b in range(256):
        if b not in bs:
            bs.append(b)
            cs.append(256 + n)
            n += 1
    return {chr(c): b for b, c in zip(bs, cs)}


def read_vocabulary(path):
    with open(path, encoding="utf-8") as f:
        tokens = f.read().split("\n")
    if tokens and tokens[-1] == "":
        tokens.pop()
    return tokens


def plain_tokens(tokens, multilingual):
    """The ordinary tokens (those before <|endoftext|>) as bytes. English-only files of whisper.cpp
    also carry <|endoftext|> itself as text (from GPT-2's vocabulary): kept for the same layout."""
    try:
        eot = tokens.index("<|endoftext|>")
    except ValueError:
        raise ConversionError("the vocabulary has no <|endoftext|> token")
    decoder = byte_decoder()
    out = []
    for i, token in enumerate(tokens[:eot]):
        try:
            out.append(bytes(decoder[c] for c in token))
        except KeyError:
            raise ConversionError(f"vocabulary token {i} is not byte-level BPE: {token!r}")
    if not multilingual:
        out.append(b"<|endoftext|>")
    return out


# --- Mel filters --------------------------------------------------------------------------------

def hz_to_mel(f):
    f = np.asanyarray(f, dtype=np.float64)
    f_sp = 200.0 / 3
    mels = f / f_sp
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(f >= min_log_hz, min_log_mel + np.log(np.maximum(f, min_log_hz) / min_log_hz) / logstep, mels)


def mel_to_hz(m):
    m = np.asanyarray(m, dtype=np.float64)
    f_sp = 200.0 / 3
    freqs = f_sp * m
    min_log_hz = 1000.0
    min_log_mel = min_log_hz / f_sp
    logstep = np.log(6.4) / 27.0
    return np.where(m >= min_log_mel, min_log_hz * np.exp(logstep * (m - min_log_mel)), freqs)


def mel_filters(n_mels, sr=SAMPLE_RATE, n_fft=N_FFT):
    """Slaney-style triangular filters with Slaney area normalisation (n_mels x (1 + n_fft/2))."""
    fftfreqs = np.linspace(0, sr / 2, 1 + n_fft // 2)
    mel_f = mel_to_hz(np.linspace(hz_to_mel(0.0), hz_to_mel(sr / 2), n_mels + 2))
    fdiff = np.diff(mel_f)
    ramps = np.subtract.outer(mel_f, fftfreqs)
    weights = np.zeros((n_mels, len(fftfreqs)))
    for i in range(n_mels):
        lower = -ramps[i] / fdiff[i]
        upper = ramps[i + 2] / fdiff[i + 1]
        weights[i] = np.maximum(0, np.minimum(lower, upper))
    weights *= (2.0 / (mel_f[2:n_mels + 2] - mel_f[:n_mels]))[:, None]
    return weights.astype(np.float32)


# --- Tensor mapping -----------------------------------------------------------------------------

def split_rows(array, parts):
    rows = array.shape[0] // parts
    return [array[i * rows:(i + 1) * rows] for i in range(parts)]


def tensors(v):
    """Yields (whisper.cpp name, array, keep float32) in the order of whisper.cpp's own converter."""
    def var(name):
        if name not in v:
            raise ConversionError(f"the model has no variable {name}")
        return v[name]

    def layer_count(prefix):
        n = 0
        while f"{prefix}/layer_{n}/ffn/linear_0/weight" in v:
            n += 1
        return n

    yield "encoder.positional_embedding", var("encoder/position_encodings/encodings"), True
    yield "encoder.conv1.weight", var("encoder/conv1/weight"), False
    yield "encoder.conv1.bias", var("encoder/conv1/bias").reshape(-1, 1), True
    yield "encoder.conv2.weight", var("encoder/conv2/weight"), False
    yield "encoder.conv2.bias", var("encoder/conv2/bias").reshape(-1, 1), True

    def block(src, dst, cross):
        yield f"{dst}.attn_ln.weight", var(f"{src}/self_attention/layer_norm/gamma"), True
        yield f"{dst}.attn_ln.bias", var(f"{src}/self_attention/layer_norm/beta"), True
        q, k, val = split_rows(var(f"{src}/self_attention/linear_0/weight"), 3)
        qb, _, vb = split_rows(var(f"{src}/self_attention/linear_0/bias"), 3)
        yield f"{dst}.attn.query.weight", q, False
        yield f"{dst}.attn.query.bias", qb, True
        yield f"{dst}.attn.key.weight", k, False
        yield f"{dst}.attn.value.weight", val, False
        yield f"{dst}.attn.value.bias", vb, True
        yield f"{dst}.attn.out.weight", var(f"{src}/self_attention/linear_1/weight"), False
        yield f"{dst}.attn.out.bias", var(f"{src}/self_attention/linear_1/bias"), True
        if cross:
            yield f"{dst}.cross_attn_ln.weight", var(f"{src}/attention/layer_norm/gamma"), True
            yield f"{dst}.cross_attn_ln.bias", var(f"{src}/attention/layer_norm/beta"), True
            yield f"{dst}.cross_attn.query.weight", var(f"{src}/attention/linear_0/weight"), False
            yield f"{dst}.cross_attn.query.bias", var(f"{src}/attention/linear_0/bias"), True
            k, val = split_rows(var(f"{src}/attention/linear_1/weight"), 2)
            _, vb = split_rows(var(f"{src}/attention/linear_1/bias"), 2)
            yield f"{dst}.cross_attn.key.weight", k, False
            yield f"{dst}.cross_attn.value.weight", val, False
            yield f"{dst}.cross_attn.value.bias", vb, True
            yield f"{dst}.cross_attn.out.weight", var(f"{src}/attention/linear_2/weight"), False
            yield f"{dst}.cross_attn.out.bias", var(f"{src}/attention/linear_2/bias"), True
        yield f"{dst}.mlp_ln.weight", var(f"{src}/ffn/layer_norm/gamma"), True
        yield f"{dst}.mlp_ln.bias", var(f"{src}/ffn/layer_norm/beta"), True
        yield f"{dst}.mlp.0.weight", var(f"{src}/ffn/linear_0/weight"), False
        yield f"{dst}.mlp.0.bias", var(f"{src}/ffn/linear_0/bias"), True
        yield f"{dst}.mlp.2.weight", var(f"{src}/ffn/linear_1/weight"), False
        yield f"{dst}.mlp.2.bias", var(f"{src}/ffn/linear_1/bias"), True

    for i in range(layer_count("encoder")):
        yield from block(f"encoder/layer_{i}", f"encoder.blocks.{i}", False)
    yield "encoder.ln_post.weight", var("encoder/layer_norm/gamma"), True
    yield "encoder.ln_post.bias", var("encoder/layer_norm/beta"), True

    yield "decoder.positional_embedding", var("decoder/position_encodings/encodings"), True
    yield "decoder.token_embedding.weight", var("decoder/embeddings/weight"), False
    for i in range(layer_count("decoder")):
        yield from block(f"decoder/layer_{i}", f"decoder.blocks.{i}", True)
    yield "decoder.ln.weight", var("decoder/layer_norm/gamma"), True
    yield "decoder.ln.bias", var("decoder/layer_norm/beta"), True


def hparams(v, n_vocab_file):
    def scalar(name):
        if name not in v:
            raise ConversionError(f"the model has no variable {name}")
        return int(v[name])

    embeddings = v.get("decoder/embeddings/weight")
    conv1 = v.get("encoder/conv1/weight")
    enc_pos = v.get("encoder/position_encodings/encodings")
    dec_pos = v.get("decoder/position_encodings/encodings")
    if embeddings is None or conv1 is None or enc_pos is None or dec_pos is None:
        raise ConversionError("the model lacks Whisper's embeddings, convolutions or position encodings")
    layers = lambda p: sum(1 for n in v if n.startswith(p) and n.endswith("/ffn/linear_0/weight"))
    h = {
        "n_vocab": embeddings.shape[0],
        "n_audio_ctx": enc_pos.shape[0],
        "n_audio_state": enc_pos.shape[1],
        "n_audio_head": scalar("encoder/num_heads"),
        "n_audio_layer": layers("encoder/layer_"),
        "n_text_ctx": dec_pos.shape[0],
        "n_text_state": dec_pos.shape[1],
        "n_text_head": scalar("decoder/num_heads"),
        "n_text_layer": layers("decoder/layer_"),
        "n_mels": conv1.shape[1],
        "ftype": 1,
    }
    if n_vocab_file != h["n_vocab"]:
        raise ConversionError(f"the vocabulary has {n_vocab_file} tokens, the model {h['n_vocab']}")
    return h


# --- Output -------------------------------------------------------------------------------------

def convert(model_dir, output):
    model_path = os.path.join(model_dir, "model.bin")
    vocab_path = os.path.join(model_dir, "vocabulary.txt")
    for p in (model_path, vocab_path):
        if not os.path.isfile(p):
            raise ConversionError(f"{p} does not exist")
    v = read_ct2_model(model_path)
    if any(n.endswith("_scale") for n in v):
        raise ConversionError("quantized CTranslate2 models (int8 with scales) are not supported")
    vocabulary = read_vocabulary(vocab_path)
    h = hparams(v, len(vocabulary))
    # whisper.cpp's own rule: a vocabulary of 51865 tokens or more is multilingual.
    tokens = plain_tokens(vocabulary, h["n_vocab"] >= 51865)

    tmp = output + ".part"
    try:
        write_ggml(tmp, v, h, tokens)
    except BaseException:
        if os.path.exists(tmp):
            os.remove(tmp)
        raise
    os.replace(tmp, output)
    return h


def write_ggml(path, v, h, tokens):
    with open(path, "wb") as out:
        out.write(struct.pack("<I", GGML_MAGIC))
        for key in ("n_vocab", "n_audio_ctx", "n_audio_state", "n_audio_head", "n_audio_layer", "n_text_ctx",
                    "n_text_state", "n_text_head", "n_text_layer", "n_mels", "ftype"):
            out.write(struct.pack("<i", h[key]))
        filters = mel_filters(h["n_mels"])
        out.write(struct.pack("<ii", *filters.shape))
        out.write(filters.astype("<f4").tobytes())
        out.write(struct.pack("<i", len(tokens)))
        for t in tokens:
            out.write(struct.pack("<i", len(t)))
            out.write(t)
        for name, array, keep_f32 in tensors(v):
            data = np.ascontiguousarray(array, dtype="<f4" if keep_f32 else "<f2")
            encoded = name.encode("utf-8")
            out.write(struct.pack("<iii", data.ndim, len(encoded), 0 if keep_f32 else 1))
            for dim in reversed(data.shape):
                out.write(struct.pack("<i", dim))
            out.write(encoded)
            out.write(data.tobytes())


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        h = convert(argv[1], argv[2])
    except (ConversionError, OSError, ValueError) as e:
        print(f"whisper_ct2_to_ggml: {e}", file=sys.stderr)
        return 1
    print(f"whisper_ct2_to_ggml: wrote {argv[2]} ({os.path.getsize(argv[2])} bytes, "
          f"{h['n_audio_layer']} encoder and {h['n_text_layer']} decoder layers, vocabulary {h['n_vocab']})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
