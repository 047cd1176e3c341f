/*
 * Picks the whisper model file that a job uses and explains why such a file cannot be loaded. A
 * chosen path is taken as it is, and otherwise the first installed built-in model steps in.
 * inspect() walks through the file with Reader, jumping over the weights, and sorts what it finds
 * into a Problem, which loadFailure() turns into a message with a remedy. Nothing is cached, so
 * each call looks at the disk again.
 */
#include "speech/whisper_model_file.h"

#include "model/app_paths.h"
#include "model/global_constants.h"

#include <ggml.h>

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// Compared with a little-endian read, so the file itself begins with the bytes 6c 6d 67 67.
constexpr quint32 kGgmlMagic = 0x67676d6c;

// Sequential little-endian reads that remember whether the file ran out.
class Reader
{
public:
    explicit Reader(QFile &file) : m_file(file) {}
    bool ok() const { return m_ok; }
    // Once a read has failed, later calls return 0 without touching the file. A caller can
    // therefore read several values in a row and check ok() once before relying on them.
    qint32 int32()
    {
        char b[4] = {};
        if (m_ok && m_file.read(b, 4) != 4)
            m_ok = false;
        qint32 v = 0;
        std::memcpy(&v, b, 4);
        return v;
    }
    void skip(qint64 n)
    {
        if (!m_ok)
            return;
        // The size has to be compared here because QFile can seek past the end without failing,
        // which would hide a cut-off file.
        if (n < 0 || m_file.pos() + n > m_file.size())
            m_ok = false;
        else
            m_file.seek(m_file.pos() + n);
    }
    bool atEnd() const { return m_file.pos() >= m_file.size(); }

private:
    QFile &m_file;
    bool m_ok = true;
};

} // namespace

QString WhisperModelFile::builtInFolder()
{
    return AppPaths::resourcePath(QStringLiteral("models/whisper"));
}

QStringList WhisperModelFile::builtInModels()
{
    QStringList found;
    // The order matters: defaultModel() takes the first one found.
    for (const char *name : {"ggml-base.bin", "ggml-tiny.en.bin"}) {
        const QString path = builtInFolder() + QLatin1Char('/') + QLatin1String(name);
        if (QFileInfo(path).isFile())
            found << path;
    }
    return found;
}

QString WhisperModelFile::defaultModel()
{
    const QStringList models = builtInModels();
    return models.isEmpty() ? QString() : models.first();
}

QString WhisperModelFile::modelInUse(const QSettings &settings)
{
    const QString chosen = settings.value(GlobalConstants::WHISPER_MODEL_SELECTION_NAME_KEY).toString();
    return chosen.isEmpty() ? defaultModel() : chosen;
}

WhisperModelFile::Problem WhisperModelFile::inspect(const QString &path, qint64 *endsAt)
{
    if (path.isEmpty())
        return Problem::NotChosen;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        return Problem::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Problem::Unreadable;
    // Set before the content checks, so that loadFailure() can state the size of an incomplete
    // file.
    if (endsAt)
        *endsAt = file.size();
    Reader in(file);
    if (file.size() < 4 || quint32(in.int32()) != kGgmlMagic)
        return Problem::NotWhisper;
    qint32 h[11];
    for (qint32 &v : h)
        v = in.int32();
    if (!in.ok())
        return Problem::Truncated;
    // The header follows whisper.cpp's order: vocabulary size at 0, audio state at 2, audio layers
    // at 4, text layers at 8, mel bands at 9.
    const qint32 nAudioLayer = h[4], nTextLayer = h[8];
    if (h[0] <= 0 || h[2] <= 0 || h[9] <= 0 || nAudioLayer <= 0 || nTextLayer <= 0 || nAudioLayer > 1000
        || nTextLayer > 1000)
        return Problem::NotWhisper;
    const qint32 nMel = in.int32(), nFft = in.int32();
    // The ok() test lets a file that ends here fall through to Truncated below instead of being
    // called a foreign format. The product is taken in 64 bits so that it cannot overflow before
    // it is compared.
    if (in.ok() && (nMel < 0 || nFft < 0 || qint64(nMel) * nFft > (1 << 24)))
        return Problem::NotWhisper;
    in.skip(qint64(nMel) * nFft * 4);
    const qint32 tokens = in.int32();
    if (in.ok() && (tokens < 0 || tokens > 1000000))
        return Problem::NotWhisper;
    // Each vocabulary entry is a length followed by that many bytes. Read as unsigned, a negative
    // length becomes a huge one that runs past the end, rather than a step backwards.
    for (qint32 i = 0; i < tokens && in.ok(); ++i)
        in.skip(quint32(in.int32()));
    if (!in.ok())
        return Problem::Truncated;
    // whisper.cpp's tensors: 7 of the encoder and 15 per encoder layer, 4 of the decoder and 24 per
    // decoder layer (self and cross attention).
    const qint64 expected = 7 + 15LL * nAudioLayer + 4 + 24LL * nTextLayer;
    qint64 tensors = 0;
    while (!in.atEnd()) {
        const qint32 dims = in.int32(), nameLength = in.int32(), type = in.int32();
        if (!in.ok())
            return Problem::Truncated;
        // The type must be checked before ggml is asked about it, and a block size of 0 would
        // divide by zero below.
        if (dims < 1 || dims > 4 || nameLength <= 0 || nameLength > 4096 || type < 0 || type >= GGML_TYPE_COUNT
            || ggml_blck_size(ggml_type(type)) <= 0)
            return Problem::NotWhisper;
        qint64 elements = 1;
        for (qint32 d = 0; d < dims; ++d) {
            const qint32 n = in.int32();
            // A failed read also gives 0, so ok() decides between a short file and a bad
            // dimension.
            if (n <= 0)
                return in.ok() ? Problem::NotWhisper : Problem::Truncated;
            elements *= n;
        }
        in.skip(nameLength);
        // Quantised types store elements in blocks: with 32 elements per 18-byte block, 64
        // elements take 64 * 18 / 32 = 36 bytes. Multiplying first keeps the division from losing
        // part of a block.
        in.skip(elements * qint64(ggml_type_size(ggml_type(type))) / ggml_blck_size(ggml_type(type)));
        if (!in.ok())
            return Problem::Truncated;
        ++tensors;
    }
    // A file cut exactly between two tensors reads without error, and only the count reveals it.
    // With 6 audio and 6 text layers, 7 + 90 + 4 + 144 = 245 tensors are expected.
    return tensors < expected ? Problem::Truncated : Problem::None;
}

QString WhisperModelFile::loadFailure(const QString &path)
{
    qint64 size = 0;
    QString what;
    switch (inspect(path, &size)) {
    case Problem::NotChosen:
        return tr("没有语音识别模型：在设置的 Whisper 页选择模型文件（WhisperSetting/model_selection_name），"
                  "或运行 scripts/setup 安装自带模型（%1）")
            .arg(builtInFolder());
    case Problem::Missing:
        what = tr("语音识别模型文件不存在：%1").arg(path);
        break;
    case Problem::Unreadable:
        what = tr("无法读取语音识别模型文件：%1").arg(path);
        break;
    case Problem::NotWhisper:
        what = tr("不是 whisper 模型文件（ggml）：%1").arg(path);
        break;
    case Problem::Truncated:
        // The path is filled in last, so a percent sign in it is not taken for a placeholder.
        what = tr("whisper 模型文件不完整（只有 %1 字节）：%2").arg(size).arg(path);
        break;
    // A complete layout leaves only whisper.cpp's own refusal to report.
    case Problem::None:
    case Problem::Unloadable:
        what = tr("whisper.cpp 无法加载模型文件：%1").arg(path);
        break;
    }
    return what + QLatin1Char('\n')
        + tr("在设置的 Whisper 页选择另一个模型文件（WhisperSetting/model_selection_name），"
             "或运行 scripts/setup 重新安装自带模型（%1）")
              .arg(builtInFolder());
}

QString WhisperModelFile::englishOnlyNote(const QString &path, const QString &asked)
{
    return tr("模型 %1 只识别英语：按英语识别（要求的语言：%2）").arg(QFileInfo(path).fileName(), asked);
}
