#pragma once
// Language questions about the system's text recognition (Tesseract here), answered without
// recognising anything: which language codes can be recognised, how a code is called in the
// user's language and which language the user's system is set to.
//
// Codes are the system's own (en-US, zh-Hans, ja-JP, ...); tesseractLanguage maps one to the
// Tesseract language whose trained data recognises it.

#include <QString>
#include <QStringList>

namespace SystemOcrLanguages {

// Folder of Tesseract's trained data: $TESSDATA_PREFIX (or its "tessdata" sub-folder) when set,
// otherwise the distribution's folder.
QString tessdataDir();

// The Tesseract language for a system code ("en-US" -> "eng"); empty for a code not known here.
QString tesseractLanguage(const QString &code);

// The system codes whose trained data is installed, in a fixed order (English first).
QStringList supportedLanguages();

// The name of a language code in the language of the user's locale; the code itself when no
// name is known.
QString localeDisplayName(const QString &code);
// The same name in the given display language ("zh", "en", ...).
QString displayNameIn(const QString &code, const QString &displayLanguage);

// The language code of the user's locale ("zh", "en"); "en" for the C locale.
QString currentLanguageCode();

} // namespace SystemOcrLanguages
