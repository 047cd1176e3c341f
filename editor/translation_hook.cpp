/*
 * Holds one factory for the whole process in a function-local static, made at first use and empty
 * until set.
 */
#include "editor/translation_hook.h"

namespace {
TranslationDialogFactory &installed()
{
    static TranslationDialogFactory factory;
    return factory;
}
} // namespace

void setTranslationDialogFactory(TranslationDialogFactory factory)
{
    installed() = std::move(factory);
}

const TranslationDialogFactory &translationDialogFactory()
{
    return installed();
}
