#pragma once
// Where the account token is kept between runs, never in clear text and never in the settings file.
//
// With a session bus whose Secret Service answers (gnome-keyring, KWallet) the token is stored
// there. Otherwise it goes to a file of its own under the user's data folder, readable by the user
// only (0600, written atomically), in the device-bound encoding below. A value that an older
// install left in the settings ("user_info/authToken") is moved into the store and the key emptied.

#include <QString>

class TokenStore
{
public:
    enum class Backend { SecretService, File };

    // Chooses the backend once: the Secret Service when it answers within a short time.
    explicit TokenStore(QString deviceId);

    Backend backend() const { return m_backend; }
    // The file that holds the token when there is no Secret Service.
    static QString filePath();

    // The stored token (empty when none); moves a legacy settings value into the store first.
    QString load();
    // Stores the token; false when it could be stored nowhere.
    bool save(const QString &token);
    // Removes the token from every place it may be kept; false (with a warning) when a place still
    // holds it, so that the caller can tell the user (the file copy is removed in any case).
    bool clear();

    // The device-bound encoding: each UTF-8 byte of the token XOR the SHA-256 digest of the device
    // identifier (cycled), as Base64. It keeps the token from being read at a glance, nothing more.
    static QString encode(const QString &token, const QString &deviceId);
    static QString decode(const QString &stored, const QString &deviceId);

private:
    QString readFile() const;
    bool writeFile(const QString &token) const;
    void removeFile() const;
    void moveLegacyValue();

    QString m_deviceId;
    Backend m_backend = Backend::File;
};
