#pragma once
// How the task list opens the per-video editor: the editor library lies above the task list, so it
// installs the function that makes an editor window for a job (at start-up).

#include <functional>

class QWidget;
class My_video_subORC;

// Makes, shows and returns an editor window (no parent) for the job; may return null.
using EditorOpener = std::function<QWidget *(My_video_subORC *job)>;

// Installs the opener (an empty function removes it).
void setEditorOpener(EditorOpener opener);

// The editor window for the job, or null (and a log line) when no opener is installed.
QWidget *openEditorWindow(My_video_subORC *job);
