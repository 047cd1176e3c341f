/*
 * Keeps the raw frames of a run on disk and feeds them back through the post-filter. save() and
 * load() are two halves of one binary format, so a change to the record layout or stream settings
 * on one side needs the same on the other. Both replay() forms end in PostFilter::processTextV2,
 * and clockText() supplies the times for the log and for formatBlocks().
 */
#include "model/raw_sub_dump.h"

#include <QDataStream>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "model/post_filter.h"

namespace RawSubDump {

namespace {

QString clockText(qint64 ms)
{
    // The sign is taken off first because / and % keep it and would put a minus into the fields:
    // -1500 gives -00:00:01,500.
    const char *sign = ms < 0 ? "-" : "";
    if (ms < 0)
        ms = -ms;
    // Hours are not wrapped at 24: 90000000 gives 25:00:00,000.
    return QString::asprintf("%s%02lld:%02lld:%02lld,%03lld", sign, ms / 3600000, (ms / 60000) % 60,
                             (ms / 1000) % 60, ms % 1000);
}

} // namespace

QString defaultPath()
{
    return QDir::homePath() + QStringLiteral("/Documents/LQXOCR_Debug/debug_raw_sub.dat");
}

bool save(const QList<My_sub> &frames, QString &path)
{
    // This changes the caller's own string, which then names the target even when saving fails.
    if (path.isEmpty())
        path = defaultPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        qDebug() << "保存原始数据失败:" << path << "无法创建文件夹" << folder
                 << "请检查是否有写入文稿(Documents)文件夹的权限";
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qDebug() << "保存原始数据失败:" << path << file.errorString()
                 << "请检查是否有写入文稿(Documents)文件夹的权限";
        return false;
    }
    QDataStream out(&file);
    out << qint32(frames.size());
    for (const My_sub &frame : frames)
        out << frame;
    // QSaveFile replaces the target only in commit(). A stream error skips the commit, so an
    // earlier dump stays as it was.
    if (out.status() != QDataStream::Ok || !file.commit()) {
        qDebug() << "保存原始数据失败:" << path << file.errorString()
                 << "请检查是否有写入文稿(Documents)文件夹的权限";
        return false;
    }
    qDebug() << "保存原始数据成功:" << path << "数量:" << frames.size();
    return true;
}

QList<My_sub> load(const QString &path, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return QList<My_sub>();
    };
    if (!QFileInfo::exists(path)) {
        qDebug() << "原始数据文件还不存在:" << path;
        return fail(QStringLiteral("file does not exist: %1").arg(path));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "读取原始数据失败:" << path << file.errorString();
        return fail(file.errorString());
    }
    QDataStream in(&file);
    QList<My_sub> frames;
    in >> frames;
    if (in.status() != QDataStream::Ok) {
        qDebug() << "读取原始数据失败:" << path << "文件已损坏或不完整";
        return fail(QStringLiteral("damaged or truncated file: %1").arg(path));
    }
    // An empty list with an empty error therefore means a readable file that holds no frames.
    if (error)
        error->clear();
    qDebug() << "读取原始数据成功:" << path << "数量:" << frames.size();
    return frames;
}

QList<My_sub_ok> replay(const QString &path)
{
    // A failed load arrives as an empty list and ends in the abort branch of the other overload.
    return replay(load(path));
}

QList<My_sub_ok> replay(const QList<My_sub> &frames)
{
    if (frames.isEmpty()) {
        qDebug() << "Abort: No raw data found.";
        return {};
    }
    for (const My_sub &frame : frames)
        qDebug() << frame.time << frame.text_list << frame.rect_list;
    const QList<My_sub_ok> blocks = PostFilter::processTextV2(frames);
    for (int i = 0; i < blocks.size(); ++i)
        qDebug().noquote() << i + 1 << clockText(blocks.at(i).intime) << "-->" << clockText(blocks.at(i).outtime)
                           << blocks.at(i).text;
    return blocks;
}

// Numbers start at 1 and a blank line follows every entry, the last one included.
QString formatBlocks(const QList<My_sub_ok> &blocks)
{
    QString out;
    for (int i = 0; i < blocks.size(); ++i) {
        const My_sub_ok &b = blocks.at(i);
        out += QString::number(i + 1) + QLatin1Char('\n');
        out += clockText(b.intime) + QStringLiteral(" --> ") + clockText(b.outtime) + QLatin1Char('\n');
        out += b.text + QStringLiteral("\n\n");
    }
    return out;
}

} // namespace RawSubDump
