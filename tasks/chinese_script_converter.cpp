/*
 * Converts traditional Chinese to simplified through a single OpenCC converter that stays until
 * the process ends. Both public functions obtain it from instance(), which publishes it only when
 * complete, so a failed attempt leaves nothing behind.
 */
#include "tasks/chinese_script_converter.h"

#include "model/app_paths.h"

#include <QDebug>
#include <QString>

#include <exception>
#include <iostream>
#include <memory>

#include <opencc/SimpleConverter.hpp>

namespace {
ChineseScriptConverter *g_instance = nullptr;
}

ChineseScriptConverter *ChineseScriptConverter::instance()
{
    if (g_instance)
        return g_instance;
    const QString folder = AppPaths::resourcePath(QStringLiteral("models/OpenCCData")) + QLatin1Char('/');
    // Local owners until both directions have loaded and run once: an exception at any point frees
    // whatever was made.
    std::unique_ptr<opencc::SimpleConverter> s2t, t2s;
    try {
        s2t = std::make_unique<opencc::SimpleConverter>((folder + QStringLiteral("s2t.json")).toUtf8().toStdString());
        t2s = std::make_unique<opencc::SimpleConverter>((folder + QStringLiteral("t2s.json")).toUtf8().toStdString());
        // Warm-up: both directions once, so that the first real conversion is quick.
        std::cout << s2t->Convert("汉字") << t2s->Convert("漢字");
        std::cout.flush();
    } catch (const std::exception &e) {
        qWarning() << "Chinese script converter unavailable:" << e.what() << "in" << folder;
        return nullptr;
    } catch (...) {
        qWarning() << "Chinese script converter unavailable in" << folder;
        return nullptr;
    }
    auto *made = new ChineseScriptConverter;
    // From here the raw pointers own the converters.
    made->s2t = s2t.release();
    made->t2s = t2s.release();
    g_instance = made;
    return g_instance;
}

bool ChineseScriptConverter::isAvailable()
{
    return instance() != nullptr;
}

std::wstring ChineseScriptConverter::toSimplified(const std::wstring &text)
{
    ChineseScriptConverter *converter = instance();
    if (!converter)
        return text;
    // The cast needs a 32-bit wchar_t, as on macOS and Linux.
    const QString source = QString::fromUcs4(reinterpret_cast<const char32_t *>(text.data()), qsizetype(text.size()));
    std::string converted;
    try {
        converted = converter->t2s->Convert(source.toUtf8().toStdString());
    } catch (const std::exception &e) {
        qWarning() << "Chinese script conversion failed:" << e.what();
        return text;
    }
    // toUcs4 joins surrogate pairs, so a rare character outside the basic plane still becomes one
    // wide character.
    const QList<uint> codePoints = QString::fromUtf8(converted.data(), qsizetype(converted.size())).toUcs4();
    return std::wstring(codePoints.begin(), codePoints.end());
}
