/*
 * Ties one or two text documents to a block of the job. The constructor fills them from the block
 * and then listens to them; a change runs writeText or writeTranslation, which looks the block up
 * again, stores the new text and marks the job as changed. No pointer to a block is kept between
 * calls, so the list may grow, shrink or move in the meantime.
 */
#include "editor/subtitle_row_state.h"

#include <QDebug>
#include <QTextDocument>

#include "job/my_video_suborc.h"

My_sub_ok *findSubOkByUuid(My_video_subORC *task, const QString &uuid)
{
    if (!task)
        return nullptr;
    // Going over the list as non-const detaches it from a shared copy; the pointer returned is
    // good until the list next changes.
    for (My_sub_ok &block : task->sub_ok_list) {
        if (block.uuid == uuid)
            return &block;
    }
    return nullptr;
}

int indexOfSubOkByUuid(My_video_subORC *task, const QString &uuid)
{
    if (!task)
        return -1;
    const QList<My_sub_ok> &blocks = std::as_const(task->sub_ok_list);
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (blocks.at(i).uuid == uuid)
            return int(i);
    }
    return -1;
}

QString documentText(const QTextDocument *document)
{
    // toPlainText would also turn non-breaking spaces into plain ones.
    QString text = document->toRawText();
    for (QChar &c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

SubtitleRowState::SubtitleRowState(My_video_subORC *task, const QString &uuid, const QString &translationLanguage,
                                   QObject *parent)
    : QObject(parent), m_task(task), m_uuid(uuid), m_language(translationLanguage)
{
    m_text = new QTextDocument(this);
    if (const My_sub_ok *block = findSubOkByUuid(task, uuid))
        m_text->setPlainText(block->text);
    // Connected after the fill, which would otherwise run writeText.
    connect(m_text, &QTextDocument::contentsChanged, this, &SubtitleRowState::writeText);
    if (!m_language.isEmpty()) {
        m_translation = new QTextDocument(this);
        if (My_sub_ok *block = findSubOkByUuid(task, uuid))
            m_translation->setPlainText(block->translations[m_language]);
        connect(m_translation, &QTextDocument::contentsChanged, this, &SubtitleRowState::writeTranslation);
    }
}

SubtitleRowState::~SubtitleRowState() = default;

My_video_subORC *SubtitleRowState::task() const
{
    return m_task;
}

bool SubtitleRowState::holdsMoreThanBlock() const
{
    if (marked || !refusedIn.isNull() || !refusedOut.isNull() || lastPosition != 0)
        return true;
    if (m_text->isUndoAvailable() || m_text->isRedoAvailable())
        return true;
    if (m_translation && (m_translation->isUndoAvailable() || m_translation->isRedoAvailable()))
        return true;
    // A text the user emptied is shown but not stored.
    const My_sub_ok *block = findSubOkByUuid(m_task, m_uuid);
    return block && documentText(m_text) != block->text;
}

void SubtitleRowState::writeText()
{
    const QString text = documentText(m_text);
    if (text.isEmpty()) {
        qDebug() << "erro";
        return;
    }
    My_sub_ok *block = findSubOkByUuid(m_task, m_uuid);
    // contentsChanged also comes for formatting alone, so an unchanged text must not mark the job.
    if (block && block->text != text) {
        block->text = text;
        m_task->markChanged();
    }
}

void SubtitleRowState::writeTranslation()
{
    const QString text = documentText(m_translation);
    if (text.isEmpty()) {
        qDebug() << "erro";
        return;
    }
    My_sub_ok *block = findSubOkByUuid(m_task, m_uuid);
    // value() adds no entry for a missing language; it reads as empty, so the first text typed is
    // inserted.
    if (block && block->translations.value(m_language) != text) {
        block->translations.insert(m_language, text);
        m_task->markChanged();
    }
}
