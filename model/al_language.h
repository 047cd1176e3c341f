#pragma once
// The catalogue of languages that the cloud translation offers, read once from
// "al_language_info.json" in the application's resources folder.

#include <QList>
#include <QMetaType>
#include <QString>

// One translation language.
struct Al_Language
{
    int id = -1; // the entry's key in the file; -1 for a code not in the catalogue, 0 for "auto"
    QString zh; // Chinese display name
    QString en; // English display name
    QString code; // code that the translation service takes, e.g. "en"

    // The name in the language of the interface: the English name while the English translation is
    // installed, the Chinese name otherwise.
    QString displayName() const;
};

Q_DECLARE_METATYPE(Al_Language)

class Al_LanguageInfo
{
public:
    // The process-wide catalogue, read from AppPaths::resourcePath("al_language_info.json") on the
    // first call. Never fails: an unreadable or invalid file leaves it empty.
    static Al_LanguageInfo *instance();

    // A catalogue read from the given file (the same rules as the process-wide one).
    explicit Al_LanguageInfo(const QString &path);

    // The entries in id order; an empty catalogue warns "Error parsing JSON data".
    QList<Al_Language> sortedLanguages() const;

    // "auto" gives the automatic entry {0, "自动监测", "Automatic monitoring", "auto"}; otherwise the
    // first entry (in id order) whose code equals the given one exactly; otherwise
    // {-1, code, code, code}.
    Al_Language findByCode(const QString &code) const;

private:
    QList<Al_Language> languages;
};
