#pragma once
// What one row of the block list keeps while its row widget comes and goes as the row scrolls in and
// out of view: the text and translation documents of its block (edits, their undo history and the
// find marks live there), time entries that were refused, and the last play position taken. The
// documents are written back into the block, found again by its uuid, whenever their text changes.

#include <QObject>
#include <QPointer>
#include <QString>

class My_video_subORC;
class QTextDocument;
struct My_sub_ok;

// The block with this uuid in the job's list (detached, so that it can be written), or null.
My_sub_ok *findSubOkByUuid(My_video_subORC *task, const QString &uuid);
// Its index in the job's list, or -1.
int indexOfSubOkByUuid(My_video_subORC *task, const QString &uuid);

// The text of a document as stored in a block: line breaks as "\n", every other character kept.
QString documentText(const QTextDocument *document);

class SubtitleRowState : public QObject
{
    Q_OBJECT

public:
    // translationLanguage empty: the row has no translation document.
    SubtitleRowState(My_video_subORC *task, const QString &uuid, const QString &translationLanguage,
                     QObject *parent = nullptr);
    ~SubtitleRowState() override;

    const QString &uuid() const { return m_uuid; }
    const QString &translationLanguage() const { return m_language; }
    My_video_subORC *task() const;
    QTextDocument *textDocument() const { return m_text; }
    QTextDocument *translationDocument() const { return m_translation; }

    // Time entries the row refused (null when the field shows the block's time).
    QString refusedIn;
    QString refusedOut;
    // The play position last inserted into a time field.
    qint64 lastPosition = 0;
    // Set while find marks may be in the documents.
    bool marked = false;

    // True while the state holds something the block does not: edits that can be undone, marks,
    // refused entries, an emptied text or a taken position. Otherwise it can be made again from the
    // block at any time.
    bool holdsMoreThanBlock() const;

private:
    void writeText();
    void writeTranslation();

    QPointer<My_video_subORC> m_task;
    QString m_uuid;
    QString m_language;
    QTextDocument *m_text = nullptr;
    QTextDocument *m_translation = nullptr;
};
