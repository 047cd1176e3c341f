#pragma once
// The whisper model files: the built-in ones installed beside the program, the file that speech
// recognition uses, and what is wrong with a file that whisper.cpp cannot load.
#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QStringList>

class WhisperModelFile
{
    Q_DECLARE_TR_FUNCTIONS(WhisperModelFile)

public:
    // Folder of the built-in models (Resources/models/whisper).
    static QString builtInFolder();
    // Full paths of the built-in models that are installed: multilingual base first, then tiny.en.
    static QStringList builtInModels();
    // The model a job uses when none is chosen: built-in base, else the first built-in; empty when
    // none is installed.
    static QString defaultModel();
    // The chosen model ("WhisperSetting/model_selection_name"), or the default one when none is.
    static QString modelInUse(const QSettings &settings);

    enum class Problem { None, NotChosen, Missing, Unreadable, NotWhisper, Truncated, Unloadable };
    // Reads the file's layout (header, mel filters, vocabulary, tensor headers) without the weights.
    // None means that the layout is complete; whisper.cpp may still refuse the file (Unloadable is
    // for the caller to decide).
    static Problem inspect(const QString &path, qint64 *endsAt = nullptr);
    // The message for a file that did not load: the file, what is wrong with it and what fixes it.
    static QString loadFailure(const QString &path);
    // The note of a run where an English-only model read English although another language was asked.
    static QString englishOnlyNote(const QString &path, const QString &asked);
};
