#pragma once
// The desktop's Secret Service (gnome-keyring, KWallet) through libsecret: where the account token
// is kept when a session bus offers one. Every call is bounded in time, so that a bus that does not
// answer never holds the program up; a call that runs out of time counts as failed.

#include <QString>

#include <optional>

namespace DesktopSecrets {

// True when a session bus answers within timeoutMs and the Secret Service runs on it or can be
// started there. Without a session bus address nothing is contacted.
bool available(int timeoutMs = 500);

// The secret stored under the item name, in the default collection; an empty text when there is
// none; std::nullopt when the service could not be asked.
std::optional<QString> lookup(const QString &item, int timeoutMs = 3000);

// Stores (or replaces) the secret under the item name; false when it could not be stored.
bool store(const QString &item, const QString &label, const QString &secret, int timeoutMs = 3000);

// Removes the secret; true when none is left.
bool clear(const QString &item, int timeoutMs = 3000);

} // namespace DesktopSecrets
