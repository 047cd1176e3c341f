// Cost of building an engine registry (every job and every model settings page builds one) and
// of naming its languages for display (the editor and the settings pages ask on every fill).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <cstdio>

#include "model/al_language.h"
#include "model/text_codec.h"
#include "ocr/identification_engine.h"

namespace {

template <typename F>
double microsecondsPerCall(int calls, F &&f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < calls; ++i)
        f();
    return double(timer.nsecsElapsed()) / 1000.0 / calls;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The descriptors log two lines each; keep them out of the figures.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));

    const double build = microsecondsPerCall(500, [] { MyIdentification_engine registry; });

    MyIdentification_engine registry;
    registry.setCurrentEngine(EngineId::Whisper);
    qsizetype sink = 0;
    const double whisperList = microsecondsPerCall(500, [&] { sink += registry.languageList().size(); });
    registry.setCurrentEngine(EngineId::SystemOcr);
    const double systemList = microsecondsPerCall(500, [&] { sink += registry.languageList().size(); });

    const std::wstring path(4096, L'视');
    const double convert = microsecondsPerCall(2000, [&] { sink += qsizetype(wstringToUtf8(path).size()); });

    Al_LanguageInfo *catalogue = Al_LanguageInfo::instance();
    const double lookup = microsecondsPerCall(20000, [&] { sink += catalogue->findByCode(QStringLiteral("ko")).id; });

    std::printf("registry construction:         %8.1f us\n", build);
    std::printf("whisper languageList (101):    %8.1f us\n", whisperList);
    std::printf("system OCR languageList:       %8.1f us\n", systemList);
    std::printf("wstringToUtf8, 4096 chars:     %8.1f us\n", convert);
    std::printf("findByCode (catalogue):        %8.3f us\n", lookup);
    return sink == 0;
}
