/*
 * Keeps one replaceable function for the whole program: setRevealFunction fills the slot, and
 * revealFile calls what it holds or, while it is empty, revealInFinder.
 */
#include "tasks/reveal_hook.h"

#include <QUrl>

#include "media/file_access.h"

namespace {
RevealFunction &installedReveal()
{
    static RevealFunction function;
    return function;
}
} // namespace

void setRevealFunction(RevealFunction function)
{
    installedReveal() = std::move(function);
}

void revealFile(const QUrl &url)
{
    if (url.isEmpty())
        return;
    if (const RevealFunction &function = installedReveal())
        function(url);
    else
        revealInFinder(url);
}
