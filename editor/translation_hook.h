#pragma once
// How the editor opens the translation dialog, which lives above it (it talks to the account
// client). The application installs a factory at start-up; without one the editor's translation
// button only logs that translation is unavailable. The editor connects the dialog's leavingPage()
// signal by name and rebuilds its rows on it.

#include <functional>

class My_video_subORC;
class QWidget;

// Makes the translation dialog bound to the job (not shown yet); the caller owns it.
using TranslationDialogFactory = std::function<QWidget *(My_video_subORC *job, QWidget *parent)>;

void setTranslationDialogFactory(TranslationDialogFactory factory);
const TranslationDialogFactory &translationDialogFactory();
