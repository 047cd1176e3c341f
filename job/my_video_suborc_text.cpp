// Subtitle text output of a job: SRT and plain text in the four layouts, the summary of a task row
// and the pieces of the translation exchange.
#include "job/my_video_suborc.h"

#include <QJsonValue>

#include "model/al_language.h"
#include "model/srt_time.h"

namespace {

const QChar lineFeed(QLatin1Char('\n'));

// SRT ends a cue at the first empty line, so a cue's text must not hold one.
QString withoutEmptyLines(const QString &text)
{
    QStringList kept;
    const QStringList lines = text.split(lineFeed);
    for (const QString &line : lines) {
        if (!line.trimmed().isEmpty())
            kept.append(line);
    }
    QString out = kept.join(lineFeed);
    if (!out.isEmpty())
        out.append(lineFeed);
    return out;
}

} // namespace

QString My_video_subORC::blockText(const My_sub_ok &block) const
{
    const QString source = block.text.trimmed();
    QString text = source;
    if (!translation_languages.isEmpty()) {
        const QString translation = block.translations.value(translation_languages.first()).trimmed();
        // A block without a translation shows only the text it has, without an empty line.
        const auto joined = [](const QString &first, const QString &second) {
            if (first.isEmpty())
                return second;
            if (second.isEmpty())
                return first;
            return first + lineFeed + second;
        };
        switch (srt_layout) {
        case SrtLayout::TranslationOnly:
            text = translation;
            break;
        case SrtLayout::SourceOverTranslation:
            text = joined(source, translation);
            break;
        case SrtLayout::TranslationOverSource:
            text = joined(translation, source);
            break;
        default:
            text = source;
            break;
        }
    }
    if (!text.isEmpty() && !text.endsWith(lineFeed))
        text.append(lineFeed);
    return text;
}

QString My_video_subORC::getSRTText() const
{
    // A cue needs at least one text line: a block with nothing to show in the chosen layout (no
    // translation in "translation only", or no text at all) is left out, as in the plain text, and
    // the cues are numbered as written.
    QString out;
    const QString timeFormat = QStringLiteral("hh:mm:ss,zzz");
    qsizetype number = 0;
    for (const My_sub_ok &block : sub_ok_list) {
        const QString text = withoutEmptyLines(blockText(block));
        if (text.isEmpty())
            continue;
        out += QString::number(++number) + lineFeed;
        out += SRTQTime(block.intime).toString(timeFormat) + QStringLiteral(" --> ")
               + SRTQTime(block.outtime).toString(timeFormat) + lineFeed;
        out += text;
        out += lineFeed;
    }
    return out;
}

QString My_video_subORC::getTXTText() const
{
    QString out;
    for (const My_sub_ok &block : sub_ok_list)
        out += blockText(block);
    return out;
}

QString My_video_subORC::getSubtitleText(int txt) const
{
    return txt != 0 ? getTXTText() : getSRTText();
}

void My_video_subORC::setTranslationLanguage(const QString &code)
{
    translation_languages.removeOne(code);
    translation_languages.prepend(code);
}

QJsonObject My_video_subORC::toTranslationJson() const
{
    QJsonObject json;
    for (qsizetype i = 0; i < sub_ok_list.size(); ++i)
        json.insert(QString::number(i), sub_ok_list.at(i).text.trimmed());
    return json;
}

void My_video_subORC::fromTranslationJson(const QString &lang, const QJsonObject &json)
{
    for (qsizetype i = 0; i < sub_ok_list.size(); ++i) {
        const QJsonValue value = json.value(QString::number(i));
        sub_ok_list[i].translations.insert(lang, value.isString() ? value.toString() : QString(QLatin1String("")));
    }
}

QString My_video_subORC::infoText() const
{
    QString out;
    out += QStringLiteral("TimeRange: ") + SRTQTime(timeRange_in).toString(QStringLiteral("hh:mm:ss"))
           + QStringLiteral("<->") + SRTQTime(timeRange_out).toString(QStringLiteral("hh:mm:ss")) + lineFeed;
    out += QStringLiteral("Languages: ") + (languages.isEmpty() ? QString() : languages.first())
           + QStringLiteral(" ") + QStringLiteral(" Type: ") + QString::number(engine.currentEngineId) + lineFeed;
    if (engine.currentRecognitionKind == RecognitionKind::Optical) {
        out += QStringLiteral("Frame_rate: ") + QString::number(frameNumber_orc, 'f', 2) + lineFeed;
        out += QStringLiteral("cropRect: ") + QString::number(cropRect.left()) + QLatin1Char(',')
               + QString::number(cropRect.top()) + QLatin1Char(',') + QString::number(cropRect.width())
               + QLatin1Char(',') + QString::number(cropRect.height()) + lineFeed;
    }
    return out;
}

QString My_video_subORC::translationPreview() const
{
    if (translation_languages.isEmpty())
        return QString();
    const Al_LanguageInfo *catalogue = Al_LanguageInfo::instance();
    QString out = catalogue->findByCode(source_language).displayName() + QStringLiteral(" -> ")
                  + catalogue->findByCode(translation_languages.first()).displayName() + lineFeed;
    // What the translation service counts: every text plus the anchor that marks its position.
    qint64 count = 0;
    for (qsizetype i = 0; i < sub_ok_list.size(); ++i)
        count += sub_ok_list.at(i).text.size() + QStringLiteral("<a id=%1></a>").arg(i).size();
    out += tr("原文字数统计") + QStringLiteral(": ") + QString::number(count) + lineFeed;
    out += tr("预估消耗积分") + QStringLiteral(": ") + QString::number(count / 100);
    return out;
}
