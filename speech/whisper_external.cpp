// The speech runner's external recogniser mode: a whisper command-line executable transcribes the
// decoded range and leaves an SRT file, which is read back into subtitle blocks.

#include <cstdio>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTextStream>
#include <QTime>

#include "speech/audio_decoding.h"
#include "model/global_constants.h"
#include "speech/whisper_bin_gpu_strategy.h"

namespace {

QSettings appSettings()
{
    return QSettings(GlobalConstants::ORGANIZATION_NAME, GlobalConstants::APPLICATION_NAME);
}

// SRT writes a comma before the milliseconds, so "00:01:02,500" gives 62500. Text that does not
// parse as such a time counts as 0.
qint64 srtMilliseconds(const QString &text)
{
    const QTime time = QTime::fromString(text.trimmed(), QStringLiteral("hh:mm:ss,zzz"));
    return time.isValid() ? time.msecsSinceStartOfDay() : 0;
}

} // namespace

void Whisper_bin_GPU_strategy::printLine(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    // Standard output is usually block-buffered when it is a pipe, so without the flush a parent
    // process would see the lines late.
    std::fflush(stdout);
}

// Common end of a run, with results or without. The folder goes first, so the SRT file must have
// been read before this is called.
void Whisper_bin_GPU_strategy::finishExternal(const QList<My_sub_ok> &blocks)
{
    tempDir.reset(); // removes the WAV and SRT files with their folder
    emit finished(blocks);
    emit updateUI();
}

// Prepares one run and starts the process without waiting for it: output is handled in
// onReadyReadStandardError and the result in onProcessFinished. A failure found before the start
// emits failed and then ends through finishExternal with an empty list, so listeners get finished
// as well.
void Whisper_bin_GPU_strategy::run_slots_del()
{
    // This check must come before tempDir is replaced: the assignment below deletes the previous
    // folder, which a running process would still be using.
    if (process->state() != QProcess::NotRunning) {
        qWarning() << "external recogniser already running";
        return;
    }
    tempDir = std::make_unique<QTemporaryDir>();
    const QString wavPath = tempDir->path() + QStringLiteral("/test.wav");
    outputBase = tempDir->path() + QStringLiteral("/test");
    qDebug() << "临时文件夹" << tempDir->path();

    // Both executables must be present, whichever of them the setting selects further down.
    if (!QFileInfo(gpuExePath).isFile() || !QFileInfo(cpuExePath).isFile()) {
        emit failed(tr("音频识别核心文件丢失"));
        finishExternal({});
        return;
    }

    const AudioDecodeResult decoded = decodeAudioTrackChecked(mediaPath, startMs, endMs, wavPath);
    // No samples and no error text means that decoding worked but the range held no audio, which
    // gets a message of its own.
    if (decoded.samples.empty() || !decoded.errorText.isEmpty()) {
        emit failed(decoded.errorText.isEmpty() ? tr("所选时间范围内没有声音")
                                                : tr("音频解码失败: %1").arg(decoded.errorText));
        finishExternal({});
        return;
    }

    QString program;
    QStringList arguments;
    // The GPU program is the default when the setting was never saved.
    if (appSettings().value(GlobalConstants::WHISPER_IS_RUN_GPU_KEY, true).toBool()) {
        program = gpuExePath;
        arguments << QStringLiteral("--model") << modelPath;
        if (language != QLatin1String("auto")) {
            arguments << QStringLiteral("-l") << language;
            // "zh" covers both Chinese scripts. The prompt, a sentence in simplified characters
            // followed by the media file's base name, steers whisper towards simplified output.
            if (language == QLatin1String("zh"))
                arguments << QStringLiteral("--prompt")
                          << QStringLiteral("这是一个简体中文的视频") + QFileInfo(mediaPath).baseName();
        }
        arguments << QStringLiteral("--file") << wavPath << QStringLiteral("-osrt") << outputBase;
    } else {
        program = cpuExePath;
        arguments << QStringLiteral("-pp") << QStringLiteral("--model") << modelPath << QStringLiteral("-l") << language
                  << QStringLiteral("--file") << wavPath << QStringLiteral("-osrt") << QStringLiteral("-of")
                  << outputBase;
    }
    qDebug() << program << arguments;
    printLine(program + QLatin1Char(',') + arguments.join(QLatin1Char(',')));
    // The arguments go as a list and not through a shell, so paths with spaces need no quoting.
    process->start(program, arguments, QIODevice::ReadWrite);
}

// Drains both output channels and derives the progress from them: first from percentages on the
// error channel, then from time stamps on the standard one. When one call finds both, the time
// stamp wins because it is stored last.
void Whisper_bin_GPU_strategy::onReadyReadStandardError()
{
    // The method goes on after the kill, so output that has already arrived is still read and
    // logged.
    if (stopRequested() && process->state() != QProcess::NotRunning)
        process->kill();

    const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(process->readAllStandardError());
    qDebug() << "正常输出:" << out;
    qDebug() << "错误输出:" << err;
    printLine(out);
    printLine(err);

    static const QRegularExpression progressPattern(QStringLiteral("whisper_full: progress =\\s*(\\d+)%"));
    for (auto it = progressPattern.globalMatch(err); it.hasNext();) {
        bool ok = false;
        const int percent = it.next().captured(1).toInt(&ok);
        if (ok)
            qDebug() << "进度：" << percent;
        // A line ending in "progress = 45%" stores 0.45. The pointer may be null, in which case
        // the value is only logged.
        if (progress)
            *progress = float(ok ? percent : 0) / 100.0f;
    }

    // Console time stamps have a dot before the milliseconds, unlike those in the SRT file. Of
    // several matches the last one counts, as it is the furthest point reached.
    static const QRegularExpression timePattern(QStringLiteral("\\d{2}:\\d{2}:\\d{2}\\.\\d{3}"));
    QString lastStamp;
    for (auto it = timePattern.globalMatch(out); it.hasNext();)
        lastStamp = it.next().captured(0);
    const qint64 rangeLength = endMs - startMs;
    if (!lastStamp.isEmpty() && rangeLength > 0) {
        const QTime time = QTime::fromString(lastStamp, QStringLiteral("hh:mm:ss.zzz"));
        const qint64 t = time.isValid() ? time.msecsSinceStartOfDay() : 0;
        // The stamp is measured against the length of the range: for 60000 to 180000 ms, a stamp
        // of 00:00:30.000 gives 30000 / 120000 = 0.25. The check above keeps an empty range from
        // dividing by zero.
        const float value = float(double(t) / double(rangeLength));
        if (progress)
            *progress = value;
        qDebug() << "Last Timestamp:" << value << t << rangeLength << lastStamp;
    }

    static const QRegularExpression errorPattern(QStringLiteral("failed to load the model: [^\\r\\n]*"));
    QString errors;
    for (auto it = errorPattern.globalMatch(err); it.hasNext();)
        errors += it.next().captured(0) + QLatin1Char('\n');
    // All matches of one call go out in a single failed signal. The run is not ended here;
    // finishExternal is left to onProcessFinished.
    if (!errors.isEmpty()) {
        printLine(QStringLiteral("有错误信息：") + errors);
        emit failed(errors);
    }
}

void Whisper_bin_GPU_strategy::onProcessFinished()
{
    qDebug() << "进程完成" << outputBase;
    // Read before finishExternal, which removes the file. If the process left no SRT file the list
    // is empty, and finished is emitted all the same.
    const QList<My_sub_ok> blocks = readSrtResult(outputBase + QStringLiteral(".srt"));
    finishExternal(blocks);
}

// Reads cues leniently: a line of digits opens one, the next line must hold the two times, and
// text follows up to a blank line. Lines that do not fit are skipped without failing the whole
// file.
QList<My_sub_ok> Whisper_bin_GPU_strategy::readSrtResult(const QString &srtPath)
{
    QList<My_sub_ok> list;
    QFile file(srtPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Failed to open the file:" << srtPath;
        return list;
    }
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QSettings settings = appSettings();
    const bool splitLines = settings.value(GlobalConstants::WHISPER_IS_MAX_LEN_KEY, false).toBool();
    const int maxLen = settings.value(GlobalConstants::WHISPER_MAX_LEN_NUM_KEY, 10).toInt();

    static const QRegularExpression integerPattern(QStringLiteral("^\\d+$"));
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || !integerPattern.match(line).hasMatch())
            continue;
        const QStringList times = in.readLine().trimmed().split(QStringLiteral(" --> "));
        if (times.size() != 2)
            continue;
        const qint64 start = srtMilliseconds(times[0]);
        const qint64 end = srtMilliseconds(times[1]);
        QString text;
        // The end of the file closes a cue too, so the last one needs no blank line after it.
        while (!in.atEnd()) {
            const QString textLine = in.readLine().trimmed();
            if (textLine.isEmpty())
                break;
            text += textLine + QLatin1Char('\n');
        }
        if (splitLines) {
            for (const My_sub_ok &block : splitLongText(maxLen, int(start), int(end), text.trimmed()))
                if (!block.text.isEmpty())
                    list.append(block);
        } else {
            My_sub_ok block;
            block.intime = start;
            block.outtime = end;
            block.text = text.trimmed();
            list.append(block);
        }
    }
    file.close();

    // Removes a cue that repeats the one before it within 699 ms. With an end at 1000, a repeat
    // starting at 1500 goes and one starting at 1700 stays; overlapping cues give a negative gap
    // and count as close. The index stays put after a removal, so that the next cue is compared
    // with the same block.
    for (int i = 0; list.size() >= 2 && i < list.size() - 1;) {
        if (list[i].text == list[i + 1].text && list[i + 1].intime - list[i].outtime <= 699) {
            qDebug() << "删除下一个元素,一样" << list[i] << list[i + 1];
            list.removeAt(i + 1);
        } else {
            ++i;
        }
    }
    return list;
}

// Fills lines greedily with whole words and shares the time out by character count. With maxLen
// 10, "hello brave world" (17 characters) over 0 to 1700 ms gives "hello" 0 to 600, "brave" 600 to
// 1200 and "world" 1200 to 1700. Words are never cut, so text without spaces stays in one piece
// however long it is.
QList<My_sub_ok> Whisper_bin_GPU_strategy::splitLongText(int maxLen, int startMs, int endMs, const QString &text)
{
    QList<My_sub_ok> blocks;
    const QStringList words = text.split(QLatin1Char(' '));
    const qint64 span = qint64(endMs) - startMs;
    const qint64 length = text.size();
    QString line;
    qint64 pos = 0;
    qint64 lineStart = startMs;
    for (const QString &word : words) {
        if (pos + word.size() <= maxLen) {
            line += word + QLatin1Char(' ');
            pos += word.size() + 1;
        } else {
            My_sub_ok block;
            block.intime = lineStart;
            // pos includes the space after each word. The product is formed in 64 bits before the
            // division, to keep precision; the length check covers empty text.
            block.outtime = lineStart + (length > 0 ? pos * span / length : 0);
            block.text = line.trimmed();
            blocks.append(block);
            lineStart = block.outtime;
            line = word + QLatin1Char(' ');
            pos = word.size() + 1;
        }
    }
    My_sub_ok last;
    last.intime = lineStart;
    // The last piece takes the cue's own end, so rounding in the shares above leaves no gap.
    last.outtime = endMs;
    last.text = line.trimmed();
    blocks.append(last);
    return blocks;
}
