#include <QApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    qDebug() << "开始";
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral("2.9"));
    return 0;
}
