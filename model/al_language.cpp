/*
 * Reads a JSON object of languages into a list ordered by id and answers lookups from it. The
 * constructor does all the reading and nothing here changes the list later, so a failed load stays
 * empty. Lookups scan linearly and return copies.
 */
#include "model/al_language.h"

#include "model/app_paths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

QString Al_Language::displayName() const
{
    //: The code of the interface's language: "zh" in Chinese, "en" in English.
    const bool english = QCoreApplication::translate("Al_Language", "zh") == QLatin1String("en");
    // An entry without an English name shows its Chinese one even in the English interface.
    return english && !en.isEmpty() ? en : zh;
}

Al_LanguageInfo *Al_LanguageInfo::instance()
{
    // Built on the first call and kept until exit, so later changes to the file or its folder go
    // unnoticed.
    static Al_LanguageInfo catalogue(AppPaths::resourcePath(QStringLiteral("al_language_info.json")));
    return &catalogue;
}

Al_LanguageInfo::Al_LanguageInfo(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug() << "Error opening the file:" << file.errorString();
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (document.isNull() || !document.isObject()) {
        qDebug() << "Error parsing JSON data.";
        return;
    }
    const QJsonObject object = document.object();
    // A key that is no decimal number becomes id 0; missing members become empty strings.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        languages.append({it.key().toInt(nullptr, 10), entry.value(QLatin1String("zh")).toString(),
                          entry.value(QLatin1String("en")).toString(), entry.value(QLatin1String("code")).toString()});
    }
    // The JSON object iterates by key text, "10" before "2", hence the numeric sort.
    std::stable_sort(languages.begin(), languages.end(),
                     [](const Al_Language &a, const Al_Language &b) { return a.id < b.id; });
}

QList<Al_Language> Al_LanguageInfo::sortedLanguages() const
{
    if (languages.isEmpty())
        qWarning() << "Error parsing JSON data";
    return languages;
}

Al_Language Al_LanguageInfo::findByCode(const QString &code) const
{
    // Answered before the list is touched, so it works without a catalogue.
    if (code == QLatin1String("auto"))
        return {0, QStringLiteral("自动监测"), QStringLiteral("Automatic monitoring"), QStringLiteral("auto")};
    for (const Al_Language &language : sortedLanguages()) {
        if (language.code == code)
            return language;
    }
    return {-1, code, code, code};
}
