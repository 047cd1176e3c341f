#pragma once
// Paths of the generated speech fixtures and the true speech spans of the two-sentence recording.

#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTextStream>

namespace SpeechFixtures {

inline QString path(const QString &name)
{
    return qEnvironmentVariable("LQX_FIXTURES") + QLatin1Char('/') + name;
}

// The two sentences of speech_two.*, in ms: {start, end}.
inline QList<QPair<qint64, qint64>> spans()
{
    QList<QPair<qint64, qint64>> result;
    QFile file(path(QStringLiteral("speech_two.spans")));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QStringList parts = in.readLine().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() == 2)
            result.append({parts[0].toLongLong(), parts[1].toLongLong()});
    }
    return result;
}

} // namespace SpeechFixtures
