/*
 * Keeps one process-wide opener that setEditorOpener replaces and openEditorWindow calls.
 */
#include "tasks/editor_opener.h"

#include <QDebug>

namespace {
EditorOpener &installedOpener()
{
    // Built on first use, so it is ready even for a caller running during static initialisation.
    static EditorOpener opener;
    return opener;
}
} // namespace

void setEditorOpener(EditorOpener opener)
{
    installedOpener() = std::move(opener);
}

QWidget *openEditorWindow(My_video_subORC *job)
{
    const EditorOpener &opener = installedOpener();
    if (!opener) {
        qWarning() << "no editor is installed: the task cannot be opened";
        return nullptr;
    }
    return opener(job);
}
