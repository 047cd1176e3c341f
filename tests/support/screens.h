#pragma once
// Pictures of windows and dialogs for scripts/screens: each screens program builds its windows in a
// realistic state and saves them with Screens::save, which fails on a picture that came out blank.
// A program built a second time with LQX_SCREENS_IN_ENGLISH renders the same windows in English: the
// English translation is installed as the application starts, and every picture is named
// "en_<name>".
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <QTranslator>
#include <QWidget>

#include "app/widget_prompts.h"

namespace Screens {

// Where the pictures go: $LQX_SCREENS_DIR, else screens/ in the working folder.
inline QString outputDir()
{
    QString dir = qEnvironmentVariable("LQX_SCREENS_DIR");
    if (dir.isEmpty())
        dir = QDir::current().absoluteFilePath(QStringLiteral("screens"));
    QDir().mkpath(dir);
    return dir;
}

// The file name of a picture: "en_<name>" in the English build.
inline QString pictureName(const QString &name)
{
#ifdef LQX_SCREENS_IN_ENGLISH
    return QStringLiteral("en_") + name;
#else
    return name;
#endif
}

#ifdef LQX_SCREENS_IN_ENGLISH
inline void installEnglishAtStart()
{
    static QTranslator translator;
    if (!translator.load(QStringLiteral(":/new/i18n/Translation_en.qm")) || !QCoreApplication::installTranslator(&translator))
        qFatal("screens: the English translation cannot be installed");
}
Q_COREAPP_STARTUP_FUNCTION(installEnglishAtStart)
#endif

// A picture is blank when it holds (almost) a single colour.
inline bool isBlank(const QImage &image)
{
    if (image.isNull() || image.width() < 2 || image.height() < 2)
        return true;
    QSet<QRgb> colours;
    const int stepX = qMax(1, image.width() / 200), stepY = qMax(1, image.height() / 200);
    for (int y = 0; y < image.height(); y += stepY)
        for (int x = 0; x < image.width(); x += stepX) {
            colours.insert(image.pixel(x, y));
            if (colours.size() > 3)
                return false;
        }
    return true;
}

// Shows the widget (offscreen), lets it lay out and paint, and saves it as <name>.png.
// False (with a warning) when the picture cannot be written or is blank.
inline bool save(QWidget *widget, const QString &name)
{
    if (!widget->isVisible())
        widget->show();
    widget->raise();
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
    const QImage image = widget->grab().toImage();
    const QString path = QDir(outputDir()).absoluteFilePath(pictureName(name) + QStringLiteral(".png"));
    if (!image.save(path)) {
        qWarning("screens: cannot write %s", qPrintable(path));
        return false;
    }
    if (isBlank(image)) {
        qWarning("screens: %s is blank", qPrintable(path));
        return false;
    }
    return true;
}

// The message box that a prompt shows, saved as <name>.png.
inline bool saveBox(const PromptRequest &request, const QString &name)
{
    QMessageBox *box = Prompts::makeBox(request);
    const bool ok = save(box, name);
    delete box;
    return ok;
}

// A prompt handler for screens programs: saves every box asked for under the next name of `names`
// (or "<prefix>_box_N") and answers with `answer`.
class CapturingHandler : public PromptHandler
{
public:
    explicit CapturingHandler(QString prefix) : m_prefix(std::move(prefix)) {}
    bool answer = false;
    QStringList names;
    bool allSaved = true;
    QStringList choices;

    bool ask(const PromptRequest &r) override
    {
        const QString name = names.isEmpty() ? QStringLiteral("%1_box_%2").arg(m_prefix).arg(++m_count)
                                             : names.takeFirst();
        allSaved = saveBox(r, name) && allSaved;
        return answer;
    }
    QStringList choosePaths(const FileRequest &) override { return choices; }

private:
    QString m_prefix;
    int m_count = 0;
};

} // namespace Screens
