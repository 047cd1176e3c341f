#pragma once
// The recognition engines on offer and the choice of one: engine descriptors with their
// selectable languages, and the registry that each job holds.

#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

// Engine ids, shared with the job's recognition modes.
namespace EngineId {
constexpr int SystemOcr = 0; // the system's text recognition (optical)
constexpr int Whisper = 1; // whisper speech recognition (acoustic)
constexpr int NoEngine = 2; // a registry's current engine before one is chosen
constexpr int RestWhisper = 3; // whisper chosen by a REST request; selects no descriptor
constexpr int PaddleOcr = 4; // PaddleOCR models (optical)
} // namespace EngineId

// Recognition kinds of an engine.
namespace RecognitionKind {
constexpr int Optical = 0; // reads frames
constexpr int Acoustic = 1; // reads the sound track
constexpr int Unset = -1; // a registry whose current engine was never set to a registered one
} // namespace RecognitionKind

// One selectable language of an engine.
struct MyEngineLanguage
{
    QString code; // code handed to the engine ("auto", "en", "zh-Hans", "other")
    int number = 0; // whisper: language id (-1 for "auto"); system OCR: position in the list; PaddleOCR: 0
    QString displayName;
};

// One entry of an engine picker.
struct MyEngineInfo
{
    QString displayName;
    int engineId = 0;
    QIcon icon;
};

// Engine descriptor base class and, as it is, the whisper descriptor.
class MyWhisperUtils : public QObject
{
    Q_OBJECT

public:
    explicit MyWhisperUtils(QObject *parent = nullptr);

    QList<MyEngineLanguage> languages;
    QString displayName;
    int engineId = EngineId::Whisper;
    QIcon icon;
    int recognitionKind = RecognitionKind::Acoustic;

    QStringList languageNames() const;
    QStringList languageCodes() const;
    // Code of the first entry with this number; "en" when none has it.
    QString codeForNumber(int n) const;
    // Display name of the first entry with exactly this code; "en" when none has it.
    QString nameForCode(const QString &code) const;
    // Number of the first entry with exactly this code; 0 when none has it.
    int numberForCode(const QString &code) const;
    MyEngineInfo engineInfo() const;
    // Number of the language the engine starts with.
    virtual int defaultLanguageIndex() const;
};

// The system text recognition's descriptor; its languages are the codes the system recognises.
class MyAppleOCRUtils : public MyWhisperUtils
{
    Q_OBJECT

public:
    explicit MyAppleOCRUtils(QObject *parent = nullptr);
    // Position of the first language whose primary code is the user's locale language; 0 if none.
    int defaultLanguageIndex() const override;
    // The same choice for any locale language code and language list.
    static int defaultLanguageIndexFor(const QString &localeLanguage, const QList<MyEngineLanguage> &languages);
};

// The PaddleOCR descriptor; its one language entry "other" stands for the model's own language.
class MyPPOCRUtils : public MyWhisperUtils
{
    Q_OBJECT

public:
    explicit MyPPOCRUtils(QObject *parent = nullptr);
};

// The registry of engine descriptors and the current choice of engine and language.
class MyIdentification_engine : public QObject
{
    Q_OBJECT

public:
    explicit MyIdentification_engine(QObject *parent = nullptr);

    int currentEngineId = EngineId::NoEngine;
    int currentRecognitionKind = RecognitionKind::Unset;
    QString currentLanguage;
    QList<int> offeredEngineIds;
    // Children of the registry, in this order: whisper, PaddleOCR, system OCR.
    QList<MyWhisperUtils *> engines;

    // Offers an engine for the job's file; an id already offered is not added again.
    void addEngineId(int id);
    // One entry per offered id, in order; an id without a descriptor gives {"", 0, null icon}.
    QList<MyEngineInfo> engineInfoList() const;
    // Stores the id; copies the recognition kind when a descriptor has that id.
    void setCurrentEngine(int id);
    // Stores the code; true when the current engine offers exactly this code.
    bool setLanguage(const QString &code);
    // The current engine's languages named for display ("auto" as tr("自动"), the rest by the
    // system's name of the code); empty when no registered engine is current.
    QList<MyEngineLanguage> languageList() const;
    // The current engine's code for a number; "en" when no registered engine is current.
    QString codeForNumber(int n) const;

    // The descriptor registered under an id, or null.
    MyWhisperUtils *engine(int id) const;
};

Q_DECLARE_METATYPE(MyEngineLanguage)
Q_DECLARE_METATYPE(MyEngineInfo)
