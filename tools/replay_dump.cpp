// Replays a raw frame dump through the subtitle post-filter and prints the blocks on standard
// output; the filter's diagnostics go to standard error.

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>

#include "model/raw_sub_dump.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    QTextStream err(stderr);
    if (args.size() > 2 || (args.size() == 2 && (args.at(1) == "-h" || args.at(1) == "--help"))) {
        err << "usage: lqx_replay [dump file]\n"
            << "  default dump file: " << RawSubDump::defaultPath() << "\n";
        return 2;
    }
    const QString path = args.size() == 2 ? args.at(1) : RawSubDump::defaultPath();
    QString error;
    const QList<My_sub> frames = RawSubDump::load(path, &error);
    if (frames.isEmpty()) {
        err << "lqx_replay: " << (error.isEmpty() ? QStringLiteral("no frames in %1").arg(path) : error) << "\n";
        return 1;
    }
    const QList<My_sub_ok> blocks = RawSubDump::replay(frames);
    QTextStream out(stdout);
    out << RawSubDump::formatBlocks(blocks);
    return 0;
}
