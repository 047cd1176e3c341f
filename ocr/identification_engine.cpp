/*
 * Describes the recognition engines and keeps the choice among them. Each registry creates its own
 * three descriptors; the two optical ones build on the whisper descriptor and replace its name,
 * languages, id, icon and kind. Queries go through engine(), which finds a descriptor by id, and
 * then read that descriptor's language list. setCurrentEngine has to come before setLanguage,
 * languageList and codeForNumber, because these consult the engine current at the time of the
 * call.
 */
#include "ocr/identification_engine.h"

#include "ocr/apple_vision_ocr.h"
#include "model/speech_languages.h"

#include <QDebug>
#include <QImageReader>

#include <algorithm>

namespace {

const QString kWaveformIcon = QStringLiteral(":/new/1_1image/Resource/image/iconsetUI/1.1/waveform.svg");
const QString kPhotoIcon = QStringLiteral(":/new/1_1image/Resource/image/iconsetUI/1.1/photo.fill.svg");

// The icons are compiled into the program and never change: each is read once per process and
// shared by every descriptor (never destroyed, so that no icon outlives its engine at exit).
const QIcon &waveformIcon()
{
    static const QIcon *icon = new QIcon(kWaveformIcon);
    return *icon;
}

const QIcon &photoIcon()
{
    static const QIcon *icon = new QIcon(kPhotoIcon);
    return *icon;
}

// Pixel size of the waveform image, read without rendering it (safe off the GUI thread).
QSize waveformImageSize()
{
    static const QSize size = QImageReader(kWaveformIcon).size();
    return size;
}

// Whisper's languages ordered by number: "auto" (-1) first, then 0..99. Built once; descriptors
// share the list until they change their own copy.
QList<MyEngineLanguage> buildWhisperLanguages()
{
    QList<MyEngineLanguage> list;
    const SpeechLanguageTable &table = speechLanguageTable();
    list.reserve(int(table.size()));
    for (const auto &[code, row] : table)
        list.append({QString::fromStdString(code), row.first, QString::fromStdString(row.second)});
    // The table is iterated in its own order, so sorting by number is what brings "auto" (-1) to
    // the front. Entries with equal numbers would keep their table order.
    std::stable_sort(list.begin(), list.end(),
                     [](const MyEngineLanguage &a, const MyEngineLanguage &b) { return a.number < b.number; });
    return list;
}

const QList<MyEngineLanguage> &whisperLanguages()
{
    static const QList<MyEngineLanguage> list = buildWhisperLanguages();
    return list;
}

} // namespace

// ---------------------------------------------------------------------------------------------

MyWhisperUtils::MyWhisperUtils(QObject *parent)
    : QObject(parent)
    , languages(whisperLanguages())
    , displayName(tr("Whisper模型CPU+GPU(声学识别)"))
    , engineId(EngineId::Whisper)
    , icon(waveformIcon())
    , recognitionKind(RecognitionKind::Acoustic)
{
    qDebug() << "iconnew " << waveformImageSize();
    qDebug() << "加载icon";
}

QStringList MyWhisperUtils::languageNames() const
{
    QStringList names;
    for (const MyEngineLanguage &language : languages)
        names << language.displayName;
    return names;
}

QStringList MyWhisperUtils::languageCodes() const
{
    QStringList codes;
    for (const MyEngineLanguage &language : languages)
        codes << language.code;
    return codes;
}

// Numbers mean different things per engine: -1 finds "auto" for whisper, while for the system OCR
// n is a list position. The fallback "en" is returned even if the list lacks it.
QString MyWhisperUtils::codeForNumber(int n) const
{
    for (const MyEngineLanguage &language : languages) {
        if (language.number == n)
            return language.code;
    }
    return QStringLiteral("en");
}

// The comparison is exact, so "zh" does not find "zh-Hans". The fallback is the bare code, not a
// display name.
QString MyWhisperUtils::nameForCode(const QString &code) const
{
    for (const MyEngineLanguage &language : languages) {
        if (language.code == code)
            return language.displayName;
    }
    return QStringLiteral("en");
}

int MyWhisperUtils::numberForCode(const QString &code) const
{
    for (const MyEngineLanguage &language : languages) {
        if (language.code == code)
            return language.number;
    }
    // 0 is also a genuine number, for instance that of the first system OCR language, so it does
    // not tell a caller that the code was missing.
    return 0;
}

MyEngineInfo MyWhisperUtils::engineInfo() const
{
    return {displayName, engineId, icon};
}

// PaddleOCR inherits this; there 0 is both the position and the number of its single entry.
int MyWhisperUtils::defaultLanguageIndex() const
{
    return 0;
}

// ---------------------------------------------------------------------------------------------

MyAppleOCRUtils::MyAppleOCRUtils(QObject *parent)
    : MyWhisperUtils(parent)
{
    displayName = tr("AppleOCR(光学识别)");
    // The base constructor has filled in whisper's languages. Clearing affects this descriptor's
    // copy only, not the shared list.
    languages.clear();
    const QStringList codes = AppleVisionOCR::supportedLanguages();
    // Number and position coincide, so the index from defaultLanguageIndex() can be passed to
    // codeForNumber(). The code serves as display name until languageList() supplies a readable
    // one.
    for (int i = 0; i < codes.size(); ++i)
        languages.append({codes.at(i), i, codes.at(i)});
    engineId = EngineId::SystemOcr;
    icon = photoIcon();
    recognitionKind = RecognitionKind::Optical;
}

int MyAppleOCRUtils::defaultLanguageIndex() const
{
    // The locale is asked for on each call, not remembered from construction.
    return defaultLanguageIndexFor(AppleVisionOCR::currentLanguageCode(), languages);
}

int MyAppleOCRUtils::defaultLanguageIndexFor(const QString &localeLanguage, const QList<MyEngineLanguage> &languages)
{
    for (int i = 0; i < languages.size(); ++i) {
        const QString &code = languages.at(i).code;
        const QStringList parts = code.split(QLatin1Char('-'), Qt::SkipEmptyParts);
        // With locale "zh" and the codes "en-US", "zh-Hans", "zh-Hant", the keys are "en", "zh",
        // "zh" and the result is 1: the first match wins, so list order matters. A code without a
        // second part is compared whole. localeLanguage must be a primary code, as "zh-Hans" would
        // not match the key "zh".
        const QString key = parts.size() >= 2 ? parts.first() : code;
        if (key == localeLanguage)
            return i;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

MyPPOCRUtils::MyPPOCRUtils(QObject *parent)
    : MyWhisperUtils(parent)
{
    displayName = tr("PaddleOCR(光学识别)");
    languages = {{QStringLiteral("other"), 0, tr("跟模型相关")}};
    engineId = EngineId::PaddleOcr;
    icon = photoIcon();
    recognitionKind = RecognitionKind::Optical;
}

// ---------------------------------------------------------------------------------------------

MyIdentification_engine::MyIdentification_engine(QObject *parent)
    : QObject(parent)
{
    // The registry is the parent and deletes the descriptors with itself, so pointers from
    // engine() must not outlive it.
    engines.append(new MyWhisperUtils(this));
    engines.append(new MyPPOCRUtils(this));
    engines.append(new MyAppleOCRUtils(this));
}

MyWhisperUtils *MyIdentification_engine::engine(int id) const
{
    for (MyWhisperUtils *descriptor : engines) {
        if (descriptor->engineId == id)
            return descriptor;
    }
    // EngineId::NoEngine and EngineId::RestWhisper end here, as no descriptor carries them;
    // callers must expect null.
    return nullptr;
}

void MyIdentification_engine::addEngineId(int id)
{
    // The id is not checked against the descriptors.
    if (!offeredEngineIds.contains(id))
        offeredEngineIds.append(id);
}

QList<MyEngineInfo> MyIdentification_engine::engineInfoList() const
{
    QList<MyEngineInfo> list;
    for (int id : offeredEngineIds) {
        const MyWhisperUtils *descriptor = engine(id);
        // An empty entry instead of a skipped one keeps positions in step with offeredEngineIds.
        list.append(descriptor ? descriptor->engineInfo() : MyEngineInfo{});
    }
    return list;
}

void MyIdentification_engine::setCurrentEngine(int id)
{
    currentEngineId = id;
    // An id without a descriptor leaves the previous kind standing: choosing 4 and then 3 keeps
    // Optical. currentLanguage is not touched either way.
    if (const MyWhisperUtils *descriptor = engine(id))
        currentRecognitionKind = descriptor->recognitionKind;
}

bool MyIdentification_engine::setLanguage(const QString &code)
{
    // Stored before the check, so the code stays current even when the result is false.
    currentLanguage = code;
    const MyWhisperUtils *descriptor = engine(currentEngineId);
    return descriptor && descriptor->languageCodes().contains(code);
}

QList<MyEngineLanguage> MyIdentification_engine::languageList() const
{
    const MyWhisperUtils *descriptor = engine(currentEngineId);
    if (!descriptor)
        return {};
    // A copy, so the names set below do not reach the descriptor, whose nameForCode() goes on
    // giving the original ones. Codes and numbers stay the same.
    QList<MyEngineLanguage> list = descriptor->languages;
    for (MyEngineLanguage &language : list) {
        if (language.code == QLatin1String("auto"))
            language.displayName = tr("自动");
        else
            language.displayName = AppleVisionOCR::localeDisplayName(language.code);
    }
    return list;
}

QString MyIdentification_engine::codeForNumber(int n) const
{
    const MyWhisperUtils *descriptor = engine(currentEngineId);
    return descriptor ? descriptor->codeForNumber(n) : QStringLiteral("en");
}
